// The HUD panel (type 20): the score as a ten-position counter of cross-fading
// digit pictures with the multiplier, bonus-counter and panel pictures, or a
// chart of scores per level with a cursor the active player moves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/core/image_layout.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace img {
namespace hud_panel_layout {
inline constexpr GuestAddr kValues = region::kElements + 0x1C000;
template <class T> inline constexpr ImageValue<T> At(uint32_t offset)
{
    return ImageValue<T>{kValues + offset};
}
// Shared with the dot-matrix text element.
inline constexpr ImageValue<float> HalfFactor{0x82078CB0};
// Counter and pictures.
inline constexpr auto CounterLeft = At<float>(0x00);
inline constexpr auto CounterTop = At<float>(0x04);
inline constexpr auto CounterCentreY = At<float>(0x08);
inline constexpr auto PanelDepth = At<float>(0x0C);
inline constexpr auto MultX = At<float>(0x10);
inline constexpr auto MultA = At<float>(0x14);
inline constexpr auto MultB = At<float>(0x18);
inline constexpr auto MultC = At<float>(0x1C); // also the y of the chart's first legend line
inline constexpr auto MultHalfW = At<float>(0x20);
inline constexpr auto MultHalfH = At<float>(0x24);
inline constexpr auto FrameHalfW = At<float>(0x28);
inline constexpr auto FrameHalfH = At<float>(0x2C);
inline constexpr auto BonusX0 = At<float>(0x30);
inline constexpr auto BonusX1 = At<float>(0x34);
inline constexpr auto BonusY0 = At<float>(0x38);
inline constexpr auto BonusY1 = At<float>(0x3C);
inline constexpr auto FixedX0 = At<float>(0x40);
inline constexpr auto FixedX1 = At<float>(0x44);
inline constexpr auto FixedY0 = At<float>(0x48);
inline constexpr auto FixedY1 = At<float>(0x4C);
// Level chart.
inline constexpr auto CursorMaxDefault = At<float>(0x50);
inline constexpr auto StickDeadZone = At<double>(0x58);
inline constexpr auto CursorSpeed = At<double>(0x60);
inline constexpr auto NarrowWidthFactor = At<float>(0x68);
inline constexpr auto ChartHalfWidth = At<float>(0x6C);
inline constexpr auto ChartSpan = At<float>(0x70);
inline constexpr auto GraphLineWidth = At<float>(0x74);
inline constexpr auto ChartBaseY = At<float>(0x78);
inline constexpr auto ChartTopY = At<float>(0x7C);
inline constexpr auto ChartHeight = At<float>(0x80);
inline constexpr auto LegendX = At<float>(0x84);
inline constexpr auto LegendLength = At<float>(0x88);
inline constexpr auto LegendY2 = At<float>(0x8C);
inline constexpr auto LegendY3 = At<float>(0x90);
inline constexpr uint32_t kLevels = 100;
inline constexpr ImageTable<int32_t, kLevels> LevelReferenceScores{kValues + 0x100};
// The panel's and the chart's game-data words (HudGlobals), zero in the image.
inline constexpr GuestAddr kGlobals = kValues + 0x300;
inline constexpr uint32_t kGlobalsSize = 0x40;
} // namespace hud_panel_layout
} // namespace img

namespace hud_panel {

inline constexpr uint32_t kWhite = 0xFFFFFFFF;

// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue).
namespace param {
inline constexpr int kColourLow = 0;  // low byte of the base colour (the intensity replaces it)
inline constexpr int kColourBlue = 1; // bits 8-15 of the base colour
inline constexpr int kDrawingMode = 2;
inline constexpr int kTexture1 = 3, kTexture2 = 4;
inline constexpr int kCentred = 5;                      // non-zero: the centred counter alone
inline constexpr int kDigitWidth = 0, kDigitHeight = 1; // float parameters: one digit picture
} // namespace param

using vell::be;
using vell::GuestAddr;

inline constexpr int32_t kPositions = 10;
inline constexpr int32_t kLevels = int32_t(img::hud_panel_layout::kLevels);

// One counter position (52 bytes): the intensity of each digit value, the
// target digit and the two fade steps.
struct HudDigitRecord {
    be<int32_t> intensity[10];
    be<int32_t> target; // -1: none
    be<int32_t> fallStep;
    be<int32_t> riseStep;
};
static_assert(sizeof(HudDigitRecord) == 52);
inline constexpr int32_t kCounterBytes = kPositions * int32_t(sizeof(HudDigitRecord));

// The panel's own words.
struct HudGlobals {
    be<int32_t> panelForm;   // HudPanelForm: < 0 hidden, 0 counter, > 0 chart
    be<float> chartCursor;   // ChartCursor
    be<float> chartLow;      // ChartLow
    be<float> chartHigh;     // ChartHigh
    be<int32_t> formLatched; // 1 while the form word holds the 1 the panel wrote
};
static_assert(sizeof(HudGlobals) <= img::hud_panel_layout::kGlobalsSize);

using HudBlock = vell::GuestGlobals<HudGlobals, img::hud_panel_layout::kGlobals>;
inline HudGlobals& Globals()
{
    return HudBlock::Get();
}

// The chart's words that other subsystems own. The phase machine writes the
// run range and the reset when a run ends; the level under the cursor is the
// front end's FrontEndResultLevel, which the results screen names and a
// continue starts from.
struct ChartWords {
    be<int32_t>& resetRequest;  // ChartResetRequest: the phase machine's ResultWords[0]
    be<int32_t>& fullView;      // ChartFullView: ResultWords[1]
    be<int32_t>& runFirstLevel; // RunFirstLevel: StartLevelCopy
    be<int32_t>& runLastLevel;  // RunLastLevel: ResultLevel
    be<int32_t>& cursorLevel;   // ChartCursorLevel: FrontEndResultLevel
};
ChartWords Chart();
// The word of the front end's level the chart's cursor stands on
// (FrontEndResultLevel), handed in by the element registration; until then the
// cursor reads and writes a word of its own.
void SetCursorLevelWord(vell::GuestAddr word);

// The chart form, with the cursor bound of this frame.
void DrawChart(float bound);

} // namespace hud_panel

// The handler; view is the address of the layer's view matrix (not used).
void Element20_Run(vell::GuestAddr element, vell::GuestAddr view);
// Set-up: clears the state word and gives the element a fresh counter, reusing
// the block it already has.
void Element20_Alloc(vell::GuestAddr element);
// Registers type 20 in the element-type table.
void HudPanel_RegisterElementTypes();

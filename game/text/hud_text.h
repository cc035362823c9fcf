// Fixed text screens over the text drawing: the in-game HUD block (a ticker of
// hints, then a pause message), the front end's menu list with its bars, the
// dimming panel, and the message box whose body can highlight words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/text/image_layout_text.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace text {

using vell::be;
using vell::GuestAddr;

// One menu item slot of the front end's layout tables (64 bytes); both labels
// show the item's string. A bar or label whose x is at or beyond the image's
// sentinel is not drawn.
struct MenuLabel {
    be<float> x;
    be<float> y;
    be<uint32_t> enabled; // 0: not drawn
    be<uint32_t> flags;   // text flags
};
struct MenuItemLayout {
    be<float> barA[4]; // x0, y0, x1, y1
    MenuLabel labelA;
    be<float> barB[4];
    MenuLabel labelB;
};
static_assert(sizeof(MenuItemLayout) == 64);
static_assert(offsetof(MenuItemLayout, labelA) == 16);
static_assert(offsetof(MenuItemLayout, barB) == 32);
static_assert(offsetof(MenuItemLayout, labelB) == 48);

inline constexpr uint32_t kMenuSlots = 8;
inline constexpr uint32_t kHudLineBytes = 256;

// The blocks' buffers and words (zero in the image).
struct HudTextGlobals {
    char line[kHudLineBytes];    // a line of Text_DrawLines
    char segment[kHudLineBytes]; // a body segment of the message box
    be<int32_t> pauseMessageTimer;
    be<int32_t> slowCycleStep;
    be<int32_t> resumeDelay; // set to 60 when the pause message closes; the player counts it down
};
static_assert(sizeof(HudTextGlobals) <= img::text_layout::kHudTextSize);

using HudTextBlock = vell::GuestGlobals<HudTextGlobals, img::text_layout::kHudText>;
inline HudTextGlobals& HudText()
{
    return HudTextBlock::Get();
}
inline constexpr GuestAddr kResumeDelayAddr = VELL_GLOBAL_ADDR(HudTextBlock, resumeDelay);

} // namespace text

// Draws text line by line with the current font (a line ends at byte 0xC0 or at
// the two bytes C2 AC; both ending bytes are skipped).
void Text_DrawLines(vell::GuestAddr text, int32_t x, int32_t y);
// The in-game HUD block: hint ticker and pause message.
void Text_DrawHudBlock(int32_t language);
// The front end's menu list: 8 item slots (codes[i] == -1 skips slot i), the
// selected one on a panel in the slow colour cycle.
void FrontEnd_DrawTextBlock(vell::GuestAddr items, int32_t language, int32_t wide,
                            const int32_t (&codes)[text::kMenuSlots], int32_t selected,
                            float xOffset, float yOffset);
// A translucent black panel behind menus.
void FrontEnd_DrawPanel();
// Message box `index` of a TitledRecord array: the title, then the body with
// "$" toggling the highlight, CR LF breaking lines and "#" ending it.
void FrontEnd_DrawMessageBox(vell::GuestAddr records, int32_t index, int32_t wide);
// A thick segment from (x0, y0) to (x1, y1).
void Render_DrawBar(int32_t width, uint32_t colour, float x0, float y0, float x1, float y1,
                    float z);
// A packed colour cycling slowly through the image's second five-colour table.
uint32_t Text_CycleColourSlow();

// Floating texts: up to 16 short dot-matrix messages thrown onto the screen by
// the world, the player and the phase machine. Each lives in a slot with its own
// timer, position and velocity and draws through a bank of 16 style items; one
// call per frame advances, draws and frees them all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/text/image_layout_text.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace text {

using vell::be;
using vell::GuestAddr;

// Style of one drawn line (56 bytes). Bank items are copies of the image's
// template (img::FloatItemTemplate points at it).
struct FloatingTextItem {
    be<float> scaleX; // dot spacing
    be<float> scaleY;
    be<uint32_t> word8; // the set-up stores 6 here in its working copy
    be<uint32_t> word12;
    be<uint32_t> flags; // kItemFixedScale, kItemBlink, kItemCycle
    be<uint32_t> word20;
    be<uint32_t> colours[4]; // 0xRRGGBBAA; "~0".."~3" in a text switch between them
    be<uint32_t> word40;
    be<float> offsetX;
    be<float> offsetY;
    be<uint32_t> align; // 0 lines centred, 2 centred and lifted, other values left-aligned
};
static_assert(sizeof(FloatingTextItem) == 56);
static_assert(offsetof(FloatingTextItem, flags) == 16);
static_assert(offsetof(FloatingTextItem, colours) == 24);
static_assert(offsetof(FloatingTextItem, offsetX) == 44);
static_assert(offsetof(FloatingTextItem, align) == 52);

inline constexpr uint32_t kItemFixedScale = 1u << 0;
inline constexpr uint32_t kItemBlink = 1u << 1;
inline constexpr uint32_t kItemCycle = 1u << 2;

inline constexpr uint32_t kFloatingTextLines = 16;

// A floating text as the image describes it (292 bytes).
struct FloatingTextDefinition {
    be<uint32_t> lines; // null-terminated array of line pointers (dot-font byte strings)
    be<float> shaderValue;
    be<float> scaleX;
    be<float> scaleY;
    be<float> rate;
    be<float> posX;
    be<float> velX;
    be<float> posY;
    be<float> velY;
    be<uint32_t> lineColours[kFloatingTextLines][4]; // colour numbers of line or copy k
};
static_assert(sizeof(FloatingTextDefinition) == 292);
static_assert(offsetof(FloatingTextDefinition, lineColours) == 36);

inline constexpr uint32_t kFloatingTextSlots = 16;
inline constexpr uint32_t kBankItems = 16;
// A drawn line holds at most this many sub-lines (byte 0xAC breaks them).
inline constexpr uint32_t kMaxSubLines = 12;
inline constexpr uint8_t kLineBreak = 0xAC;

// The slots, kept as parallel arrays of 16, their item banks and the shared words
// (zero in the image).
struct FloatingTextBlock {
    be<uint32_t> active[kFloatingTextSlots]; // 0 free, 1 in use
    be<uint32_t> definition[kFloatingTextSlots];
    be<int32_t> kind[kFloatingTextSlots];
    be<uint32_t> lines[kFloatingTextSlots];
    be<int32_t> lineCount[kFloatingTextSlots];
    be<float> rate[kFloatingTextSlots];
    be<float> posX[kFloatingTextSlots];
    be<float> posY[kFloatingTextSlots];
    be<float> velX[kFloatingTextSlots];
    be<float> velY[kFloatingTextSlots];
    be<float> timer[kFloatingTextSlots];
    be<uint32_t> lineCueMask; // one bit per line of the kind-0 texts
    be<int32_t> cycleStep;    // step of Text_CycleColour, 0..3
    FloatingTextItem banks[kFloatingTextSlots][kBankItems];
    FloatingTextItem workingItem;       // the copy one line is drawn with
    be<float> lineStarts[kMaxSubLines]; // start x of each sub-line of the drawn line
};
static_assert(sizeof(FloatingTextBlock) <= img::text_layout::kFloatingTextsSize);

inline constexpr GuestAddr FloatingTextAddr(size_t offset)
{
    return img::text_layout::kFloatingTexts + uint32_t(offset);
}
inline constexpr GuestAddr kFloatTextActiveAddr =
    FloatingTextAddr(offsetof(FloatingTextBlock, active));

using FloatingTextsBlock = vell::GuestGlobals<FloatingTextBlock, img::text_layout::kFloatingTexts>;
inline FloatingTextBlock& FloatingTexts()
{
    return FloatingTextsBlock::Get();
}

// Fields of the published player record (GameState PlayerAvatarPtr) the text
// blocks read: its down countdown (floating texts are slowed by its time
// factor while it differs from zero; the hint ticker shows while it is small).
inline constexpr uint32_t kAvatarCountdown = 0x308;
inline constexpr uint32_t kAvatarTimeFactor = 0x2EC;

} // namespace text

// spawn != 0: spawns a text of the given kind (0..5) from the definition in the
// first free slot (slot 15 when all are in use). spawn == 0: advances, draws and
// frees every live text (definition and kind are ignored). Returns 0.
int32_t UpdateFloatingTexts(vell::GuestAddr definition, int32_t kind, int32_t spawn);
// Frees every floating text (only the 16 in-use words change).
void FloatText_ResetState();
// Draws one line (possibly broken by 0xAC) styled by item at (x, y). A null text
// draws nothing.
void FloatText_UpdateItem(vell::GuestAddr text, vell::GuestAddr item, float x, float y);
// Makes the working copy of a style item for one draw: fixed scale, blink and
// colour cycle applied.
void VectorText_SetupItem(vell::GuestAddr templateItem, vell::GuestAddr out);
// A packed colour cycling through the image's five-colour table.
uint32_t Text_CycleColour();

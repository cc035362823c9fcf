// The trail field (element type 22): up to 256 items that drift, move by their
// own velocity and leave a trail of up to 64 drawn positions; every trail point
// is drawn as up to eight mirror images of one textured square, with copies
// across the view's edges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/display/element_types.h"
#include "game/elements/geometry_common.h"
#include "runtime/memory/guest_memory.h"

namespace img::trail_field {
inline constexpr GuestAddr k = geometry_layout::kTrailField;
inline constexpr ImageValue<float> SinePhaseScale{k + 0x00};
inline constexpr ImageValue<float> SineStepScale{k + 0x04};
inline constexpr ImageValue<float> TurnAngle{k + 0x08};
inline constexpr ImageValue<float> PictureScale{k + 0x0C};
inline constexpr ImageValue<float> DriftScale{k + 0x10};
inline constexpr ImageValue<float> DriftStepScale{k + 0x14};
inline constexpr ImageValue<float> FoldLimit{k + 0x18};
inline constexpr ImageValue<float> PolarAngleScale{k + 0x1C};
inline constexpr ImageValue<double> WrapScale{k + 0x20};
inline constexpr ImageValue<double> WrapMargin{k + 0x28};
inline constexpr ImageValue<double> WrapPeriod{k + 0x30};
inline constexpr ImageValue<double> FoldPeriod{k + 0x38};
// Four addresses of picture line lists (text-line addresses ended by 0).
inline constexpr ImageTable<uint32_t, 4> PictureTable{k + 0x40};
inline constexpr ImageValue<uint32_t> AllocMessage{k + 0x50}; // address of the text
} // namespace img::trail_field

namespace trail_field {

using vell::be;
using vell::GuestAddr;

inline constexpr int32_t kItemCapacity = 256;
inline constexpr int32_t kTrailCapacity = 64;
inline constexpr uint32_t kFlagNegateX = 0x1, kFlagNegateY = 0x2, kFlagSwap = 0x4;

struct TrailItem {
    be<float> position[3];
    be<float> velocity[3];       // added to the position every frame
    be<float> trail[kTrailCapacity][3]; // drawn points; a z of the base value: empty
    be<int32_t> writeIndex;
    be<int32_t> lengthCopy; // int parameter 6 at set-up; nothing reads it
    be<uint32_t> flags;     // kFlag*
};
static_assert(sizeof(TrailItem) == 804);
static_assert(offsetof(TrailItem, trail) == 0x18);
static_assert(offsetof(TrailItem, writeIndex) == 0x318);
static_assert(offsetof(TrailItem, flags) == 0x320);

struct TrailItemField {
    be<int32_t> count; // 0 or negative: nothing drawn
    be<int32_t> triggerSign;
    uint8_t unused08[4];
    TrailItem items[kItemCapacity];
};
static_assert(sizeof(TrailItemField) == 205836);
static_assert(offsetof(TrailItemField, items) == 0xC);

// Scratch records handed to the matrix routines (zero in the image).
struct TrailFieldGlobals {
    be<float> rotation[16];
    be<float> drift[4];
};
TrailFieldGlobals& Globals();
inline constexpr GuestAddr kRotationAddr = img::geometry_layout::kTrailFieldGlobals;
inline constexpr GuestAddr kDriftAddr = kRotationAddr + offsetof(TrailFieldGlobals, drift);

struct Vec2 {
    float x, y;
};

} // namespace trail_field

// Lays the items out anew (allocating the field on the first call) and clears
// the state word; a failed allocation records error 1 and leaves it set.
void Element22_Setup(vell::GuestAddr element);
// One frame of the element: set-up on request, trigger, rotation, textures and
// colours, and every item inside one quad-list batch.
void Element22_Run(vell::GuestAddr element);
// One frame of one item: trigger, drift and own motion, mapping into the view,
// the trail ring and its mirrored quads.
void Element22_DrawItem(vell::GuestAddr item, float dx, float dy, float dz, uint32_t c1, uint32_t c2,
                        int32_t sizeHead, int32_t sizeTail, int32_t len, uint32_t flagsWord,
                        uint32_t bits, vell::GuestAddr m, float aHead, float aTail, uint32_t mask,
                        float polar, vell::GuestAddr element);
// One square and its copies across the vertical edges, each with its copies
// across the horizontal edges.
void Element22_DrawPiece(uint32_t colour, float x, float y, float z, float xw, float yh, float s);
void Element22_EmitQuads(uint32_t colour, float x, float y, float z, float xw, float s);

// Registers type 22 in the element-type table.
void TrailField_RegisterElementTypes();

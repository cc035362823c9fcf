// The trail field (element type 22): up to 256 items that drift, move by their
// own velocity and leave a trail of up to 64 drawn positions; every trail point
// is drawn as up to eight mirror images of one textured square, with copies
// across the view's edges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/display/element_types.h"
#include "game/elements/geometry_common.h"
#include "runtime/memory/guest_globals.h"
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

// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue).
namespace param {
inline constexpr int kColourA = 0;     // entry of the layer's value table
inline constexpr int kTexture1 = 1;    // sampler 1, bound when non-zero
inline constexpr int kColourB = 2;     // entry of the layer's value table
inline constexpr int kTexture2 = 3;    // sampler 2, bound when non-zero
inline constexpr int kSizeHead = 4;    // quad size at a trail's head, whole units
inline constexpr int kSizeTail = 5;    // quad size at a trail's tail
inline constexpr int kTrailLength = 6; // frames, 1..64
inline constexpr int kItemCount = 7;   // of the line, circle and random layouts
inline constexpr int kTexture0 = 8;    // sampler 0
inline constexpr int kDrawingMode = 9;
inline constexpr int kTriggerSource = 10; // fires when it crosses 128 either way
inline constexpr int kLayout = 11; // kLayoutLine, kLayoutPicture, kLayoutCircle, other random
inline constexpr int kTriggerAction = 12; // kAction*
inline constexpr int kFlags = 13;         // kFlag* of the element
inline constexpr int kPicture = 14;       // low 2 bits
inline constexpr int kPointMask = 15;     // bit j: the j-th trail point from the head is drawn
// Float parameters 0..5 shape the layout: the line's two sine phases, sine
// steps, width and height; the picture's width and height; the circle's turns,
// gain and two radii.
inline constexpr int kLinePhaseA = 0, kLinePhaseB = 1, kLineStepA = 2, kLineStepB = 5;
inline constexpr int kLineWidth = 3, kLineHeight = 4;
inline constexpr int kPictureWidth = 3, kPictureHeight = 4;
inline constexpr int kCircleTurns = 0, kCircleGain = 1, kCircleRadiusX = 2, kCircleRadiusY = 3;
inline constexpr int kDriftY = 6, kDriftYPerItem = 7, kDriftX = 9, kDriftXPerItem = 10;
inline constexpr int kAngle = 8;         // the field's rotation about z
inline constexpr int kAcceleration = 11; // added to the own velocity each frame
inline constexpr int kAlphaHead = 13;    // also the bounce margin
inline constexpr int kAlphaTail = 14;
inline constexpr int kTurnStep = 15; // of trigger action 3; also the polar radius factor
} // namespace param
inline constexpr int32_t kLayoutLine = 0, kLayoutPicture = 1, kLayoutCircle = 3;
inline constexpr int32_t kActionSwap = 1, kActionNegate = 2, kActionTurn = 3;
// Bits of the flags parameter: 0x01..0x80 the eight mirror images.
inline constexpr uint32_t kMirrorImages = 0xFF;
inline constexpr uint32_t kColourAcrossItems = 0x100;
inline constexpr uint32_t kPolarMapping = 0x200;
inline constexpr uint32_t kFoldX = 0x800;
inline constexpr uint32_t kAlternateNegateY = 0x1000,
                          kAlternateNegateX = 0x2000; // odd items at set-up
inline constexpr uint32_t kBounceY = 0x4000, kBounceX = 0x8000;

inline constexpr int32_t kItemCapacity = 256;
inline constexpr int32_t kTrailCapacity = 64;
inline constexpr uint32_t kFlagNegateX = 0x1, kFlagNegateY = 0x2, kFlagSwap = 0x4;

struct TrailItem {
    be<float> position[3];
    be<float> velocity[3];              // added to the position every frame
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
using TrailFieldBlock =
    vell::GuestGlobals<TrailFieldGlobals, img::geometry_layout::kTrailFieldGlobals>;
inline TrailFieldGlobals& Globals()
{
    return TrailFieldBlock::Get();
}
inline constexpr GuestAddr kRotationAddr = img::geometry_layout::kTrailFieldGlobals;
inline constexpr GuestAddr kDriftAddr = kRotationAddr + offsetof(TrailFieldGlobals, drift);

struct Vec2 {
    float x, y;
};

// What Element22_Run hands each item for one frame.
struct ItemDraw {
    float drift[3];             // the frame's drift, before the field's rotation
    uint32_t colourHead;        // colour of the newest trail point...
    uint32_t colourTail;        // ...blended towards this one at the oldest
    int32_t sizeHead, sizeTail; // quad size at the newest and the oldest point
    int32_t length;             // trail points, 1..64
    uint32_t flagsWord;         // the trigger (bits 0-7) and polar mapping (0x200)
    uint32_t bits;              // mirror images (bits 0-7), fold, bounces
    vell::GuestAddr rotation;   // the field's rotation matrix
    float alphaHead, alphaTail; // alpha factors at the newest and the oldest point
    uint32_t pointMask;         // bit j - 1: trail point j is drawn
    float polarScale;           // radius factor of the polar mapping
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
void Element22_DrawItem(vell::GuestAddr item, const trail_field::ItemDraw& draw,
                        vell::GuestAddr element);
// One square and its copies across the vertical edges, each with its copies
// across the horizontal edges.
void Element22_DrawPiece(uint32_t colour, float x, float y, float z, float xw, float yh, float s);
void Element22_EmitQuads(uint32_t colour, float x, float y, float z, float xw, float s);

// Registers type 22 in the element-type table.
void TrailField_RegisterElementTypes();

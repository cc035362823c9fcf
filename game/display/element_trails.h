// Element type 4: a vector shape of the image drawn many times along a trail of
// the element's last 256 points, each copy turned and coloured from a palette.
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

using vell::be;
using vell::GuestAddr;

namespace shape_trails {
// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue).
namespace param {
inline constexpr int kPaletteBase = 0; // added to each copy's colour offset
inline constexpr int kBlue = 1;        // non-zero: replaces the green and blue bytes' low part
inline constexpr int kSymmetry = 2;    // bits 0x01..0x80 the orientations, kDepthMirror
inline constexpr int kStyle = 3;       // kStyle*; non-zero also turns the shape's points
inline constexpr int kTexture0 = 4;
inline constexpr int kTexture1 = 5; // 0 binds nothing
inline constexpr int kDrawingMode = 6;
inline constexpr int kShape = 7;                 // entry of ShapeListTable
inline constexpr int kCopySpacing = 8;           // ring slots between consecutive copies
inline constexpr int kTexture2 = 9;              // 0 binds the static texture record 6
inline constexpr int kX = 0, kY = 1;             // float parameters from here: the newest point
inline constexpr int kDepth = 2;                 // of prisms and pyramids
inline constexpr int kAlpha = 3;                 // alpha scale, truncated
inline constexpr int kSideX = 4, kSideY = 5;     // multipliers of the quad sides
inline constexpr int kGridX = 6, kGridY = 7;     // divisors of the shape grid
inline constexpr int kAngle = 8;                 // stored with the newest point
inline constexpr int kAngleStep = 9;             // added per copy
inline constexpr int kZ = 10;                    // of the newest point
inline constexpr int kFarAlpha = 11;             // of the far vertices of prisms and pyramids
inline constexpr int kScaleX = 12, kScaleY = 13; // of the layer's width and height
} // namespace param
inline constexpr int32_t kStylePoints = 0, kStyleQuads = 1, kStylePrisms = 2, kStylePyramids = 3;
inline constexpr uint32_t kDepthMirror = 0x100; // of the symmetry parameter: a depth-mirrored pass
} // namespace shape_trails

struct ShapeHistoryEntry {
    be<float> X, Y, Z;
    be<int32_t> Reserved; // -1, not read
    be<float> Angle;
};
// Element.Private[0] of a type-4 element: the ring of trail points.
struct ShapeHistory {
    be<uint32_t> WriteCount; // the next write goes to slot WriteCount & 255
    ShapeHistoryEntry Entries[256];
};
static_assert(sizeof(ShapeHistory) == 5124);

struct TrailVec {
    float x, y, z;
};

// alphaScale -1 leaves the alpha scale as it is; 0 and up scale it (x / 256).
void Element04_Run(GuestAddr element, GuestAddr layer, int32_t unused, int32_t alphaScale);
void Element04_BuildGeometry(TrailVec point, int32_t symmetryMask, uint32_t colour, TrailVec sideB,
                             TrailVec sideC, int32_t style, float depth, GuestAddr element);
void Element04_EmitPrimitive(TrailVec corner, TrailVec sideB, TrailVec sideC, uint32_t colour,
                             int32_t style, float depth, GuestAddr element);
void Element04_Destroy(GuestAddr element);

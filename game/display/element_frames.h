// Element type 8: a rectangle frame of small textured quads: dotted edges and
// diagonals, and tapering strips that slide along them.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

using vell::GuestAddr;

namespace quad_frames {
// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue).
namespace param {
inline constexpr int kDivisions = 0;   // dots along each edge
inline constexpr int kDotSize = 1;     // half size of the dots
inline constexpr int kDotAlpha = 2;    // alpha scale of the dot colour
inline constexpr int kDotColour = 3;   // FrameColourTable entry
inline constexpr int kStripQuads = 4;  // on each side of a strip's centre; divides the strip step
inline constexpr int kDrawingMode = 5; // non-zero also replaces the dot colour's blue byte
inline constexpr int kStripAlpha = 6;  // alpha scale of the strip colour
inline constexpr int kStripColour = 7; // FrameColourTable entry
inline constexpr int kTexture0 = 8;    // non-zero also draws the dots
inline constexpr int kStrips = 9;      // non-zero draws the strips
inline constexpr int kTexture2 = 10;   // 0 binds the static texture record 6
inline constexpr int kFlags = 12;      // k*Edge, k*Diagonal, kMirrorStrips, kDepthMirror
inline constexpr int kTexture1 = 13;
inline constexpr int kStripBlueOn = 15; // non-zero replaces the strip colour's blue byte
inline constexpr int kStripPosition =
    0;                               // float parameters from here: strip centres along their lines
inline constexpr int kStripStep = 1; // strip step factor, added to one
inline constexpr int kStripCentreSize = 2;       // strip quad half size at the centre...
inline constexpr int kStripEndSize = 3;          // ...and at the ends
inline constexpr int kCentreX = 4, kCentreY = 5; // in units of the frame's extents
inline constexpr int kDotBlue = 6, kStripBlue = 7;
inline constexpr int kDepth = 8;              // added to the quad depth
inline constexpr int kSizeX = 9, kSizeY = 10; // frame size factors
} // namespace param
// Bits of the flags parameter: the lines drawn, mirrored strips, a second pass
// mirrored in depth.
inline constexpr uint32_t kBottomEdge = 0x20, kRightEdge = 0x10, kTopEdge = 0x08, kLeftEdge = 0x04;
inline constexpr uint32_t kRisingDiagonal = 0x02, kFallingDiagonal = 0x01;
inline constexpr uint32_t kMirrorStrips = 0x40, kDepthMirror = 0x80;
} // namespace quad_frames

// alphaScale -1 leaves the dot alpha scale as it is; 0 and up scale it (x / 256).
void Element08_Run(GuestAddr element, GuestAddr layer, int32_t unused, int32_t alphaScale);
void Element08_EmitQuad(float x, float y, float z, float halfSize, uint32_t colour);
namespace quad_frames {
// One strip: quads either side of a centre, shrinking from the centre's size
// to the end size, and mirrored copies when asked for.
struct Strip {
    float x, y, z;          // the centre, before the frame's offset
    float offsetX, offsetY; // the frame's centre
    int32_t count;          // quads on each side of the centre
    float stepX, stepY;     // from one quad to the next
    float size, endSize;    // half sizes at the centre and at the ends
    uint32_t colour;
    int32_t mirror; // bit 0 mirrors x, bit 1 y; 0 draws no copy
};
} // namespace quad_frames
void Element08_EmitStrip(const quad_frames::Strip& strip);

// The pyramid-cell tube (element type 27): rows of four-sided pyramid cells on
// rings placed by the sine table, scrolling along z with a phase the handler
// advances and writes back into float parameter 14, faded along the tube and
// repeated in up to eight mirror copies.
#pragma once

#include <cstdint>

#include "game/display/element_types.h"
#include "game/elements/geometry_common.h"

namespace img::pyramid_tube {
inline constexpr GuestAddr k = geometry_layout::kPyramid;
inline constexpr ImageValue<double> RangeWrap{k + 0x00}; // the phase's wrap amount
inline constexpr ImageValue<float> FadeSpan{k + 0x08};   // fade advance over all rows
inline constexpr ImageValue<float> FadeScale{k + 0x0C};  // folded fade to alpha factor (256 full)
inline constexpr ImageValue<float> CentreFraction{k + 0x10};
inline constexpr ImageValue<float> ApexShiftScale{k + 0x14};
} // namespace img::pyramid_tube

namespace pyramid_tube {
inline constexpr int32_t kColourRun = 8; // colour entries a row's columns cycle through

// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue). Phases are in sine-table entries.
namespace param {
inline constexpr int kColumns = 0;      // cells per ring; divides the angular step
inline constexpr int kPhaseOffset = 1;  // added to the first row's phase
inline constexpr int kColumnStep = 2;   // added to 16384 / columns; scales the scroll phase
inline constexpr int kTwist = 3;        // phase advance per row
inline constexpr int kYPhaseOffset = 4; // of the y lookup against the x lookup
inline constexpr int kHalfWidth = 5;    // half width of a cell
inline constexpr int kBaseAlpha = 6;    // alpha of the base colour
inline constexpr int kApexAlpha = 7;    // alpha of the apex colour
inline constexpr int kTexture0 = 8;
inline constexpr int kTexture1 = 9;
inline constexpr int kTexelOffsets = 10; // 10..13: u and v of set 0, u and v of set 1
inline constexpr int kCopyMask = 14;     // bit m - 1 enables copy m (m = 1..8)
inline constexpr int kDrawingMode = 15;
inline constexpr int kApexRadius = 0;    // float parameters from here
inline constexpr int kBaseRadiusAdd = 1; // added to the apex radius for the base corners
inline constexpr int kLength = 2;        // of the tube along z
inline constexpr int kCellDepth = 3;     // fraction of the row spacing
inline constexpr int kBlueOverride = 4;  // replaces the blue byte of both colours when non-zero
inline constexpr int kRows = 5;          // truncated: the row count; whole: the row spacing
inline constexpr int kBaseColour = 6;    // FrameColours entry
inline constexpr int kApexColour = 7;    // FrameColours entry
inline constexpr int kCentreX = 8, kCentreY = 9;
inline constexpr int kScrollSpeed = 10; // added to the scroll phase every frame
inline constexpr int kApexShiftX = 11, kApexShiftY = 12;
inline constexpr int kTexture2 = 13;    // truncated; 0 binds nothing
inline constexpr int kScrollPhase = 14; // in rows; written back every frame
} // namespace param
} // namespace pyramid_tube

// One frame of the tube: the phase advance and one immediate triangle list.
void Element27_Run(vell::GuestAddr element);
// One vertex: colour, both texel sets (offset by TexelOffsets), position; the
// B form exchanges x and y.
void Element27_EmitVertexA(uint32_t colour, int32_t u, int32_t v, float x, float y, float z);
void Element27_EmitVertexB(uint32_t colour, int32_t u, int32_t v, float x, float y, float z);

// Registers type 27 in the element-type table.
void PyramidTube_RegisterElementTypes();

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
inline constexpr ImageValue<float> FadeSpan{k + 0x08};     // fade advance over all rows
inline constexpr ImageValue<float> FadeScale{k + 0x0C};    // folded fade to alpha factor (256 full)
inline constexpr ImageValue<float> CentreFraction{k + 0x10};
inline constexpr ImageValue<float> ApexShiftScale{k + 0x14};
} // namespace img::pyramid_tube

namespace pyramid_tube {
inline constexpr int32_t kColourRun = 8; // colour entries a row's columns cycle through
}

// One frame of the tube: the phase advance and one immediate triangle list.
void Element27_Run(vell::GuestAddr element);
// One vertex: colour, both texel sets (offset by TexelOffsets), position; the
// B form exchanges x and y.
void Element27_EmitVertexA(uint32_t colour, int32_t u, int32_t v, float x, float y, float z);
void Element27_EmitVertexB(uint32_t colour, int32_t u, int32_t v, float x, float y, float z);

// Registers type 27 in the element-type table.
void PyramidTube_RegisterElementTypes();

// Items of the game image that the rendering layer reads.
#pragma once

#include "game/core/image_layout.h"

namespace img {

// The high texture-coordinate edge of the batcher: the unit value (1.0). It is
// also the w of a translation and of a projection's row 2.
inline constexpr ImageValue<float> EdgeHigh{0x82000ED0};

// Constants of the matrix transforms, at the end of the rendering layer's region.
namespace matrix {
inline constexpr GuestAddr kBase = region::kRender + 0x3FF00;
} // namespace matrix

// Scale of the projection's focal terms (2.0 gives the textbook matrix).
inline constexpr ImageValue<float> ProjectionScale{matrix::kBase + 0x00};
// Smallest extent of a projection; narrower extents are widened by it.
inline constexpr ImageValue<float> MinProjectionExtent{matrix::kBase + 0x04};

} // namespace img

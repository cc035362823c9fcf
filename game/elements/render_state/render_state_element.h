// The render-state element (type 33): draws nothing; it sets the render-state
// flag word, chooses a vertex shader from the image's table and, with depth
// testing asked for, publishes the per-element vertex constants (and, for
// vertex shader 6, a scale and an x rotation for the next flush).
#pragma once

#include <cstdint>

#include "game/core/image_layout.h"
#include "runtime/memory/guest_memory.h"

namespace img {
namespace render_state_element {
inline constexpr GuestAddr kValues = region::kElements + 0x2A000;
inline constexpr ImageValue<float> K2{kValues + 0x0}; // factor of the logarithm
inline constexpr ImageValue<float> K3{kValues + 0x4}; // parameter to rotation angle
// The three vectors handed to the next flush (scratch).
inline constexpr GuestAddr kExtraConstants = kValues + 0x10;
} // namespace render_state_element
} // namespace img

namespace render_state {
// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue).
namespace param {
inline constexpr int kFlags = 1;        // the render-state flag word, stored whole
inline constexpr int kVertexShader = 2; // index into the image's vertex-shader table
inline constexpr int kPointX = 0, kPointY = 1,
                     kPointZ = 2;   // float parameters from here: a point the screen matrix turns
inline constexpr int kVectorB = 3;  // 3..5: the second constant vector
inline constexpr int kVectorC = 6;  // 6..8: the third
inline constexpr int kVectorDX = 9; // x of the fourth
inline constexpr int kScaleAngle = 10; // the scale and angle of vertex shader 6's constants
} // namespace param
} // namespace render_state

inline constexpr uint32_t kDepthTestFlag = 0x200;
inline constexpr int32_t kScaleRotateShader = 6;

void Element33_Run(vell::GuestAddr element);
// Registers type 33 in the element-type table.
void RenderState_RegisterElementTypes();

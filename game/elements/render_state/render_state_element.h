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

inline constexpr uint32_t kDepthTestFlag = 0x200;
inline constexpr int32_t kScaleRotateShader = 6;

void Element33_Run(vell::GuestAddr element);
// Registers type 33 in the element-type table.
void RenderState_RegisterElementTypes();

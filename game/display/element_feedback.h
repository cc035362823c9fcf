// Element types 6 and 9: one textured quad over the layer whose two texture
// coordinate sets are zoomed, turned and shifted. Type 6 samples the layer's
// own render target (feedback), type 9 a texture named by a parameter.
#pragma once

#include "runtime/memory/be.h"

using vell::GuestAddr;

namespace feedback_quad {
// Parameter numbers of types 6 and 9: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue). The two types differ in int
// parameters 5 and 6 only.
namespace param {
inline constexpr int kAlpha = 1;
inline constexpr int kDrawingMode = 2;
inline constexpr int kTexture1 = 3;
inline constexpr int kColour = 4;              // type 6: green and blue; type 9: blue
inline constexpr int kFeedbackTexture2 = 5;    // type 6; 0 binds the static texture record 6
inline constexpr int kTexture0 = 5;            // type 9
inline constexpr int kTexture2 = 6;            // type 9; 0 leaves sampler 2 as it is
inline constexpr int kZoomX0 = 0, kZoomY0 = 1; // float parameters from here; coordinate set 0
inline constexpr int kShiftU0 = 2, kShiftV0 = 3;
inline constexpr int kAngle0 = 4;
inline constexpr int kZoomX1 = 5, kZoomY1 = 6; // coordinate set 1
inline constexpr int kShiftU1 = 7, kShiftV1 = 8;
inline constexpr int kAngle1 = 9;
} // namespace param
} // namespace feedback_quad

void Element06_Run(GuestAddr element, GuestAddr layer);
void Element09_Run(GuestAddr element, GuestAddr layer);

// Element type 19: a ring of quad segments that fades in from an inner radius
// to a middle one and out again to an outer one, turned about three axes.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

using vell::GuestAddr;

namespace glow_rings {
// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue).
namespace param {
inline constexpr int kSegments = 0;   // 0 or less draws nothing
inline constexpr int kStartAngle = 1; // in 1/16384 turns
inline constexpr int kAlpha = 2;      // of the opaque vertices
inline constexpr int kUSpan = 3;      // texture u span of the whole ring
inline constexpr int kTexture0 = 4, kTexture1 = 5;
inline constexpr int kDrawingMode = 6;
inline constexpr int kBlue = 7;     // of the ring colour
inline constexpr int kTexture2 = 8; // 0 leaves sampler 2 as it is
inline constexpr int kFlags = 9;    // kDepthMirror, kFoldU
inline constexpr int kInnerRadius = 0, kMiddleRadius = 1, kOuterRadius = 2; // floats from here
inline constexpr int kDepth = 3;                        // z translation of the ring
inline constexpr int kMiddleDepth = 4, kOuterDepth = 5; // of the middle and outer edges
inline constexpr int kAngleY = 6, kAngleX = 7, kAngleZ = 8;
inline constexpr int kReachX = 9, kReachY = 10; // pull toward the reach radius
inline constexpr int kDepthSplit = 11;          // of the two bands
} // namespace param
// Bits of the flags parameter: a second pass with the depths mirrored; the
// texture u folded back at the span.
inline constexpr uint32_t kDepthMirror = 0x01, kFoldU = 0x02;
} // namespace glow_rings

// view: the layer pass's view matrix (a copy, by guest address).
void Element19_Run(GuestAddr element, GuestAddr view, int32_t alphaScale);
void Element19_Draw(int32_t segments, float innerRadius, float middleRadius, float outerRadius,
                    int32_t startAngle, int32_t alpha, int32_t uSpan, float depthBase, int32_t blue,
                    GuestAddr element);

// Layer shapes as the display engine's shape elements make them: the type-32
// build (fixed kinds from templates of the image, generated kinds from the
// element's parameters) and the copies of type 30. A shape's four buffers come
// from the pooled game memory and belong to the layer.
#pragma once

#include <cstdint>

#include "game/display/layer_records.h"
#include "runtime/memory/be.h"

using vell::GuestAddr;

namespace shape_builder {
// Parameter numbers of the type-32 element: int parameters (Element.IntValue)
// and float parameters (Element.FloatValue).
namespace param {
inline constexpr int kKind = 0;      // shape kind 0..7
inline constexpr int kSteps = 1;     // step count (kinds 3, 4, 6), side count (kinds 5, 7)
inline constexpr int kLoops = 2;     // slices (5), twists plus one (6), segments per turn (7)
inline constexpr int kColours = 3;   // 3..10: FrameColourTable entries of colour slots 0..7
inline constexpr int kVRepeat = 11;  // texture repeats along the sweep (kinds 5 to 7)
inline constexpr int kURepeat = 12;  // texture repeats across the sweep (kinds 5 to 7)
inline constexpr int kSizeStep = 13; // added to the three scale factors
inline constexpr int kHelixHeight = 14;
inline constexpr int kHelixTurns = 15;
inline constexpr int kX = 0, kY = 1, kZ = 2; // float parameters from here: the translation
inline constexpr int kWobbleFrequency = 3, kWobbleAmplitude = 4; // of the helix
inline constexpr int kDriftStart = 5, kDriftEnd = 15;            // the helix centre's drift
inline constexpr int kScaleX = 6, kScaleY = 7, kScaleZ = 8;
inline constexpr int kRimDepth = 9;    // z of the rim (kinds 3, 4)
inline constexpr int kInnerDepth = 10; // z of the apex or the inner circle (kinds 3, 4)
inline constexpr int kRadiusA = 11, kRadiusB = 12;
inline constexpr int kTaperStart = 13, kTaperEnd = 14; // of the helix
} // namespace param
} // namespace shape_builder

namespace shape_copies {
// Parameter numbers of the type-30 element: int parameters (Element.IntValue)
// and float parameters (Element.FloatValue). The first stage makes copies of
// the shape (only with two or more copies), the second its mirror images.
namespace param {
inline constexpr int kCopies = 0;                  // of the first stage
inline constexpr int kMode = 1;                    // of the first stage: 0 mirror, 1 echo
inline constexpr int kFadeStart = 2, kFadeEnd = 3; // of the first stage, colour bytes
inline constexpr int kMirrors = 4;                 // bits 0..7: the second stage's symmetries
inline constexpr int kSizeStep = 5;                // added to the three scales
inline constexpr int kX = 0, kY = 1, kZ = 2; // float parameters from here: first-stage translation
inline constexpr int kAngleZ = 3, kAngleX = 4, kAngleY = 5;
inline constexpr int kScaleX = 6;                 // 6..8: x, y, z scales, each plus one
inline constexpr int kMirrorX = 9, kMirrorY = 10; // second-stage translation
} // namespace param
} // namespace shape_copies

// Element type 32: gives the layer a shape (only called while it has none).
void Element32_Run(GuestAddr element, GuestAddr layer);
// Element type 30: replaces the layer's shape (or the default shape) by copies.
void Element30_Run(GuestAddr element, GuestAddr view, GuestAddr layer);

// The plain record Element30_Run fills for Element30_Build.
struct ShapeCopyParams {
    float Translation[3];
    float RotationX, RotationY, RotationZ;
    float Scale[3];
    int32_t Copies;
    int32_t Mode; // 0 mirror copies, 1 echo copies
    uint32_t Mask;
    float FadeStart, FadeEnd;
};
// Fills result (a 24-byte LayerShape) with new buffers holding the copies of
// source. Modes other than 0 and 1 keep no faces.
void Element30_Build(GuestAddr source, GuestAddr result, const ShapeCopyParams& params);

namespace scenes {

// Frees those of the shape's four buffers that are set and clears them.
void FreeShapeBuffers(LayerShape& shape);

} // namespace scenes

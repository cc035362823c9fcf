// Layer shapes as the display engine's shape elements make them: the type-32
// build (fixed kinds from templates of the image, generated kinds from the
// element's parameters) and the copies of type 30. A shape's four buffers come
// from the pooled game memory and belong to the layer.
#pragma once

#include <cstdint>

#include "game/display/layer_records.h"
#include "runtime/memory/be.h"

using vell::GuestAddr;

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

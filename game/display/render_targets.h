// Layer render targets: surfaces shared by every layer of one size, texture
// records lent to one layer at a time and kept for reuse.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

using vell::GuestAddr;

inline constexpr int32_t kTargetPoolSize = 17;

// At the start of every pass: binds a surface of the layer's size (creating one
// when none matches), gives the layer a texture record on its first pass, and
// clears the target in projection mode 0. Publishes LayerProjectionMode.
void Layer_PrepareRenderTarget(GuestAddr layer);
// Gives a layer's record back: a pool record becomes free, a record that owns
// its texture releases it. Null is ignored; the caller frees the record.
void Layer_ReleaseRenderTarget(GuestAddr record);
// Gives a layer's record back and frees it; sampler slots that still name it
// forget it. Null is ignored.
void Layer_DropRenderTarget(GuestAddr record);

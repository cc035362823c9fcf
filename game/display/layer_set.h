// Layer sets: building them from a description of element template ids,
// preparing them to run, running them once per frame, and tearing them down.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

using vell::GuestAddr;

// Description bytes: 0x00..0x7F a template id, 0xFF closes a layer (or leaves a
// slot empty), 0xFE ends the description where a layer could begin.
inline constexpr uint8_t kDescriptionCloseLayer = 0xFF;
inline constexpr uint8_t kDescriptionEnd = 0xFE;

// Builds layers and elements into set from description (image or scene data).
// Failures go to Game_SetError: 128 for a null argument, 1 for exhausted memory.
void LayerSet_Build(GuestAddr description, GuestAddr set);
// Prepares every element of a built set before it first runs.
void LayerSet_Start(GuestAddr set);
// Frees a layer with its elements, buffer, render target and shape; null is
// ignored. The caller clears the slot that held it.
void Layer_Destroy(GuestAddr layer);
// Frees an element's private data through its type's free routine (the record
// itself is the caller's).
void Element_Destroy(GuestAddr element);
// Frees a layer's shape record and its four buffers, and clears Layer.Shape.
void Layer_FreeShape(GuestAddr layer);

// Once per frame: records the input channels, then dispatches every layer of an
// active set. The set becomes CurrentLayerSet.
void LayerSet_Run(GuestAddr set);
// The same for the in-game phase machine: every slot, active or not, and
// CurrentLayerSet is left alone.
void LayerSet_RunLayers(GuestAddr set);
// One layer pass: render target, projection and view, then every element's
// sources, bindings and handler, then the world draw pass and the resolve.
void Layer_DispatchElements(GuestAddr layer, int32_t ordinal);
// LayerTypeFlags of the layer's enabled elements: bit 0 types 30/32, bit 1
// types 31/1, bit 2 type 32, bit 3 type 30.
void Layer_ScanElementTypes(GuestAddr layer);

// The textured faces element (type 11): a box of six faces, each with its own
// texture, cut into N x N tiles whose corners bulge out of the face plane by a
// shared symmetric profile and whose tiles can be spread apart.
#pragma once

#include <cstdint>

#include "game/display/element_types.h"
#include "runtime/memory/be.h"

using vell::GuestAddr;

// The type-11 handler (the layer matrix is the dispatcher's copy of the view).
void Element11_Run(GuestAddr element, GuestAddr layerMatrix);
// One face (0..5; others draw an empty batch) of tiles under the current slot.
void Element11_DrawFace(int32_t face, uint32_t colour, GuestAddr bulgeTable, int32_t repeats, uint8_t rowCount,
                        uint8_t columnCount, uint8_t depthCount, GuestAddr element, float sx, float sy, float sz);

// Registers type 11 in the element-type table.
void Faces_RegisterElementTypes();

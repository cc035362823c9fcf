// Element type 8: a rectangle frame of small textured quads: dotted edges and
// diagonals, and tapering strips that slide along them.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

using vell::GuestAddr;

// alphaScale -1 leaves the dot alpha scale as it is; 0 and up scale it (x / 256).
void Element08_Run(GuestAddr element, GuestAddr layer, int32_t unused, int32_t alphaScale);
void Element08_EmitQuad(float x, float y, float z, float halfSize, uint32_t colour);
void Element08_EmitStrip(float x, float y, float z, float offsetX, float offsetY, int32_t count,
                         float stepX, float stepY, float size, uint32_t colour, float endSize,
                         int32_t mirror);

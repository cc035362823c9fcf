// Element type 4: a vector shape of the image drawn many times along a trail of
// the element's last 256 points, each copy turned and coloured from a palette.
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

using vell::be;
using vell::GuestAddr;

struct ShapeHistoryEntry {
    be<float> X, Y, Z;
    be<int32_t> Reserved; // -1, not read
    be<float> Angle;
};
// Element.Private[0] of a type-4 element: the ring of trail points.
struct ShapeHistory {
    be<uint32_t> WriteCount; // the next write goes to slot WriteCount & 255
    ShapeHistoryEntry Entries[256];
};
static_assert(sizeof(ShapeHistory) == 5124);

struct TrailVec {
    float x, y, z;
};

// alphaScale -1 leaves the alpha scale as it is; 0 and up scale it (x / 256).
void Element04_Run(GuestAddr element, GuestAddr layer, int32_t unused, int32_t alphaScale);
void Element04_BuildGeometry(TrailVec point, int32_t symmetryMask, uint32_t colour, TrailVec sideB,
                             TrailVec sideC, int32_t style, float depth, GuestAddr element);
void Element04_EmitPrimitive(TrailVec corner, TrailVec sideB, TrailVec sideC, uint32_t colour,
                             int32_t style, float depth, GuestAddr element);
void Element04_Destroy(GuestAddr element);

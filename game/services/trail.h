// Trails: short chains of points that follow a moving anchor like a rope. The
// owner places point 0 every frame; Trail_Update moves every other point one
// step under spring forces toward its neighbours, drag and a constant
// acceleration.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/guest_memory.h"

struct TrailPoint {
    vell::be<float> position[3];
    vell::be<float> velocity[3];
};
static_assert(sizeof(TrailPoint) == 24);

// Embedded in its owner (the player record holds nine, 52 bytes apart).
struct Trail {
    vell::be<uint32_t> points; // count TrailPoints from GameMem_Alloc, or 0
    uint8_t unused4[12];
    vell::be<int32_t> count;
    vell::be<float> gravity[3];
    vell::be<float> step;
    vell::be<float> restLength; // a link shorter than this pulls nothing
    vell::be<float> stiffness;
    vell::be<float> mass;
    vell::be<float> drag;
};
static_assert(sizeof(Trail) == 52);
static_assert(offsetof(Trail, count) == 16);
static_assert(offsetof(Trail, step) == 32);
static_assert(offsetof(Trail, drag) == 48);

// Allocates count points in a straight line along z from position (three
// floats) and sets the parameters to their image defaults. A failed allocation
// records error 1 with the count as detail and leaves points 0.
void Trail_Create(vell::GuestAddr trail, int32_t count, vell::GuestAddr position);
// One step of every point but point 0.
void Trail_Update(vell::GuestAddr trail);
// Adds the pull of point i on point j to force (three floats).
void Trail_PointPair(int32_t i, int32_t j, vell::GuestAddr force, vell::GuestAddr trail,
                     float rest);

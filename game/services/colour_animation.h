// Per-frame colour animation of the packed colour table ColourRamps: rotating
// ramps, colour trails, oscillating colours and colour cycles, and the two
// tables derived from it each frame, InverseColours and CycleColours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/guest_memory.h"

// An oscillating colour: each channel swings from its start value toward its end
// value at its own speed times the frame time.
struct ColourWave {
    vell::be<float> speed[4]; // red, green, blue, alpha
    vell::be<int32_t> start[4];
    vell::be<int32_t> end[4];
};
static_assert(sizeof(ColourWave) == 48);

// A colour cycle: count colours shown from index on, stepping every reload frames.
struct ColourCycle {
    vell::be<uint32_t> colours[32];
    vell::be<int32_t> index;
    vell::be<int32_t> countdown;
    vell::be<int32_t> reload;
    vell::be<int32_t> step; // may be negative
    vell::be<int32_t> count;
};
static_assert(sizeof(ColourCycle) == 148);
static_assert(offsetof(ColourCycle, index) == 128);

// Once per frame, unless the world is paused (world-pause word 1).
void Colour_AnimateFrame();
// The packed colour of a ColourWave at the current frame time (0 for an address
// that holds no record).
uint32_t ColourWave_Evaluate(vell::GuestAddr wave);
// Steps a cycle and writes its colours to CycleColours (or ColourRamps) from
// entry `first` on; returns first + count (first when count is not positive).
// Colours beyond the record's 32 or the table's end are not copied.
int32_t ColourCycle_Step(int32_t first, vell::GuestAddr cycle);
int32_t ColourCycle_StepIntoRamps(int32_t first, vell::GuestAddr cycle);

/*
 * Animates ColourRamps in place once per frame, then fills the two tables of colours for the
 * frame. Rotations and trails shift what the previous frame left in the table, while waves are
 * computed afresh from the frame time. The order matters: the ramp cycle overwrites wave colours
 * at the low entries, and the inverse table is built only after every ramp entry has its value.
 * Cycle records keep their own index and countdown in guest memory between frames.
 */
#include "game/services/colour_animation.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/services/image_layout_services.h"
#include "platform/crt/crt.h"

namespace {

constexpr uint32_t kRotatedFirst = 24;
constexpr uint32_t kRotatedGroups = 15;
constexpr uint32_t kTrailFirst = 144;
constexpr uint32_t kTrailCount = 6;
constexpr uint32_t kTrailLength = 16;
constexpr uint32_t kUpperWavesFirst = 240;
constexpr uint32_t kUpperWaveCount = 15;
constexpr uint32_t kLowerWaveCount = 7;
constexpr uint32_t kUpperCycleCount = 6;

template <uint32_t N>
int32_t StepCycle(int32_t first, vell::GuestAddr address, vell::ArrayView<uint32_t, N> table)
{
    ColourCycle* cycle = vell::Memory().as<ColourCycle>(address);
    if (!cycle)
        return first;
    cycle->countdown = cycle->countdown - 1;
    const int32_t count = cycle->count;
    if (cycle->countdown <= 0) {
        cycle->countdown = int32_t(cycle->reload);
        // Passing the end restarts at 0 and drops the excess, while passing the start wraps by
        // adding count. With count 5, index 4 and step 2 give 0, and index 1 and step -2 give 4.
        int32_t index = cycle->index + cycle->step;
        if (index < 0)
            index += count;
        if (index >= count)
            index = 0;
        cycle->index = index;
    }
    if (count <= 0)
        return first;

    // The record holds 32 colours and the table N entries: a count or a first
    // entry beyond them copies only what fits.
    const int32_t colours = count < 32 ? count : 32;
    // Only the local copy is corrected when the index lies outside the copied colours; the record
    // keeps its own value.
    int32_t i = cycle->index;
    if (i < 0 || i >= colours)
        i = 0;
    for (int32_t j = 0; j < colours; ++j) {
        const int64_t entry = int64_t(first) + j;
        if (entry >= 0 && entry < int64_t(N))
            table[uint32_t(entry)] = uint32_t(cycle->colours[i]);
        if (++i == colours)
            i = 0;
    }
    // The full count is returned even if fewer colours were copied, so the next cycle's position
    // does not depend on the clamping.
    return first + count;
}

// Each of red, green and blue moved toward its inverse by F; alpha copied.
uint32_t BlendTowardInverse(uint32_t colour, float f)
{
    uint32_t blended = colour & 0xFF;
    for (uint32_t shift : {24u, 16u, 8u}) {
        const int32_t channel = int32_t((colour >> shift) & 0xFF);
        // At f 0.5 a channel of 200 moves by -145 * 0.5, truncated to -72, giving 128. With f in
        // 0..1 the result stays within a byte, which the unmasked OR below relies on.
        const int32_t t = crt::trunc_sat(float(255 - 2 * channel) * f);
        blended |= uint32_t(t + channel) << shift;
    }
    return blended;
}

} // namespace

uint32_t ColourWave_Evaluate(vell::GuestAddr address)
{
    const ColourWave* wave = vell::Memory().as<ColourWave>(address);
    vell::GuestBlock state = Game_State();
    if (!wave || !state)
        return 0;
    const float t = state[gs::FrameSeconds];
    const float unit = img::UnitValue();
    uint32_t colour = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const int32_t start = wave->start[k];
        // With a unit value of 1, the sine term spans 0..2 and scales half the range. Start 40 and
        // end 240 give half 100, so sine 0 yields 140 and sine 1 yields 240.
        const int32_t half = (int32_t(wave->end[k]) - start) >> 1;
        const float s = float(std::sin(double(float(wave->speed[k]) * t)));
        const int32_t v = crt::trunc_sat((s + unit) * float(half));
        colour |= (uint32_t(start + v) & 0xFF) << (24 - 8 * k);
    }
    return colour;
}

int32_t ColourCycle_Step(int32_t first, vell::GuestAddr cycle)
{
    return StepCycle(first, cycle, Game_State()[gs::CycleColours]);
}

int32_t ColourCycle_StepIntoRamps(int32_t first, vell::GuestAddr cycle)
{
    return StepCycle(first, cycle, Game_State()[gs::ColourRamps]);
}

void Colour_AnimateFrame()
{
    vell::GuestBlock state = Game_State();
    if (!state || state[gs::WorldPaused] == 1)
        return;
    auto ramps = state[gs::ColourRamps];

    // Rotate each group of 8 by one place toward lower entries.
    for (uint32_t g = 0; g < kRotatedGroups; ++g) {
        const uint32_t base = kRotatedFirst + 8 * g;
        // Saved first because the upward loop overwrites this entry; it returns at the top of the
        // group.
        const uint32_t first = ramps[base];
        for (uint32_t j = 0; j < 7; ++j)
            ramps[base + j] = uint32_t(ramps[base + j + 1]);
        ramps[base + 7] = first;
    }
    // Trails: the oldest colour drops out, a new one enters at the top.
    for (uint32_t k = 0; k < kTrailCount; ++k) {
        const uint32_t base = kTrailFirst + kTrailLength * k;
        for (uint32_t j = 0; j + 1 < kTrailLength; ++j)
            ramps[base + j] = uint32_t(ramps[base + j + 1]);
        // Trails use the first six waves, so entry 15 of trail k equals entry 240 + k set below.
        ramps[base + kTrailLength - 1] = ColourWave_Evaluate(img::ColourWaveList[k]);
    }
    for (uint32_t j = 0; j < kUpperWaveCount; ++j)
        ramps[kUpperWavesFirst + j] = ColourWave_Evaluate(img::ColourWaveList[j]);
    for (uint32_t j = 0; j < kLowerWaveCount; ++j)
        ramps[j] = ColourWave_Evaluate(img::ColourWaveList[j]);
    // Must follow the lower waves: the cycle's colours replace them from entry 0 for as many
    // entries as it copies.
    ColourCycle_StepIntoRamps(0, img::RampColourCycle);

    const float f = state[gs::PlayerColourScales][0];
    auto inverse = state[gs::InverseColours];
    // Covers entries 0..254; entry 255 of the inverse table is not written here.
    for (uint32_t n = 0; n < 255; ++n)
        inverse[n] = BlendTowardInverse(ramps[n], f);

    int32_t entry = 0;
    // Each cycle starts where the previous one ended. The sixth record is stepped separately
    // because it has its own address.
    for (uint32_t k = 0; k + 1 < kUpperCycleCount; ++k)
        entry = ColourCycle_Step(entry, img::UpperColourCycles + uint32_t(sizeof(ColourCycle)) * k);
    ColourCycle_Step(entry, img::LastUpperColourCycle);
}

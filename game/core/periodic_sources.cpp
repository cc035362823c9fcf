/*
 * Turns a phase into a table value: the phase is scaled to an integer index, wrapped to one period
 * and read from the GameState, which must exist before the first lookup.
 */
#include "game/core/periodic_sources.h"

#include "game/core/game_state.h"
#include "game/core/image_layout_core.h"
#include "platform/crt/crt.h"

namespace {

constexpr uint32_t kTableMask = 16383;

float AbsoluteValue(float v)
{
    return v >= 0.0f ? v : -v;
}

} // namespace

float SineTable_Lookup(int32_t i)
{
    // The unsigned mask wraps negative indices too: -1 reads entry 16383.
    return Game_State()[gs::SineTable][uint32_t(i) & kTableMask];
}

int32_t Source_ScaledIndex(float phase, float scale)
{
    return crt::trunc_sat(float(double(phase) * double(scale)));
}

float Source_Sine(float phase)
{
    return SineTable_Lookup(Source_ScaledIndex(phase, img::SinePhaseScale()));
}

float Source_AbsSine(float phase)
{
    return AbsoluteValue(Source_Sine(phase));
}

// Index 0 reads entry 4096; index 5000 gives -904, which the lookup wraps to 15480.
float Source_Cosine(float phase)
{
    // A quarter period ahead of the table start, read backwards.
    return SineTable_Lookup(
        int32_t(4096u - uint32_t(Source_ScaledIndex(phase, img::CosinePhaseScale()))));
}

float Source_AbsCosine(float phase)
{
    return AbsoluteValue(Source_Cosine(phase));
}

float Source_Noise(float phase)
{
    const uint32_t index = uint32_t(Source_ScaledIndex(phase, img::SinePhaseScale())) & kTableMask;
    return Game_State()[gs::NoiseTable][index];
}

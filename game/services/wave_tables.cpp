/*
 * Fills the noise and sine tables in the game state once per call, noise first. Each noise entry
 * takes one draw from the shared random generator, so a call also shifts the sequence that later
 * users of rand() receive.
 */
#include "game/services/wave_tables.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/core/image_layout_core.h"
#include "game/services/image_layout_services.h"
#include "platform/crt/crt.h"

void WaveTables_Build()
{
    vell::GuestBlock state = Game_State();
    auto noise = state[gs::NoiseTable];
    const float scale = img::RandomScale();
    const float noiseScale = img::NoiseScale();
    const float noiseMultiplier = img::NoiseMultiplier();
    const float unit = img::UnitValue();
    for (uint32_t i = 0; i < gs::NoiseTable.size(); ++i) {
        // The mask keeps 15 bits, so x is a whole number from 0 to 32767, which a float holds
        // exactly.
        float x = float(crt::rand() & 0x7FFF);
        float scaled = (x * scale) * noiseScale;
        // The multiply-subtract is one rounding: the product of two singles is
        // exact in double precision.
        noise[i] = float(double(scaled) * double(noiseMultiplier) - double(unit));
    }

    auto sine = state[gs::SineTable];
    const float step = img::SineAngleStep();
    float angle = img::RestValue();
    for (uint32_t i = 0; i < gs::SineTable.size(); ++i) {
        // The sine is stored before the angle advances, so entry 0 belongs to the start angle
        // itself.
        sine[i] = float(std::sin(double(angle)));
        angle = angle + step; // accumulates in single precision
    }
}

/*
 * Converts packed colours one channel at a time, into four big-endian floats, a blend of two
 * colours or 16-bit per-step changes. A shared helper widens each channel to a signed number, so
 * differences can be negative.
 */
#include "game/services/colour.h"

#include <cmath>

#include "game/core/image_layout.h"
#include "game/services/image_layout_services.h"
#include "platform/crt/crt.h"
#include "runtime/memory/guest_memory.h"

namespace {

// Channel c of a packed colour: 0 red, 1 green, 2 blue, 3 alpha.
int32_t Channel(uint32_t colour, uint32_t c)
{
    return int32_t((colour >> (24 - 8 * c)) & 0xFF);
}

} // namespace

void Colour_UnpackToFloats(vell::GuestAddr out, uint32_t colour)
{
    const float scale = img::ColourChannelScale();
    uint8_t* host = vell::Memory().translate(out);
    for (uint32_t c = 0; c < 4; ++c)
        vell::StoreBE<float>(host + 4 * c, float(Channel(colour, c)) * scale);
}

CRT_FMA_CLONES uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t)
{
    uint32_t packed = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        float from = float(Channel(a, c));
        float diff = float(Channel(b, c) - Channel(a, c));
        // Going from 200 to 100 at t 0.25 gives 200 - 25 = 175. With t in 0..1 the result stays
        // between the two channels and fits its byte.
        uint32_t value = uint32_t(crt::trunc_sat(std::fma(diff, t, from)));
        packed |= value << (24 - 8 * c);
    }
    return packed;
}

void Colour_LerpInverse(uint32_t a, uint32_t b, float d, vell::GuestAddr out)
{
    const float k = img::UnitValue() / d;
    uint8_t* host = vell::Memory().translate(out);
    for (uint32_t c = 0; c < 4; ++c) {
        float diff = float(Channel(b, c) - Channel(a, c));
        // With a unit value of 1, a change of 100 over 8 steps is 12.5, stored as 12.
        vell::StoreBE<int16_t>(host + 2 * c, int16_t(crt::trunc_sat(diff * k)));
    }
}

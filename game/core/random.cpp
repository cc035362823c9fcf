/*
 * Turns the low 15 bits of crt::rand() into a scaled float, the one source behind the three public
 * functions.
 */
#include "game/core/random.h"

#include "game/core/image_layout_core.h"
#include "platform/crt/crt.h"

namespace {

float Draw()
{
    return float(crt::rand() & 0x7FFF) * img::RandomScale();
}

} // namespace

float Rand_Unit()
{
    return Draw();
}

float Rand_Float(float max)
{
    return float(double(max) * double(Draw()));
}

uint16_t Rand_Int(uint32_t n)
{
    // The cast wraps n: 65536 becomes 0 and so yields 0.
    float scaled = Draw() * float(uint16_t(n));
    return uint16_t(crt::trunc_sat(scaled));
}

#include "game/services/value_sources.h"

#include "game/core/game_state.h"
#include "game/services/image_layout_services.h"
#include "platform/crt/crt.h"

float Source_Sine(float phase)
{
    // The product is formed in double precision and rounded to single once.
    float scaled = float(double(phase) * double(img::SinePhaseScale()));
    int32_t index = crt::trunc_sat(scaled) & 16383;
    return Game_State()[gs::SineTable][uint32_t(index)];
}

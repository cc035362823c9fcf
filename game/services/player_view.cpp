#include "game/services/player_view.h"

#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "game/core/image_layout.h"
#include "game/render/matrix.h"
#include "game/services/image_layout_services.h"
#include "game/services/services_globals.h"

#include <bit>
#include <cmath>

namespace {

// A default of the spawn record: an integer, the unit value, or a constant of
// the image (S1..S9, by index into SpawnDefaults).
struct SpawnDefault {
    enum Kind { Integer, Unit, Constant } kind;
    int32_t value;
};

constexpr SpawnDefault kSpawnDefaults[kSpawnWordCount] = {
    {SpawnDefault::Integer, 0},  {SpawnDefault::Integer, 8},
    {SpawnDefault::Integer, 2}, // a b c
    {SpawnDefault::Integer, 4},  {SpawnDefault::Integer, 20},
    {SpawnDefault::Integer, 4}, // d e f
    {SpawnDefault::Integer, 0},  {SpawnDefault::Integer, 4},
    {SpawnDefault::Constant, 0}, // g h i=S1
    {SpawnDefault::Constant, 1}, {SpawnDefault::Constant, 1},
    {SpawnDefault::Integer, 10}, // j=S2 k=S2 l
    {SpawnDefault::Constant, 2}, {SpawnDefault::Integer, 6},
    {SpawnDefault::Constant, 3}, // m=S3 n o=S4
    {SpawnDefault::Constant, 4}, {SpawnDefault::Constant, 5},
    {SpawnDefault::Constant, 6}, // p=S5 q=S6 r=S7
    {SpawnDefault::Constant, 1}, {SpawnDefault::Unit, 0},
    {SpawnDefault::Constant, 7}, // s=S2 t u=S8
    {SpawnDefault::Constant, 8}, {SpawnDefault::Constant, 6},
    {SpawnDefault::Constant, 6}, // v=S9 w=S7 x=S7
};

} // namespace

void Player_ResetView()
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;

    // Without a record (its allocation failed) only the rotation is stopped.
    auto record = vell::Memory().span(state[gs::SpawnTemplate], kSpawnTemplateSize);
    if (state[gs::SpawnTemplate] != 0 && record.data()) {
        auto* words = reinterpret_cast<vell::be<uint32_t>*>(record.data());
        for (uint32_t i = 0; i < kSpawnWordCount; ++i) {
            const SpawnDefault& d = kSpawnDefaults[i];
            switch (d.kind) {
            case SpawnDefault::Integer:
                words[i] = uint32_t(d.value);
                break;
            case SpawnDefault::Unit:
                words[i] = std::bit_cast<uint32_t>(img::UnitValue());
                break;
            case SpawnDefault::Constant:
                words[i] = std::bit_cast<uint32_t>(img::SpawnDefaults[uint32_t(d.value)]);
                break;
            }
        }
    }
    state[gs::PlayfieldViewWord] = 0;
    state[gs::PlayfieldAngularVelocity] = img::RestValue();
}

void Player_UpdateRotation()
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    // The matrix takes the angle of the previous frame.
    Mat_RotationAxis(state.addressOf(gs::PlayfieldRotation), 'z', state[gs::PlayfieldAngle]);

    float velocity = state[gs::PlayfieldAngularVelocity];
    auto record = vell::Memory().span(state[gs::SpawnTemplate], kSpawnTemplateSize);
    const FrontEndContext* context = FrontEnd_Context();
    if (state[gs::SpawnTemplate] != 0 && record.data() && context) {
        // Beyond the limit the velocity becomes word 'v' itself, not the limit.
        const float v = vell::LoadBE<float>(record.data() + SpawnWordOffset('v'));
        const float limit = v * float(context->speedOption);
        if (velocity > limit)
            velocity = v;
        if (velocity < -limit)
            velocity = -v;
    }

    const float period = img::PhasePeriod();
    float angle = state[gs::PlayfieldAngle] + velocity;
    if (angle > period)
        angle -= period;
    if (angle < img::LowerAngleBound())
        angle += period;
    velocity = float(double(velocity) * img::RotationDamping());

    services::ServicesGlobals& g = services::Globals();
    if (std::fabs(double(velocity)) < img::SettleThreshold()) {
        const double fadeStep = img::FadeStep();
        if (g.settleValue < img::UnitValue())
            g.settleValue = float(double(float(g.settleValue)) + fadeStep);
        const double bracket =
            std::fma(double(float(g.settleValue)), fadeStep, -double(img::ModulationBias()));
        angle = float(double(-angle) * bracket);
    } else {
        g.settleValue = img::RestValue();
    }
    state[gs::PlayfieldAngle] = angle;
    state[gs::PlayfieldAngularVelocity] = velocity;
}

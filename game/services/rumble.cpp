/*
 * Plays one rumble pattern at a time as a small state machine driven by a tick counter, where -1
 * means idle. An accepted offer is copied and starts at tick 0; each later call with address 0
 * moves both motors on, sends their speeds and returns to idle once both are done. A failed send
 * switches to a stop state that must succeed before anything else happens.
 */
#include "game/services/rumble.h"

#include "game/core/front_end_context.h"
#include "game/services/image_layout_services.h"
#include "game/services/services_globals.h"
#include "platform/crt/crt.h"
#include "platform/sys/sys_input.h"

namespace {

using services::Globals;
using services::RumblePattern;
using services::ServicesBlock;
using services::ServicesGlobals;

// The tick of one motor. A motor is done once its speed has fallen to 0; one
// whose speed cannot fall (a start speed or a decay of 0 or less) is done on
// the tick after its start, so that the pattern always returns to idle.
void TickMotor(int32_t tick, vell::be<int32_t>& start, int32_t speed, int32_t decay,
               vell::be<int32_t>& current)
{
    // A negative start marks a motor as unused or finished. With start 0, speed 100 and decay 40
    // the speed runs 100, 60, 20, 0, and the last tick sets the mark.
    if (start < 0)
        return;
    if (tick == start) {
        current = speed;
        return;
    }
    if (tick < start)
        return;
    int32_t value = current;
    if (value > 0 && decay > 0)
        value -= decay;
    else
        value = 0;
    if (value <= 0) {
        value = 0;
        start = -1;
    }
    current = value;
}

uint32_t SendMotors(ServicesGlobals& g, int32_t a, int32_t b)
{
    g.vibration[0] = uint16_t(uint32_t(a));
    g.vibration[1] = uint16_t(uint32_t(b));
    return Sys_InputSetState(uint32_t(int32_t(g.rumbleUser)),
                             ServicesBlock::AddressOf(g.vibration));
}

// The decay is a share of the speed, taken off on each tick: speed 1000 with factor 0.1 loses 100
// a tick.
void OfferBuilt(int32_t startA, int32_t startB, float speedA, float speedB, float decayFactorA,
                float decayFactorB)
{
    RumblePattern& p = Globals().builtPattern;
    p.startA = startA;
    p.startB = startB;
    p.speedA = crt::trunc_sat(speedA);
    p.speedB = crt::trunc_sat(speedB);
    p.decayA = crt::trunc_sat(speedA * decayFactorA);
    p.decayB = crt::trunc_sat(speedB * decayFactorB);
    Input_SetRumble(ServicesBlock::AddressOf(p));
}

} // namespace

void Input_SetRumble(vell::GuestAddr pattern)
{
    ServicesGlobals& g = Globals();
    if (pattern != 0) {
        if (g.rumbleStopPending != 0 || g.rumbleTick >= 0)
            return;
        const RumblePattern* offered = vell::Memory().as<RumblePattern>(pattern);
        const FrontEndContext* context = FrontEnd_Context();
        if (!offered || !context)
            return;
        // A copy is needed because the ticks overwrite the start fields, which would otherwise
        // spoil the caller's pattern.
        g.rumblePattern = *offered;
        g.rumbleTick = 0;
        g.rumbleUser = int32_t(context->activeUser) & 3;
        return;
    }

    if (g.rumbleStopPending != 0) {
        // Sends zero speeds again on each tick until the call returns 0; new offers are refused
        // meanwhile.
        if (SendMotors(g, 0, 0) == 0)
            g.rumbleStopPending = 0;
        return;
    }
    const int32_t tick = g.rumbleTick;
    if (tick < 0)
        return;
    RumblePattern& p = g.rumblePattern;
    TickMotor(tick, p.startA, p.speedA, p.decayA, g.rumbleCurrentA);
    TickMotor(tick, p.startB, p.speedB, p.decayB, g.rumbleCurrentB);
    g.rumbleTick = tick + 1;
    if (SendMotors(g, g.rumbleCurrentA, g.rumbleCurrentB) != 0)
        g.rumbleStopPending = 1;
    // Tested after the send, so the final zero speeds have been submitted before the player goes
    // idle.
    if (p.startA < 0 && p.startB < 0)
        g.rumbleTick = -1;
}

void Input_RumbleBoth(float strength)
{
    const float speed = strength * img::RumbleScaleA();
    const float decay = img::RumbleDecay();
    OfferBuilt(10, 0, speed, speed, decay, decay);
}

void Input_RumbleMixed(float strength)
{
    const float decay = img::RumbleMixedDecay();
    OfferBuilt(0, 0, strength * img::RumbleScaleA(), strength * img::RumbleScaleB(), decay, decay);
}

void Input_RumbleSecondMotor(float strength)
{
    const float decay = img::RumbleDecay();
    // The start of -1 keeps motor A out of the pattern, so its speed is never used.
    OfferBuilt(-1, 0, strength * img::RestValue(), strength * img::RumbleScaleA(), decay, decay);
}

/*
 * Advances the sound state once per frame, keeping sequence, fade, phase and countdown values in
 * the services globals and the game state. The cue sequence and both fades move first, so the held
 * cues and the music volume use this frame's levels. A music change takes over the music level
 * from the ordinary fade until it finishes. Nothing runs without both the game state and the
 * front-end context.
 */
#include "game/services/frame_sound.h"

#include <cmath>
#include <cstdint>

#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "game/core/random.h"
#include "game/services/image_layout_services.h"
#include "game/services/player_view.h"
#include "game/services/rumble.h"
#include "game/services/services_globals.h"
#include "game/sound/sound.h"

namespace {

using services::Globals;
using services::ServicesBlock;
using services::ServicesGlobals;

// Values of the cue sequence control word.
constexpr int32_t kSequenceStart = 1;
constexpr int32_t kSequenceRunning = 2;
constexpr int32_t kSequenceStop = -1;

constexpr int32_t kRandomCueInterval = 65;
constexpr int32_t kRandomCueChoices = 10;

float AddDouble(float value, double step)
{
    return float(double(value) + step);
}

void RunCueSequence(vell::GuestBlock& state, ServicesGlobals& g)
{
    // The control word is a handshake: a start request becomes running once taken, and a stop
    // request returns to 0. Starting zeroes the countdown, so an unpaused frame plays the first
    // cue at once, while a paused one holds it back.
    if (state[gs::CueSequenceControl] == kSequenceStart) {
        g.sequenceActive = 1;
        g.sequenceValue = img::RestValue();
        g.sequenceCountdown = 0;
        state[gs::CueSequenceControl] = kSequenceRunning;
    }
    if (state[gs::CueSequenceControl] == kSequenceStop) {
        state[gs::CueSequenceControl] = 0;
        g.sequenceActive = 0;
        return;
    }
    if (g.sequenceActive == 0)
        return;
    if (state[gs::WorldPaused] == 0)
        g.sequenceCountdown = g.sequenceCountdown - 1;
    if (g.sequenceCountdown < 0) {
        Sound_PlayCueWithVariable(kSequenceCue, g.sequenceValue);
        const float value = AddDouble(g.sequenceValue, img::SequenceStep());
        g.sequenceValue = value;
        // The value is tested after stepping, so one beyond the limit ends the sequence without
        // being played.
        if (double(value) > img::SequenceLimit()) {
            g.sequenceActive = 0;
            state[gs::CueSequenceControl] = 0;
        }
        // The cue plays when the count drops below zero, so a count of 50 means 51 unpaused
        // frames.
        g.sequenceCountdown = 50 + int32_t(Rand_Int(30));
    }
}

// A fade level moved by its rate until it reaches rest or unit, where the rate
// stops.
void MoveFade(vell::GuestBlock& state, vell::Field<float> level, vell::Field<float> rate)
{
    const float rest = img::RestValue();
    const float unit = img::UnitValue();
    if (state[rate] == rest)
        return;
    float value = state[level] + state[rate];
    // Written as a negated comparison so that a NaN also ends at unit and stops the rate.
    if (!(value < unit)) {
        value = unit;
        state[rate] = rest;
    }
    if (value < rest) {
        value = rest;
        state[rate] = rest;
    }
    state[level] = value;
}

// The music fades out for a requested change, hands the command to the music
// player at rest and fades back in.
void RunMusicFade(vell::GuestBlock& state, ServicesGlobals& g, FrontEndContext& context)
{
    const float rest = img::RestValue();
    const float unit = img::UnitValue();
    // The sign holds the phase: positive fades out, negative fades in, 0 is idle. Request 3 gives
    // state 3 until the level passes below rest, then -3 until it passes above unit, then 0, which
    // also clears the request.
    int32_t s = g.musicChangeState;
    if (s == 0 && context.requestedMusicCommand == 0) {
        MoveFade(state, gs::MusicFadeLevel, gs::MusicFadeRate);
        return;
    }
    if (s == 0)
        s = context.requestedMusicCommand;
    const double fadeStep = img::FadeStep();
    if (s > 0) {
        float level = AddDouble(state[gs::MusicFadeLevel], -fadeStep);
        if (level < rest) {
            level = rest;
            s = -s;
            // The request is read again here, so a command replaced during the fade-out is
            // delivered in its newer form.
            context.musicCommand = int32_t(context.requestedMusicCommand);
        }
        // A negative fade rate means a fade-out is pending, so the fade-in is dropped and MoveFade
        // takes the level over from the next frame.
        state[gs::MusicFadeLevel] = level;
    } else if (state[gs::MusicFadeRate] < rest) {
        s = 0;
        context.requestedMusicCommand = 0;
    } else {
        float level = AddDouble(state[gs::MusicFadeLevel], fadeStep);
        if (level > unit) {
            level = unit;
            s = 0;
            context.requestedMusicCommand = 0;
        }
        state[gs::MusicFadeLevel] = level;
    }
    g.musicChangeState = s;
}

float Sine(float x)
{
    return float(std::sin(double(x)));
}

// The two held ambience cues: started once, then modulated every frame by four
// slowly turning phases.
void RunHeldCues(ServicesGlobals& g, float ambienceFactor)
{
    // The starting frame only stores the handles. Modulation, phase movement and the random cue
    // slot begin on the next frame.
    if (g.humStartFlag != 0) {
        Sound_PlayCueKeepHandle(kHeldCue1, ServicesBlock::AddressOf(g.heldCues[0]));
        Sound_PlayCueKeepHandle(kHeldCue2, ServicesBlock::AddressOf(g.heldCues[1]));
        g.humStartFlag = 0;
        return;
    }
    Sound_PlayRandomCue();
    const double amplitude = img::ModulationAmplitude();
    const double bias = img::ModulationBias();
    // Scales the distance of x from -bias by the amplitude, so x equal to -bias maps to itself.
    auto modulate = [&](float x) { return float(std::fma(double(x) + bias, amplitude, -bias)); };
    const float a = g.phases[0];
    const float b = g.phases[1];
    const float c = g.phases[2];
    const float d = g.phases[3];
    const float sineB = Sine(b);
    Sound_SetCueVariables(g.heldCues[0], -ambienceFactor * modulate(Sine(a)), sineB * Sine(d));
    Sound_SetCueVariables(g.heldCues[1],
                          -ambienceFactor * modulate(Sine(a + img::SecondCuePhaseOffset())),
                          sineB * Sine(c));

    const float period = img::PhasePeriod();
    const float steps[4] = {img::PhaseStepA(), img::PhaseStepsBCD[0], img::PhaseStepsBCD[1],
                            img::PhaseStepsBCD[2]};
    for (uint32_t k = 0; k < 4; ++k) {
        float p = g.phases[k] + steps[k];
        // One subtraction is enough while each step is no larger than the period; the remainder is
        // kept.
        if (p > period)
            p -= period;
        g.phases[k] = p;
    }
}

} // namespace

void Sound_PlayRandomCue()
{
    ServicesGlobals& g = Globals();
    g.randomCountdown = g.randomCountdown - 1;
    if (g.randomCountdown > 0)
        return;
    g.randomCountdown = kRandomCueInterval;
    const int32_t n = g.randomStep;
    g.randomStep = n + 1;
    // Steps 0 to 3 and 6 go on to play, and 4 and 5 stay silent. The next step is stored
    // beforehand, so silent slots still advance, and step 6 wraps to 0.
    if (n >= 6)
        g.randomStep = 0;
    else if (n == 4 || n == 5)
        return;
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    const int32_t cue = kFirstRandomCue + int32_t(Rand_Int(kRandomCueChoices));
    // The cue variable rises as the ambience level falls.
    Sound_PlayCueWithVariable(uint16_t(cue), img::UnitValue() - state[gs::AmbienceFadeLevel]);
}

void FrameSound_Update()
{
    vell::GuestBlock state = Game_State();
    FrontEndContext* context = FrontEnd_Context();
    if (!state || !context)
        return;
    ServicesGlobals& g = Globals();

    Input_SetRumble(0);
    Player_UpdateRotation();
    RunCueSequence(state, g);
    RunMusicFade(state, g, *context);
    MoveFade(state, gs::AmbienceFadeLevel, gs::AmbienceFadeRate);

    float musicFactor = img::UnitValue();
    float ambienceFactor = img::UnitValue();
    // The bypass only replaces the factors with unit; the fades above keep moving, so their
    // current levels apply once it is cleared.
    if (context->fadeBypass == 0) {
        musicFactor = state[gs::MusicFadeLevel];
        ambienceFactor = state[gs::AmbienceFadeLevel];
    }
    RunHeldCues(g, ambienceFactor);

    const float option = float(Profile_MusicVolume(context->profile));
    state[gs::MusicVolume] = musicFactor * (option * img::MusicVolumeScale());
}

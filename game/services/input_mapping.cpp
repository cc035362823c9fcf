/*
 * Turns four polled pad records into per-player input in the game state, and answers questions
 * about the active player from that input. Mapping runs in two passes: the first decodes each pad,
 * eases its sticks and steps the menu navigation, and the second stores the results in the slot
 * that the pad map names. Smoothing, navigation countdowns and the saved control mask live outside
 * the functions, so results depend on how often they are called. The queries see whatever the last
 * mapping call stored.
 */
#include "game/services/input_mapping.h"

#include <cmath>

#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "game/services/image_layout_services.h"
#include "game/services/services_globals.h"
#include "platform/crt/crt.h"

namespace {

// The PadState fields the mapping reads (the 172-byte record of the poller).
constexpr uint32_t kPadStateSize = 172;
constexpr uint32_t kPadAxes = 0x0C;         // left X, left Y, right X, right Y
constexpr uint32_t kPadButtonValues = 0x1C; // value of button bit 8 + k at +4k
constexpr uint32_t kPadLeftTrigger = 0x3C;
constexpr uint32_t kPadRightTrigger = 0x40;
constexpr uint32_t kPadButtonWord = 0x44;
constexpr uint32_t kPadPressedMask = 0x68;

// Button values: shoulders are bits 8 and 9, A and B bits 12 and 13.
constexpr uint32_t kLeftShoulderValue = kPadButtonValues + 0 * 4;
constexpr uint32_t kRightShoulderValue = kPadButtonValues + 1 * 4;
constexpr uint32_t kAValue = kPadButtonValues + 4 * 4;
constexpr uint32_t kBValue = kPadButtonValues + 5 * 4;

// PadSmoothing record: smoothed, target and bias of the four axes, three words.
struct PadSmoothing {
    vell::be<float> smoothed[4];
    vell::be<float> target[4];
    vell::be<float> bias[4];
    vell::be<uint32_t> unused[3];
};
static_assert(sizeof(PadSmoothing) == gs::kPadSmoothingSize);

// The frames a held stick waits before it steps again (shared by the four pads).
constexpr int32_t kNavigationRepeat = 44;

// The reference points straight into the state block, so writes through it persist to the next
// frame. The pad index is not checked and must be 0 to 3.
PadSmoothing& SmoothingOf(const vell::GuestBlock& state, uint32_t pad)
{
    return *reinterpret_cast<PadSmoothing*>(state.host() + gs::kPadSmoothingBase +
                                            gs::kPadSmoothingSize * pad);
}

void ResetInputBlock(vell::GuestBlock& state)
{
    const float rest = img::RestValue();
    const float unit = img::UnitValue();
    for (uint32_t i = 0; i < 4; ++i) {
        state[gs::PlayerColourScales][i] = rest;
        state[gs::PlayerUnitWords][i] = unit;
        state[gs::PlayerResetWords][i] = 0;
        state[gs::PlayerRestWordsA][i] = rest;
        state[gs::PlayerRestWordsB][i] = rest;
        PadSmoothing& r = SmoothingOf(state, i);
        for (uint32_t k = 0; k < 4; ++k) {
            r.smoothed[k] = rest;
            r.target[k] = rest;
            r.bias[k] = rest;
        }
        for (auto& word : r.unused)
            word = 0;
    }
    // Clearing the request makes the reset happen once; left set, it would restart the smoothing
    // from rest on every call.
    state[gs::PadSmoothingReset] = 0;
}

// One navigation step from a stick: +1 beyond the upper threshold, -1 below the
// lower one, cancelled when the stick moves back toward the centre. The
// countdown is shared, so the pad whose step finds it at 0 samples.
void NavigationStep(float stick, vell::be<int32_t>& countdown, vell::be<int32_t>& step,
                    vell::be<int32_t>& lastSample)
{
    // While the countdown runs, the step and the last sample keep their old values. Four pads
    // share it, so 44 calls drain in 11 frames.
    if (countdown != 0) {
        countdown = countdown - 1;
        return;
    }
    // Loaded before the outcome is known. A centred or returning stick sets it back to 0 below, so
    // it does not hold up the next pad.
    countdown = kNavigationRepeat;
    const float w = stick * img::NavigationScale();
    step = 0;
    if (w > img::NavigationUpper())
        step = 1;
    if (w < img::NavigationLower())
        step = -1;
    if (step == 0)
        countdown = 0;
    // The last sample is a whole number, which gives some slack: after 3.7 is stored as 3, a later
    // 3.2 still steps, while 2.9 counts as moving back and is cancelled.
    if ((step > 0 && w < float(int32_t(lastSample))) ||
        (step < 0 && w > float(int32_t(lastSample)))) {
        step = 0;
        countdown = 0;
    }
    // Stored even when the step was cancelled, so the next comparison is with the newest position
    // and not an older peak.
    lastSample = crt::trunc_sat(w);
}

// What a pad hands to its player slot.
struct MappedPad {
    uint32_t buttons;
    uint32_t pressed;
    float leftShoulder;
    float rightShoulder;
    float leftTrigger;
    float rightTrigger;
    float axes[4];
};

// Gives -1 without a context. The user number itself is not limited here, so callers must test for
// 0 to 3 before indexing.
int32_t ActivePlayer()
{
    const FrontEndContext* context = FrontEnd_Context();
    return context ? int32_t(context->activeUser) : -1;
}

// The failure value is above every control code, so it falls through the callers' comparisons and
// matches nothing. A negative code in the profile becomes a large unsigned number and ends the
// same way.
uint32_t ActionControl(uint32_t action)
{
    const FrontEndContext* context = FrontEnd_Context();
    if (!context || action > 2)
        return ~0u;
    return uint32_t(int32_t(context->profile.actionControl[action]));
}

} // namespace

void MapControllerInput(vell::GuestAddr pads)
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    if (pads == 0)
        state[gs::PadSmoothingReset] = 1;
    // Served before the context and the pad memory are checked, so a reset works without either.
    // When pads are given, the same call then eases from the rest values.
    if (state[gs::PadSmoothingReset] != 0)
        ResetInputBlock(state);
    if (pads == 0)
        return;
    // One span covers all four records, 688 bytes, so a single check is enough for every read in
    // the loop.
    auto padBytes = vell::Memory().span(pads, 4 * kPadStateSize);
    FrontEndContext* context = FrontEnd_Context();
    if (!padBytes.data() || !context)
        return;

    const float factor = state[gs::UnsmoothedInputFlag] != 0 ? float(img::UnitValue())
                                                             : float(img::PlaySmoothingFactor());
    const float triggerScale = img::TriggerScale();
    MappedPad mapped[4];
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t* pad = padBytes.data() + kPadStateSize * i;
        auto f32 = [pad](uint32_t offset) { return vell::LoadBE<float>(pad + offset); };
        MappedPad& m = mapped[i];
        m.buttons = vell::LoadBE<uint16_t>(pad + kPadButtonWord);
        m.pressed = vell::LoadBE<uint16_t>(pad + kPadPressedMask);
        m.leftShoulder = f32(kLeftShoulderValue);
        m.rightShoulder = f32(kRightShoulderValue);
        state[gs::AButtonValues][i] = f32(kAValue);
        state[gs::BButtonValues][i] = f32(kBValue);
        state[gs::SharedChannelFlag] = 0;

        PadSmoothing& r = SmoothingOf(state, i);
        for (uint32_t k = 0; k < 4; ++k)
            r.target[k] = f32(kPadAxes + 4 * k);
        for (uint32_t k = 0; k < 4; ++k) {
            const float smoothed = r.smoothed[k];
            // Moves a fixed share of the remaining distance: from 0 toward 1 with a factor of 0.25
            // the value is 0.25, then 0.4375. A factor of 1 lands on the target at once.
            r.smoothed[k] = std::fma(float(r.target[k]) - smoothed, factor, smoothed);
        }
        // The triggers are stored as integers, unlike the sticks and button values, so they need
        // an integer load before scaling.
        m.leftTrigger = float(vell::LoadBE<int32_t>(pad + kPadLeftTrigger)) * triggerScale;
        m.rightTrigger = float(vell::LoadBE<int32_t>(pad + kPadRightTrigger)) * triggerScale;
        // The bias is added to the output only. Adding it to the smoothed value would make it
        // build up from frame to frame.
        for (uint32_t k = 0; k < 4; ++k)
            m.axes[k] = r.smoothed[k] + r.bias[k];

        // Vertical then horizontal, from the raw left stick.
        NavigationStep(f32(kPadAxes + 4), context->words1772[4], context->stickVertical[i],
                       context->words1740[i]);
        // Words 0 to 3 of words1772 are the pads' horizontal samples, and word 4 is the vertical
        // countdown used above. The horizontal countdown is separate, so one direction does not
        // delay the other.
        NavigationStep(f32(kPadAxes + 0), context->word1792, context->stickHorizontal[i],
                       context->words1772[i]);
        state[gs::PadPlayerMap][i] = uint8_t(i);
    }

    for (uint32_t i = 0; i < 4; ++i) {
        // The first pass has just written the identity map, so pad i feeds player i; the mask
        // keeps the index inside the four slots.
        const uint32_t p = uint32_t(state[gs::PadPlayerMap][i]) & 3;
        const MappedPad& m = mapped[i];
        state[gs::LeftShoulderValues][p] = m.leftShoulder;
        state[gs::RightShoulderValues][p] = m.rightShoulder;
        state[gs::PlayerAxis0][p] = m.axes[0];
        state[gs::PlayerAxis1][p] = m.axes[1];
        // Pad 0's right-stick X comes negated from the poller; the others are
        // negated here, so axis 2 is the negated stick for every player.
        state[gs::PlayerAxis2][p] = i == 0 ? m.axes[2] : -m.axes[2];
        state[gs::PlayerAxis3][p] = m.axes[3];
        state[gs::LeftTriggers][p] = m.leftTrigger;
        state[gs::RightTriggers][p] = m.rightTrigger;
        state[gs::PlayerButtons][p] = m.buttons;
        state[gs::PlayerButtonsPressed][p] = m.pressed;
    }
}

namespace {

// The active player's axis `own`; with the profile's sticks swapped, the
// other stick's axis `other`, negated.
template <class Axis> float ActiveAxis(Axis own, Axis other)
{
    const int32_t p = ActivePlayer();
    vell::GuestBlock state = Game_State();
    if (p < 0 || p > 3 || !state)
        return img::RestValue();
    // Not tested for null here: a player number of 0 or more already proves that the context
    // exists.
    const FrontEndContext* context = FrontEnd_Context();
    if (context->profile.stickSwap != 0)
        return -state[other][uint32_t(p)];
    return state[own][uint32_t(p)];
}

} // namespace

float Input_GetActiveAxisA()
{
    return ActiveAxis(gs::PlayerAxis0, gs::PlayerAxis2);
}

float Input_GetActiveAxisB()
{
    return ActiveAxis(gs::PlayerAxis2, gs::PlayerAxis0);
}

uint32_t Input_GetActiveButtonEdges(uint32_t action)
{
    const int32_t p = ActivePlayer();
    vell::GuestBlock state = Game_State();
    // Leaving early keeps the saved mask, so a button that changes during this state and stays
    // changed is reported by the first call afterwards.
    if (p < 0 || p > 3 || !state || state[gs::WorldPaused] == 2)
        return 0;
    const double threshold = img::TriggerThreshold();
    // Keeps the four face buttons in bits 12 to 15, which leaves bits 0 and 1 free for the
    // triggers.
    uint32_t mask = state[gs::PlayerButtons][uint32_t(p)] & 0xF000;
    if (double(float(state[gs::LeftTriggers][uint32_t(p)])) > threshold)
        mask |= 1;
    if (double(float(state[gs::RightTriggers][uint32_t(p)])) > threshold)
        mask |= 2;
    services::ServicesGlobals& globals = services::Globals();
    // Releases count as well as presses: going from 0x1000 to 0x2000 gives 0x3000, an edge for
    // both A and B.
    const uint32_t edges = mask ^ globals.savedControlMask;
    globals.savedControlMask = mask;

    // Codes beyond the six controls report nothing.
    const uint32_t code = ActionControl(action);
    // Code 1 selects 0x1000 << 1 = 0x2000, the B bit.
    if (code <= kControlY)
        return edges & (0x1000u << code);
    if (code == kControlLeftTrigger)
        return edges & 1;
    if (code == kControlRightTrigger)
        return edges & 2;
    return 0;
}

// Reads the level and changes no state, so it can be called repeatedly in a frame. Triggers return
// their scaled value without the threshold that the edge query applies.
float Input_IsActionDown(uint32_t action)
{
    const int32_t p = ActivePlayer();
    vell::GuestBlock state = Game_State();
    if (p < 0 || p > 3 || !state)
        return img::RestValue();
    const uint32_t code = ActionControl(action);
    if (code <= kControlY)
        return (state[gs::PlayerButtons][uint32_t(p)] & (0x1000u << code)) != 0
                   ? float(img::ActionPressedValue())
                   : float(img::RestValue());
    if (code == kControlLeftTrigger)
        return state[gs::LeftTriggers][uint32_t(p)];
    if (code == kControlRightTrigger)
        return state[gs::RightTriggers][uint32_t(p)];
    return img::RestValue();
}

/*
 * Fills the 32 modulation lanes of an element with defaults and evaluates them against the
 * oscillators owned by the layer's first element. Evaluation walks the lanes in groups of four: a
 * source function gives a number, amplitude and offset scale it, another lane of the group may be
 * combined with it, and a clamp or wrap limits it. The limited value stays in SourceRaw, where the
 * group's other lanes read it, and is copied to SourceOutput. Some controller lanes also pass
 * their value on to the input channels.
 */
#include "game/display/sources.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_display.h"
#include "game/display/input_channels.h"
#include "game/display/layer_records.h"

namespace {

bool IsInputTap(int32_t kind)
{
    return kind >= 11 && kind <= 22;
}

// The fractional part of a phase sum, with the sum's sign.
float Fraction(float sum)
{
    float whole;
    return std::modf(sum, &whole);
}

void Limit(uint8_t flags, vell::be<float>& value)
{
    if ((flags >> 2) & 1)
        Source_Wrap(value);
    else
        Source_Clamp(value);
}

} // namespace

void Source_Clamp(vell::be<float>& value)
{
    float v = value;
    float low = img::SourceClampLow();
    float high = img::ImageOne();
    if (v < low)
        value = low;
    else if (v > high)
        value = high;
}

void Source_Wrap(vell::be<float>& value)
{
    float v = value;
    float low = img::SourceClampLow();
    float high = img::ImageOne();
    double period = img::SourceWrapPeriod();
    // An infinite or NaN value would keep the loops below from settling, and a period of zero or
    // less would not move it towards the range.
    if (!std::isfinite(v) || !(period > 0.0))
        return;
    // Whole periods one at a time, as the game adds them; a value many periods
    // out is first brought to within a period of the range by a remainder.
    constexpr double kMaxSteps = 64.0;
    // fmod keeps the sign of its dividend, hence the added period: with low 0 and period 1, -70.25
    // leaves -0.25 and becomes 0.75.
    if (std::fabs(double(v) - double(low)) > kMaxSteps * period) {
        double r = std::fmod(double(v) - double(low), period);
        v = float(double(low) + (r < 0.0 ? r + period : r));
    }
    // The loop also ends when rounding swallows the period and the float no longer changes.
    for (float next; v < low && (next = float(double(v) + period)) != v;)
        v = next;
    for (float next; v > high && (next = float(double(v) - period)) != v;)
        v = next;
    value = v;
}

void Element_InitSources(GuestAddr addr)
{
    Element* element = Element_At(addr);
    if (element == nullptr)
        return;
    float zero = img::ImageZero();
    for (uint32_t s = 0; s < uint32_t(kSourceLaneCount); ++s) {
        element->SourceOutput[s] = zero;
        element->SourcePhase[s] = zero;
        element->SourceAmplitude[s] = img::SourceDefaultAmplitudes[s];
        element->SourceOffset[s] = img::SourceDefaultOffsets[s];
        element->SourceKind[s] = img::SourceDefaultKinds[s];
        element->SourceOscillator[s] = img::SourceDefaultOscillators[s];
        // Bits 5-6 name the lane of the group to combine with; the cleared low bits mean multiply,
        // no negation and clamp.
        element->SourceFlags[s] = uint8_t(img::SourceDefaultCombine[s] << 5);
    }
}

void Element_EvaluateSources(GuestAddr addr, GuestAddr firstAddr)
{
    vell::GuestBlock state = Game_State();
    Element* element = Element_At(addr);
    if (element == nullptr || !state)
        return;
    int32_t player = element->Player;
    // Stored ahead of the clock and pause checks, so it is current even when no lane is evaluated.
    state[gs::SourcePlayer] = player;
    const Element* first = Element_At(firstAddr);
    if (first == nullptr || first->Private[0] == 0u)
        return;
    auto* oscillators = vell::Memory().as<Oscillator>(first->Private[0]);
    if (oscillators == nullptr ||
        !vell::Memory().span(first->Private[0], kOscillatorBufferSize).data())
        return;
    // While paused the lanes keep their last outputs.
    if (int32_t(state[gs::WorldPaused]) != 0)
        return;
    float zero = img::ImageZero();
    bool hasPlayer = player >= 0 && player < kNoPlayer;
    for (uint32_t g = 0; g < 8; ++g) {
        for (uint32_t j = 0; j < 4; ++j) {
            uint32_t s = 4 * g + j;
            int32_t kind = element->SourceKind[s];
            uint8_t flags = element->SourceFlags[s];
            uint32_t c = (flags >> 5) & 3u;
            bool mixed = false;
            if (IsInputTap(kind) && (j == 1 || j == 3) && hasPlayer) {
                int32_t before = element->SourceKind[s - 1];
                // The blend applies where the lane before is not itself of kind 10 to 22 and the
                // player's use entry for this input is set.
                if ((before < 10 || before > 22) &&
                    int32_t(state[gs::PlayerSourceUse][uint32_t(4 * player + ((kind + 1) & 3))]) !=
                        0) {
                    mixed = true;
                    c = j - 1;
                }
            }
            const Oscillator& osc = oscillators[element->SourceOscillator[s] & 3u];
            float phase = Fraction(float(
                std::fma(float(element->SourcePhase[s]), float(osc.PhaseStep), float(osc.Phase))));
            float x = kind <= 10 ? phase : zero;
            SourceFunction fn = Source_Function(kind);
            float f = fn != nullptr ? fn(x) : zero;
            if (flags & 2u)
                f = -f;
            vell::be<float>& raw = element->SourceRaw[s];
            raw = std::fma(float(element->SourceAmplitude[s]), f, float(element->SourceOffset[s]));
            if (c != j) {
                // A partner later in the group has not been evaluated yet this time, so its
                // SourceRaw is still the previous one.
                float partner = element->SourceRaw[4 * g + c];
                if (mixed) {
                    float mix = state[gs::PlayerMix][uint32_t(player)];
                    float v = raw;
                    // A mix of 0 keeps the lane's own value and 1 takes the partner's: 0.2 and 0.8
                    // at mix 0.5 give 0.5.
                    raw = std::fma(float(partner - v), mix, v);
                    Limit(flags, raw);
                    if (mix > img::SourceTriggerThreshold()) {
                        // Kinds 11 to 22 fold onto four inputs of three channels: kind 12 gives k
                        // = 1 and sets channels 4, 5 and 6.
                        uint32_t k = uint32_t((kind + 1) & 3);
                        float value = raw;
                        state[gs::SourceTriggerOutputs][4 * k + uint32_t(player)] = value;
                        for (uint32_t code = 3 * k + 1; code <= 3 * k + 3; ++code)
                            InputChannel_Set(state, int32_t(code), player, value);
                    }
                    element->SourceOutput[s] = float(raw);
                    continue;
                }
                double o = partner, r = float(raw);
                raw = float((flags & 1u) ? o + r : o * r);
            }
            Limit(flags, raw);
            element->SourceOutput[s] = float(raw);
        }
    }
}

/*
 * Computes the modulation values that a source kind selects through SourceFunctionTable. The plain
 * shapes work from the phase alone. The history sources turn the phase and layer tempo into a row
 * of a 512-row ring through HistoryRow, then load a big-endian float from it, while the waveform
 * source picks a sample with a similar delay. SourcePlayer and LayerTempo are read from the game
 * state at call time, so they must be set before a source is called.
 */
#include "game/services/value_sources.h"

#include <cmath>

#include "game/core/game_state.h"
#include "game/core/image_layout_core.h"
#include "game/services/band_levels.h"
#include "game/services/image_layout_services.h"
#include "platform/crt/crt.h"

namespace {

// The guest word GameState +0x154AD0: the address of the frame's 512 waveform
// samples (signed 16-bit), or 0.
constexpr uint32_t kWaveformPointerIndex = 2;
// Must stay a power of two, because Source_Waveform wraps its index with this number less one as a
// mask.
constexpr uint32_t kWaveformSamples = 512;

// The delay of the history taps in frames: trunc(m * (Dn / (LayerTempo * Dm))).
int32_t DelayTerm(const vell::GuestBlock& state, float multiplier)
{
    // The delay shrinks as the tempo grows. With a numerator of 60, a tempo of 2 and a tempo scale
    // of 3 the quotient is 10, and a multiplier of 1.5 gives 15 frames.
    const float tempo = state[gs::LayerTempo];
    const float quotient = img::DelayNumerator() / (tempo * img::DelayTempoScale());
    return crt::trunc_sat(multiplier * quotient);
}

// The history row a phase selects: (frame + trunc(f * Ph) - D) & 511.
uint32_t HistoryRow(const vell::GuestBlock& state, float phase)
{
    const uint32_t frame = uint32_t(int32_t(state[gs::FrameCounter]));
    const uint32_t offset = uint32_t(Source_ScaledIndex(phase, img::HistoryPhaseScale()));
    const uint32_t delay = uint32_t(DelayTerm(state, img::RestValue()));
    // Unsigned arithmetic lets the sum drop below zero and still land in the ring: frame 3, offset
    // 0 and delay 10 give -7, which the mask turns into row 505.
    return (frame + offset - delay) & 511;
}

// These wrappers bind the extra argument at compile time, so that functions with two or three
// parameters fit the one-argument SourceFunction pointer.
template <int32_t K> float InputChannelEntry(float phase)
{
    return Source_InputChannel(phase, K);
}
template <int32_t K> float InputChannelScaledEntry(float phase)
{
    return Source_InputChannelScaled(phase, K, 1);
}
template <int32_t N> float ValueTableEntry(float phase)
{
    return Source_ValueTable(phase, N);
}
template <int32_t N> float GameValueEntry(float phase)
{
    return Source_GameValue(phase, N);
}

} // namespace

// With a gain of 2 and a unit of 1, phases 0 to 1 map to -1 to 1, and 0.25 gives -0.5.
float Source_BipolarRamp(float phase)
{
    return std::fma(phase, float(img::RampGain()), -float(img::UnitValue()));
}

float Source_Triangle(float phase)
{
    const float fold = img::RampGain();
    float x = float(double(phase) * double(img::TriangleGain()));
    // The part above the fold is mirrored back down. With a fold of 2, a gain of 4 and a unit of
    // 1, phase 0.75 gives x = 3, folded to 1, and the result is 0.
    if (x > fold)
        x = fold - (x - fold);
    return x - img::UnitValue();
}

float Source_Square(float phase)
{
    // A phase exactly at the threshold already gets the unit value.
    return phase < img::SquareThreshold() ? img::SquareLowLevel() : img::UnitValue();
}

float Source_InverseRamp(float phase)
{
    return img::UnitValue() - phase;
}

float Source_Identity(float phase)
{
    return phase;
}

float Source_One(float)
{
    return img::UnitValue();
}

float Source_InputChannel(float phase, int32_t k)
{
    vell::GuestBlock state = Game_State();
    const uint32_t row = HistoryRow(state, phase);
    const int32_t player = state[gs::SourcePlayer];
    if (player == 0 && state[gs::UnsmoothedInputFlag] != 0)
        return img::RestValue();
    // Unbound players (4 and above, and any negative number) read nothing.
    if (uint32_t(player) > 3)
        return img::RestValue();
    // Each row holds groups of 16 bytes, one float per player, and k + 1 skips the first group.
    // For k = 3 and player 2 the float lies 64 + 8 = 72 bytes into the row.
    const uint32_t offset = gs::InputChannelHistory.offset + gs::kInputHistoryRowSize * row +
                            16 * uint32_t(k + 1) + 4 * uint32_t(player);
    return vell::LoadBE<float>(state.host() + offset);
}

float Source_InputChannelScaled(float phase, int32_t k, int32_t s)
{
    vell::GuestBlock state = Game_State();
    const float scale = s == 0 ? img::UnitValue() : img::TriangleGain();
    const uint32_t row = HistoryRow(state, phase);
    // The row is indexed by k alone; SourcePlayer plays no part here.
    const uint32_t offset =
        gs::PlayerValueHistory.offset + kValueHistoryRowSize * row + 4 * uint32_t(k);
    return float(double(vell::LoadBE<float>(state.host() + offset)) * double(scale));
}

float Source_Waveform(float phase)
{
    vell::GuestBlock state = Game_State();
    const uint32_t samples = state[gs::WaveformInfo][kWaveformPointerIndex];
    if (state[gs::WorldPaused] == 1 || samples == 0)
        return img::RestValue();
    auto data = vell::Memory().span(samples, 2 * kWaveformSamples);
    if (!data.data())
        return img::RestValue();
    const uint32_t offset = uint32_t(Source_ScaledIndex(phase, img::HistoryPhaseScale()));
    const uint32_t delay = uint32_t(DelayTerm(state, img::WaveformDelayScale()));
    // The frame number is left out, unlike in HistoryRow, since the buffer holds the current
    // frame's samples. A delay beyond the offset wraps: 100 - 130 becomes 482.
    const uint32_t index = (offset - delay) & (kWaveformSamples - 1);
    const int16_t sample = vell::LoadBE<int16_t>(data.data() + 2 * index);
    return float(double(float(sample)) * double(img::RandomScale()));
}

float Source_ValueTable(float phase, int32_t n)
{
    vell::GuestBlock state = Game_State();
    const uint32_t row = HistoryRow(state, phase);
    // Each table takes 0x800 bytes, 512 rows of 4. The mask keeps n within sixteen tables, so 17
    // reads table 1; n = 2 with row 5 reads at 0x1014.
    const vell::GuestAddr entry = img::SourceValueTables + 0x800 * (uint32_t(n) & 15) + 4 * row;
    return vell::LoadBE<float>(vell::Memory().translate(entry));
}

float Source_GameValue(float, int32_t n)
{
    const float value = Game_State()[gs::GameValues][uint32_t(n) & 7];
    return std::fma(value, float(img::RampGain()), -float(img::UnitValue()));
}

// The position in this list is the kind, so entries must not be reordered. Kinds 11 to 22 are
// input channels, 23 the waveform, 24 to 31 player values, 32 to 47 value tables and 48 to 55 game
// values. A list shorter than kSourceKindCount would still compile, with null pointers at its end.
const SourceFunction SourceFunctionTable[kSourceKindCount] = {
    Source_Sine,
    Source_AbsSine,
    Source_Cosine,
    Source_AbsCosine,
    Source_BipolarRamp,
    Source_Triangle,
    Source_Square,
    Source_Noise,
    Source_InverseRamp,
    Source_Identity,
    Source_One,
    // Channel codes 1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12.
    InputChannelEntry<0>,
    InputChannelEntry<3>,
    InputChannelEntry<6>,
    InputChannelEntry<9>,
    InputChannelEntry<1>,
    InputChannelEntry<4>,
    InputChannelEntry<7>,
    InputChannelEntry<10>,
    InputChannelEntry<2>,
    InputChannelEntry<5>,
    InputChannelEntry<8>,
    InputChannelEntry<11>,
    Source_Waveform,
    // The four track levels and the four normalised levels.
    InputChannelScaledEntry<0>,
    InputChannelScaledEntry<1>,
    InputChannelScaledEntry<2>,
    InputChannelScaledEntry<3>,
    InputChannelScaledEntry<12>,
    InputChannelScaledEntry<13>,
    InputChannelScaledEntry<14>,
    InputChannelScaledEntry<15>,
    ValueTableEntry<0>,
    ValueTableEntry<1>,
    ValueTableEntry<2>,
    ValueTableEntry<3>,
    ValueTableEntry<4>,
    ValueTableEntry<5>,
    ValueTableEntry<6>,
    ValueTableEntry<7>,
    ValueTableEntry<8>,
    ValueTableEntry<9>,
    ValueTableEntry<10>,
    ValueTableEntry<11>,
    ValueTableEntry<12>,
    ValueTableEntry<13>,
    ValueTableEntry<14>,
    ValueTableEntry<15>,
    GameValueEntry<0>,
    GameValueEntry<1>,
    GameValueEntry<2>,
    GameValueEntry<3>,
    GameValueEntry<4>,
    GameValueEntry<5>,
    GameValueEntry<6>,
    GameValueEntry<7>,
};

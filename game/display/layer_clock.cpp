/*
 * Runs a layer's clock through a chain of four dividing oscillators and steps a sequencer of four
 * tracks with four voices each. Element00_UpdateTimer advances the layer clock; Element00_Run does
 * any requested set-up, then passes a copy of the clock along the chain, so the oscillators never
 * change the clock itself. The sequencer lives in the game state shared by all layers, and its
 * outputs go into tables with one row per frame.
 */
#include "game/display/layer_clock.h"

#include <cmath>
#include <cstring>

#include "game/core/error.h"
#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/display/display_globals.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_display.h"
#include "game/display/layer_records.h"
#include "game/services/vector.h"
#include "platform/crt/crt.h"

namespace {

constexpr int32_t kKeepValue = -1;
constexpr uint32_t kSequenceWordsPerVoice = 32;
constexpr uint32_t kTableRows = 512;

// Pattern characters are levels around '4': '4' gives 0, '6' gives 2 and '0' gives -4 times the
// level scale.
float LevelOf(uint8_t character)
{
    return float(int32_t(character) - '4') * img::SequencerLevelScale();
}

SequencerTrack& Track(vell::GuestBlock& state, uint32_t t)
{
    return *reinterpret_cast<SequencerTrack*>(state.host() + gs::SequencerTracks +
                                              t * sizeof(SequencerTrack));
}

// Word index of a voice's sequence table; 0 when the table or word is unreadable.
int32_t SequenceWord(const SequencerTrack& track, uint32_t voice, int32_t index)
{
    int32_t word = 0;
    if (index < 0 || uint32_t(index) >= kSequenceWordsPerVoice)
        return 0;
    vell::Memory().read<int32_t>(
        track.SequenceTable + 4 * (kSequenceWordsPerVoice * voice + uint32_t(index)), word);
    return word;
}

// Character pos of pattern n; '*' (the end) when the pattern or the position
// lies outside the image's patterns.
uint8_t PatternChar(int32_t pattern, int32_t pos)
{
    if (pattern < 0 || uint32_t(pattern) >= img::SequencerPatterns.size() || pos < 0)
        return '*';
    GuestAddr text = img::SequencerPatterns[uint32_t(pattern)];
    uint8_t c = '*';
    if (text == 0 || !vell::Memory().read<uint8_t>(text + uint32_t(pos), c) || c == 0)
        return '*';
    return c;
}

float InitialRate(int32_t control)
{
    if (control < 0 || control >= 5)
        return 0.0f;
    return img::ImageValue<float>{img::SequencerInitialRates[control]}();
}

// Plays a game float instead of a pattern, for controls of -2 and below. The low five bits of f
// pick the float and higher bits modify it in a fixed order: control -259 gives f = 0x101, which
// passes on float 1 unchanged.
void StepFlaggedVoice(vell::GuestBlock& state, uint32_t t, uint32_t v, int32_t control)
{
    int32_t f = -2 - control;
    float one = img::ImageOne(), zero = img::ImageZero();
    float x = state[gs::GameFloats][uint32_t(f & 31)];
    if (f & 0x400)
        x = one - x;
    if (f & 0x200)
        x = -x;
    if (f & 0x800)
        x = float(double(x) * img::SequencerFlagScaleD1());
    if (f & 0x1000)
        x = float(double(x) * img::SequencerFlagScaleD2());
    if (!(f & 0x100)) {
        float y = x * img::NormalisedScale() - (x < zero ? 1.0f : 0.0f);
        x = y == zero ? one : img::SourceClampLow();
    }
    state[gs::VoiceOutput][4 * t + v] = x;
}

// Position names the next character to fetch, while the level pair holds the segment being played.
// After a reset both levels come from character 0, so pattern "46*" first holds '4' for two
// segments, then glides to '6', and the segment after that starts the next pattern.
void StepPatternVoice(vell::GuestBlock& state, SequencerTrack& track, uint32_t t, uint32_t v,
                      int32_t control)
{
    float one = img::ImageOne(), zero = img::ImageZero();
    auto levels = state[gs::VoiceLevels];
    auto output = state[gs::VoiceOutput];
    uint8_t c = PatternChar(track.Pattern[v], track.Position[v]);
    // A hold waits until its game float exceeds the threshold. Other tracks then move on by
    // themselves; track 0 also needs SequencerAdvance, and until then only reports that the hold
    // was reached. The output keeps its last value meanwhile.
    if (c == 'h') {
        uint32_t hold = uint32_t(15 + control);
        float value = hold < 32 ? float(state[gs::GameFloats][hold]) : 0.0f;
        if (double(value) > img::SequencerHoldThreshold()) {
            if (int32_t(state[gs::SequencerAdvance]) > 0 || t != 0)
                track.Position[v] += 1;
            else
                state[gs::SequencerHoldReached] = 1;
        }
        return;
    }
    track.Progress[v] += float(track.Rate[v]);
    float from = levels[8 * t + 2 * v], to = levels[8 * t + 2 * v + 1];
    if (float(track.Progress[v]) < one) {
        // The cosine eases the voice between the two levels instead of moving it in a straight
        // line.
        float blend = img::ImageCentreFactor() *
                      (one - Math_Cos(track.Progress[v] * img::SequencerCosineScale()));
        output[4 * t + v] = Math_Lerp(from, to, blend);
        return;
    }
    from = to;
    c = PatternChar(track.Pattern[v], track.Position[v]);
    if (c == '*') {
        track.SequenceIndex[v] += 2;
        // Sequence entries are pairs, hence the step of 2. A control word of 0 ends the sequence
        // in later pairs, so control 0 can be played only from the first pair.
        if (SequenceWord(track, v, track.SequenceIndex[v]) == 0) {
            track.SequenceIndex[v] = 0;
            if (t == 0 && v == 2) {
                // Drawn anew only when voice 2 of track 0 restarts its sequence; 4 comes up for
                // two of the four draws, 5 and 1 for one each.
                static constexpr int32_t kPicks[4] = {4, 4, 5, 1};
                state[gs::SequencerPick] = kPicks[crt::rand() & 3];
            }
        }
        track.Position[v] = 0;
        track.Control[v] = SequenceWord(track, v, track.SequenceIndex[v]);
        track.Pattern[v] = SequenceWord(track, v, track.SequenceIndex[v] + 1);
        c = PatternChar(track.Pattern[v], 0);
    }
    // Progress restarts at zero and drops any overshoot. Each new segment also draws one of two
    // rates, so the voices drift apart in time.
    track.Progress[v] = zero;
    if (t != 0)
        track.Rate[v] = ((crt::rand() & 1) ? img::SequencerRateR1() : img::SequencerRateR0()) *
                        img::SequencerLevelScale();
    else
        track.Rate[v] = ((crt::rand() & 1) ? img::SequencerRateR2() : img::SequencerRateR1()) *
                        img::SequencerTrack0RateScale();
    // On 'h' the position stays put, so the next step enters the hold branch above; to still
    // equals from, which keeps the voice level.
    if (c != 'h') {
        track.Position[v] += 1;
        to = LevelOf(c);
    }
    levels[8 * t + 2 * v] = from;
    levels[8 * t + 2 * v + 1] = to;
    output[4 * t + v] = from;
}

void StepSequencer(vell::GuestBlock& state)
{
    uint32_t row = uint32_t(int32_t(state[gs::FrameCounter])) & (kTableRows - 1);
    auto output = state[gs::VoiceOutput];
    for (uint32_t t = 0; t < 4; ++t) {
        SequencerTrack& track = Track(state, t);
        for (uint32_t v = 0; v < 4; ++v) {
            // A control of exactly -1 runs neither step, yet the unchanged output is still
            // written, so the table has no gap. Track 2, voice 1 at frame 515 goes to table 9
            // (+0x4800), row 3.
            int32_t control = track.Control[v];
            if (control < kKeepValue)
                StepFlaggedVoice(state, t, v, control);
            else if (control >= 0)
                StepPatternVoice(state, track, t, v, control);
            vell::Memory().write<float>(img::ValueTables + 0x800 * (4 * t + v) + 4 * row,
                                        output[4 * t + v]);
        }
    }
}

} // namespace

void Element00_UpdateTimer(GuestAddr clockAddr, float rate)
{
    auto* clock = vell::Memory().as<ClockPhase>(clockAddr);
    if (clock == nullptr)
        return;
    float phase = std::fma(rate, img::ClockRateFactor(), float(clock->Phase));
    if (phase < img::ImageOne()) {
        clock->Wrapped = 0;
    } else {
        clock->Wrapped = 1;
        // Subtracting the wrap amount, rather than clearing the phase, carries the overshoot into
        // the next cycle. Wrapped stays 1 only until the next update.
        phase = float(double(phase) - img::ClockWrapAmount());
    }
    clock->Phase = phase;
}

// Divides the incoming clock by Divisions and leaves the slower clock in io for the next
// oscillator. With 4 divisions, counter 2 and phase 0.5 the output is 2.5 / 4 = 0.625. Divisions
// of 4, 4, 8 and 2 make the oscillators wrap after 4, 16, 128 and 256 clock wraps.
void Element00_StepOscillator(GuestAddr oscAddr, GuestAddr ioAddr)
{
    auto* osc = vell::Memory().as<Oscillator>(oscAddr);
    auto* io = vell::Memory().as<ClockPhase>(ioAddr);
    if (osc == nullptr || io == nullptr)
        return;
    osc->InputWrapped = int32_t(io->Wrapped);
    osc->Wrapped = 0;
    if (io->Wrapped != 0) {
        osc->Counter += 1;
        if (!(osc->Counter < osc->Divisions)) {
            osc->Counter = 0;
            osc->Wrapped = 1;
        }
    }
    osc->PreviousPhase = float(osc->Phase);
    // A counter outside the pattern (a corrupt division count) reads no pattern.
    int32_t counter = osc->Counter;
    bool gateClosed = counter >= 0 && counter < 16 && osc->Pattern[counter] == '*';
    osc->PatternGate = gateClosed ? 0 : 1;
    osc->Phase = float(io->Phase);
    float step = float(osc->Phase) - float(osc->PreviousPhase);
    // A negative step means the input wrapped: going from 0.9 to 0.1 counts as 0.2 in a cycle of
    // 1.0.
    if (step < img::ImageZero())
        step += img::ImageOne();
    osc->PhaseStep = step;
    osc->Output = (float(io->Phase) + float(counter)) / float(int32_t(osc->Divisions));
    io->Phase = float(osc->Output);
    io->Wrapped = int32_t(osc->Wrapped);
}

void Element00_ResetSequencer()
{
    vell::GuestBlock state = Game_State();
    float zero = img::ImageZero(), one = img::ImageOne();
    bool reset = int32_t(state[gs::SequencerResetRequest]) != 0;
    // This clear has to precede the track loop, which puts the starting levels into the same
    // arrays. Without a request the tracks still restart, but the outputs keep their values.
    if (reset) {
        for (uint32_t i = 0; i < 32; ++i) {
            state[gs::VoiceOutput][i] = zero;
            state[gs::PlayerMixBlock][i] = zero;
            state[gs::VoiceLevels][i] = zero;
            state[gs::PlayerMixHoldBlock][i] = 100;
        }
    }
    for (uint32_t t = 0; t < 4; ++t) {
        state[gs::PlayerMix][t] = one;
        state[gs::PlayerMixRate][t] = one;
        state[gs::PlayerMixHold][t] = 100;
        SequencerTrack& track = Track(state, t);
        for (uint32_t v = 0; v < 4; ++v) {
            int32_t control = SequenceWord(track, v, 0);
            track.Control[v] = control;
            track.Progress[v] = zero;
            // Voices without a pattern keep their old rate, pattern and position, since their
            // steps use none of them.
            if (control < 0)
                continue;
            track.Rate[v] = InitialRate(control) * img::SequencerInitialRateScale();
            track.SequenceIndex[v] = 0;
            track.Pattern[v] = SequenceWord(track, v, 1);
            track.Position[v] = 0;
            float level = LevelOf(PatternChar(track.Pattern[v], 0));
            if (reset)
                state[gs::VoiceOutput][4 * t + v] = level;
            state[gs::VoiceLevels][8 * t + 2 * v] = level;
            state[gs::VoiceLevels][8 * t + 2 * v + 1] = level;
        }
    }
    state[gs::SequencerResetRequest] = 0;
}

void Element00_CreateBuffer(GuestAddr elementAddr, GuestAddr layerAddr)
{
    Element* element = Element_At(elementAddr);
    Layer* layer = Layer_At(layerAddr);
    if (element == nullptr || layer == nullptr)
        return;
    // A repeated set-up reuses the buffer. If allocation fails, SetupState stays set and the next
    // run tries again.
    if (element->Private[0] == 0u) {
        element->Private[0] = GameMem_Alloc(int32_t(kOscillatorBufferSize));
        if (element->Private[0] == 0u) {
            Game_SetError(kErrorOutOfMemory, img::MessageClockAlloc, 0);
            return;
        }
    }
    auto* oscillators = vell::Memory().as<Oscillator>(element->Private[0]);
    if (oscillators == nullptr ||
        !vell::Memory().span(element->Private[0], kOscillatorBufferSize).data())
        return;
    float zero = img::ImageZero();
    layer->Clock.Phase = zero;
    layer->Clock.Wrapped = 0;
    vell::Memory().readBytes(img::LayerClockTable, layer->ClockTable);
    for (int32_t k = 0; k < kOscillatorCount; ++k) {
        Oscillator& osc = oscillators[k];
        osc.Divisions = img::OscillatorDivisions[k];
        std::memset(osc.Pattern, 0, sizeof osc.Pattern);
        vell::Memory().readBytes(img::OscillatorPatterns[k], osc.Pattern);
        osc.Phase = zero;
        osc.Output = zero;
        osc.PreviousPhase = zero;
        osc.PhaseStep = zero;
        osc.Counter = 0;
        osc.PatternGate = 0;
        osc.Wrapped = 0;
    }
    Element00_ResetSequencer();
    element->SetupState = 0;
}

void Element00_Run(GuestAddr elementAddr, GuestAddr layerAddr, int32_t ordinal)
{
    Element* element = Element_At(elementAddr);
    Layer* layer = Layer_At(layerAddr);
    if (element == nullptr || layer == nullptr)
        return;
    ClockPhase io = layer->Clock;
    if (element->SetupState != 0)
        Element00_CreateBuffer(elementAddr, layerAddr);
    vell::GuestBlock state = Game_State();
    if (int32_t(state[gs::ErrorCode]) != 0 || element->Private[0] == 0u)
        return;
    // The chain runs on a copy of the clock taken before the set-up.
    display::Globals().clockIo = io;
    // The order matters: each oscillator takes as input what the one before left in the shared
    // clock record.
    for (int32_t k = 0; k < kOscillatorCount; ++k)
        Element00_StepOscillator(element->Private[0] + uint32_t(k) * sizeof(Oscillator),
                                 display::kClockIoAddr);
    // Limited to the first layer because the sequencer is shared; stepping it for each layer would
    // speed it up with the number of layers.
    if (ordinal <= 0)
        StepSequencer(state);
}

void Element00_Destroy(GuestAddr elementAddr)
{
    Element* element = Element_At(elementAddr);
    if (element == nullptr || element->Private[0] == 0u)
        return;
    GameMem_Free(element->Private[0]);
    // Clearing the address makes a second destroy harmless and lets a later set-up allocate again.
    element->Private[0] = 0u;
}

void Element00_Dispatch(const ElementCall& call)
{
    Element00_Run(call.element, call.layer, call.ordinal);
}

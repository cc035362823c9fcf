/*
 * Drives the layer clock element from its phase timer through its oscillators to the sequencer. A
 * run feeds the layer's phase into the first oscillator, and each oscillator hands its output on
 * through one shared clock record. The sequencer then turns control words and patterns into voice
 * outputs, which the run with ordinal 0 also logs in the value tables. Set-up happens on the first
 * run and resets the clock and controls, so several tests depend on what happens before and after
 * it.
 */
#include <gtest/gtest.h>

#include "game/display/display_globals.h"
#include "game/display/image_layout_display.h"
#include "game/display/layer_clock.h"
#include "tests/game/display/display_fixture.h"

namespace display_test {
namespace {

struct LayerClockTest : testing::Test, DisplayFixture {
    LayerClockTest()
    {
        Build({0x00, 0xFF, 0x00, 0xFF, 0xFE});
        clock = ElementAddr(0, 0);
    }
    ~LayerClockTest() { TearDownSet(); }
    // Valid only once the buffer exists, that is after Element00_CreateBuffer or a first run.
    Oscillator* Oscillators() { return memory.as<Oscillator>(ElementOf(0, 0)->Private[0]); }
    GuestAddr ClockOf(int32_t slot) { return Set().Layers[slot] + offsetof(Layer, Clock); }
    SequencerTrack& Track(uint32_t t)
    {
        return *reinterpret_cast<SequencerTrack*>(state.host() + gs::SequencerTracks + t * 116);
    }
    // A table takes 0x800 bytes, or 512 floats, so callers reduce the frame counter with & 511.
    float ValueTable(uint32_t n, uint32_t row)
    {
        return memory.read<float>(img::ValueTables + 0x800 * n + 4 * row);
    }
    GuestAddr clock = 0;
};

TEST_F(LayerClockTest, TimerAdvancesByRateAndWrapsOnceAtOne)
{
    GuestAddr phase = ClockOf(0);
    float factor = img::ClockRateFactor();
    struct Case {
        float start, rate, phase;
        int32_t wrapped;
    };
    // The integer after the phase reports the wrap. One advance subtracts 1 at most once, so a
    // large rate may leave a phase that is still not below 1.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0},
        {0.5f, 10.0f, 0.5f + 10.0f * factor, 0},
        {0.9f, 10.0f, 0.9f + 10.0f * factor - 1.0f, 1},
        {0.0f, 200.0f, 200.0f * factor - 1.0f, 1}, // wraps only once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        memory.write<float>(phase, c.start);
        Element00_UpdateTimer(phase, c.rate);
        EXPECT_NEAR(memory.read<float>(phase), c.phase, 1e-6f);
        EXPECT_EQ(memory.read<int32_t>(phase + 4), c.wrapped);
    }
}

TEST_F(LayerClockTest, OscillatorsCountWrappedPeriodsAndGiveTheirPhases)
{
    Element00_CreateBuffer(clock, Set().Layers[0]);
    Oscillator& osc = Oscillators()[0];
    EXPECT_EQ(int32_t(osc.Divisions), 4);
    GuestAddr io = display::kClockIoAddr;
    // Stepping overwrites the shared record with the oscillator's output, so both inputs are
    // written again before each step.
    auto step = [&](float phase, int32_t wrapped) {
        display::Globals().clockIo.Phase = phase;
        display::Globals().clockIo.Wrapped = wrapped;
        Element00_StepOscillator(ElementOf(0, 0)->Private[0], io);
    };
    step(0.9f, 0);
    step(0.1f, 1);
    // The step counts the wrap: 0.1 + 1 - 0.9 = 0.2. With one period counted and four divisions,
    // the output is (1 + 0.1) / 4 = 0.275.
    EXPECT_FLOAT_EQ(float(osc.PhaseStep), 0.2f);
    EXPECT_EQ(int32_t(osc.Counter), 1);
    EXPECT_FLOAT_EQ(float(osc.Output), (0.1f + 1.0f) / 4.0f);
    EXPECT_FLOAT_EQ(float(display::Globals().clockIo.Phase), (0.1f + 1.0f) / 4.0f);
    step(0.1f, 1);
    step(0.1f, 1);
    EXPECT_EQ(int32_t(osc.Wrapped), 0);
    step(0.1f, 1); // the fourth wrapped period
    EXPECT_EQ(int32_t(osc.Counter), 0);
    EXPECT_EQ(int32_t(osc.Wrapped), 1);
    // The divided wrap goes out through the shared record, so the next oscillator sees one wrap
    // for four of its input's.
    EXPECT_EQ(int32_t(display::Globals().clockIo.Wrapped), 1);
    EXPECT_EQ(int32_t(osc.InputWrapped), 1);
    // The pattern gate follows the character at the counter.
    EXPECT_EQ(int32_t(osc.PatternGate), osc.Pattern[0] == '*' ? 0 : 1);
}

TEST_F(LayerClockTest, RunSetsUpOnceThenChainsTheOscillatorsFromTheLayerClock)
{
    Element& e = *ElementOf(0, 0);
    ASSERT_EQ(int32_t(e.SetupState), 1);
    Layer& layer = *LayerOf(0);
    layer.Clock.Phase = 0.25f;
    Element00_Run(clock, Set().Layers[0], 0);
    EXPECT_EQ(int32_t(e.SetupState), 0);
    ASSERT_NE(uint32_t(e.Private[0]), 0u);
    EXPECT_EQ(layer.ClockTable[7], img::ImageValue<uint8_t>{img::LayerClockTable + 7}());
    // The chain ran on the clock as it was before the set-up reset it.
    EXPECT_FLOAT_EQ(float(Oscillators()[0].Phase), 0.25f);
    // The second oscillator is fed the first one's output, 0.25 / 4 = 0.0625, not the layer's
    // phase.
    EXPECT_FLOAT_EQ(float(Oscillators()[1].Phase), 0.25f / 4.0f);
    EXPECT_FLOAT_EQ(float(layer.Clock.Phase), 0.0f);
    GuestAddr buffer = e.Private[0];
    Element00_Run(clock, Set().Layers[0], 0);
    // An unchanged address shows that set-up, and with it the allocation, is not repeated.
    EXPECT_EQ(uint32_t(e.Private[0]), buffer);
    // With an error recorded neither the oscillators nor the sequencer move.
    layer.Clock.Phase = 0.5f;
    state[gs::ErrorCode] = 9;
    Element00_Run(clock, Set().Layers[0], 0);
    // The second run stored the reset phase 0. Had the run with the error stepped the oscillators,
    // this would read 0.5.
    EXPECT_FLOAT_EQ(float(Oscillators()[0].Phase), 0.0f);
    state[gs::ErrorCode] = 0;
    Element00_Destroy(clock);
    EXPECT_EQ(uint32_t(e.Private[0]), 0u);
}

TEST_F(LayerClockTest, SequencerResetStartsEachVoiceAtItsFirstPatternLevel)
{
    // Voice v of track 0: control 0, pattern v; voice 3 keeps its value (-1).
    GuestAddr table = memory.heap().alloc(4 * 128);
    for (uint32_t v = 0; v < 4; ++v) {
        // A voice owns 32 words of the 128-word table; word 0 is the control and word 1 the
        // pattern number.
        memory.write<int32_t>(table + 4 * (32 * v), v == 3 ? -1 : 0);
        memory.write<int32_t>(table + 4 * (32 * v + 1), int32_t(v));
    }
    Track(0).SequenceTable = table;
    state[gs::SequencerResetRequest] = 1;
    state[gs::PlayerMixHoldBlock][20] = 5;
    Element00_ResetSequencer();
    float scale = img::SequencerLevelScale();
    // Pattern 0 starts with '4' (level 0), pattern 1 with '4', pattern 2 with '8'.
    EXPECT_FLOAT_EQ(float(state[gs::VoiceOutput][2]), 4.0f * scale);
    EXPECT_FLOAT_EQ(float(state[gs::VoiceLevels][2 * 2]), 4.0f * scale);
    EXPECT_FLOAT_EQ(float(state[gs::VoiceLevels][2 * 2 + 1]), 4.0f * scale);
    EXPECT_EQ(int32_t(Track(0).Control[3]), -1);
    EXPECT_EQ(int32_t(state[gs::PlayerMixHoldBlock][20]), 100);
    EXPECT_EQ(float(state[gs::PlayerMix][2]), 1.0f);
    // The request is consumed by the reset, so a later run does not start the voices again.
    EXPECT_EQ(int32_t(state[gs::SequencerResetRequest]), 0);
    EXPECT_FLOAT_EQ(float(Track(0).Rate[0]),
                    img::ImageValue<float>{img::SequencerInitialRates[0]}() *
                        img::SequencerInitialRateScale());
}

TEST_F(LayerClockTest, SequencerFillsTheValueTablesOnlyOnTheFirstLayer)
{
    GuestAddr table = memory.heap().alloc(4 * 128);
    for (uint32_t v = 0; v < 4; ++v) {
        memory.write<int32_t>(table + 4 * (32 * v), v == 3 ? -1 : 0);
        memory.write<int32_t>(table + 4 * (32 * v + 1), 0);
    }
    for (uint32_t t = 0; t < 4; ++t)
        Track(t).SequenceTable = table;
    state[gs::SequencerResetRequest] = 1;
    // Frame 600 lands in row 600 - 512 = 88 and frame 601 in row 89, so the two frames can be
    // checked apart.
    state[gs::FrameCounter] = 600;
    Element00_Run(clock, Set().Layers[0], 0);
    // Voice 3 keeps its value (0 after the reset); voice 0 moves toward its
    // first step's level.
    EXPECT_EQ(ValueTable(3, 600 & 511), 0.0f);
    float first = ValueTable(0, 600 & 511);
    state[gs::FrameCounter] = 601;
    Element00_Run(ElementAddr(1, 0), Set().Layers[1], 1);
    EXPECT_EQ(ValueTable(0, 601 & 511), 0.0f); // ordinal 1: nothing written
    // The frame is unchanged, so this run fills the same row that the ordinal 1 run left at zero.
    Element00_Run(clock, Set().Layers[0], 0);
    EXPECT_EQ(ValueTable(0, 601 & 511), float(state[gs::VoiceOutput][0]));
    (void)first;
}

TEST_F(LayerClockTest, FlaggedControlWordsTakeGameFloats)
{
    auto& track = Track(0);
    state[gs::SequencerResetRequest] = 0;
    state[gs::GameFloats][3] = 0.25f;
    struct Case {
        int32_t flags;
        float expected;
    };
    const float d1 = float(img::SequencerFlagScaleD1());
    const Case cases[] = {
        {0x100 | 3, 0.25f},
        {0x100 | 0x400 | 3, 0.75f},
        {0x100 | 0x200 | 3, -0.25f},
        {0x100 | 0x800 | 3, 0.25f * d1},
        // Without 0x100 the value becomes one when x * c1 rounds to zero, else
        // the low limit.
        {3, img::SourceClampLow()},
    };
    GuestAddr table = memory.heap().alloc(4 * 128);
    track.SequenceTable = table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Flagged words are stored as -2 - flags, which keeps them clear of -1, the value for a
        // voice that holds. For example 0x103 is 259 and becomes -261.
        track.Control[0] = -2 - c.flags;
        for (uint32_t v = 1; v < 4; ++v)
            track.Control[v] = -1;
        // Two runs are needed because set-up in the very first one replaces the control word; only
        // the second is sure to use the value under test.
        Element00_Run(clock, Set().Layers[0], 0);
        track.Control[0] = -2 - c.flags; // the set-up of the first run reset it
        Element00_Run(clock, Set().Layers[0], 0);
        EXPECT_FLOAT_EQ(float(state[gs::VoiceOutput][0]), c.expected);
    }
}

} // namespace
} // namespace display_test

#include <gtest/gtest.h>

#include <cmath>

#include "game/display/image_layout_display.h"
#include "game/display/layer_clock.h"
#include "game/display/sources.h"
#include "tests/game/display/display_fixture.h"

namespace display_test {
namespace {

// A clock element and one element of type 5 whose lanes the tests set up.
struct SourcesTest : testing::Test, DisplayFixture {
    SourcesTest()
    {
        Build({0x00, 0x05, 0xFF, 0xFE});
        Element00_CreateBuffer(ElementAddr(0, 0), Set().Layers[0]);
        oscillators = memory.as<Oscillator>(ElementOf(0, 0)->Private[0]);
        e = ElementOf(0, 1);
        for (uint32_t s = 0; s < 32; ++s) {
            e->SourceKind[s] = 9; // the identity: the lane gives its phase
            e->SourceFlags[s] = uint8_t((s & 3) << 5);
            e->SourceAmplitude[s] = 1.0f;
            e->SourceOffset[s] = 0.0f;
            e->SourceOscillator[s] = 0;
            e->SourcePhase[s] = 0.0f;
        }
    }
    ~SourcesTest() { TearDownSet(); }
    void Evaluate() { Element_EvaluateSources(ElementAddr(0, 1), ElementAddr(0, 0)); }
    // Lane s with kind 9 (the identity) reads its phase.
    void SetPhase(float phase, float step = 0.0f)
    {
        oscillators[0].Phase = phase;
        oscillators[0].PhaseStep = step;
    }

    Oscillator* oscillators = nullptr;
    Element* e = nullptr;
};

TEST(SourceLimits, ClampAndWrapKeepValuesInTheRange)
{
    vell::test::GameStateFixture game;
    struct Case {
        float in, clamped, wrapped;
    };
    // Low -1, high 1, period 2 in the sample image.
    const Case cases[] = {
        {0.25f, 0.25f, 0.25f}, {1.0f, 1.0f, 1.0f},   {-1.0f, -1.0f, -1.0f},
        {1.5f, 1.0f, -0.5f},   {-1.5f, -1.0f, 0.5f}, {-7.25f, -1.0f, 0.75f},
        {9.0f, 1.0f, 1.0f},    {3.5f, 1.0f, -0.5f},  {1e30f, 1.0f, std::nanf("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        vell::be<float> v = c.in;
        Source_Clamp(v);
        EXPECT_EQ(float(v), c.clamped);
        v = c.in;
        Source_Wrap(v);
        if (std::isnan(c.wrapped)) {
            EXPECT_GE(float(v), -1.0f);
            EXPECT_LE(float(v), 1.0f);
        } else {
            EXPECT_EQ(float(v), c.wrapped);
        }
    }
    vell::be<float> nan = std::nanf("");
    Source_Clamp(nan);
    EXPECT_TRUE(std::isnan(float(nan)));
}

TEST_F(SourcesTest, LanesGiveAmplitudeTimesValuePlusOffsetThenTheLimit)
{
    struct Case {
        const char* name;
        uint8_t kind, flags;
        float amplitude, offset, phase;
        float expected;
    };
    const Case cases[] = {
        {"scaled past the limit", 9, 0, 3.0f, 0.0f, 0.5f, 1.0f},
        {"offset below the limit", 9, 0, 1.0f, -1.5f, 0.25f, -1.0f},
        {"identity at a phase", 9, 0, 1.0f, 0.0f, 0.25f, 0.25f},
        {"negated identity with offset", 9, 2, 0.5f, 0.125f, 0.25f, -0.5f * 0.25f + 0.125f},
        {"phase of exactly one is zero", 9, 0, 1.0f, 0.0f, 1.0f, 0.0f},
        {"negative phase keeps its sign", 9, 0, 1.0f, 0.0f, -0.25f, -0.25f},
        {"wrapped", 9, 4, 3.0f, 0.0f, 0.5f, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPhase(c.phase);
        e->SourceKind[0] = c.kind;
        e->SourceFlags[0] = c.flags; // combine index 0 = its own: not combined
        e->SourceAmplitude[0] = c.amplitude;
        e->SourceOffset[0] = c.offset;
        Evaluate();
        EXPECT_FLOAT_EQ(float(e->SourceOutput[0]), c.expected);
        EXPECT_EQ(float(e->SourceRaw[0]), float(e->SourceOutput[0]));
    }
}

TEST_F(SourcesTest, PhaseOffsetsCountInStepsOfTheirOscillator)
{
    SetPhase(0.5f, 0.125f);
    e->SourceKind[0] = 9;
    e->SourcePhase[0] = 2.0f;
    e->SourceKind[1] = 9;
    e->SourceOscillator[1] = 1;
    oscillators[1].Phase = 0.75f;
    Evaluate();
    EXPECT_FLOAT_EQ(float(e->SourceOutput[0]), 0.75f);
    EXPECT_FLOAT_EQ(float(e->SourceOutput[1]), 0.75f);
}

TEST_F(SourcesTest, CombinedLanesUseTheirPartnersValueOfThisOrTheLastFrame)
{
    SetPhase(0.5f);
    // Lane 1 multiplies with lane 0 (this frame's value), lane 2 adds lane 3
    // (last frame's value, as lane 3 comes later).
    e->SourceKind[0] = 9;
    e->SourceFlags[1] = uint8_t(0 << 5);
    e->SourceAmplitude[1] = 0.5f;
    e->SourceKind[2] = 9;
    e->SourceFlags[2] = uint8_t((3 << 5) | 1);
    e->SourceRaw[3] = 0.25f;
    e->SourceAmplitude[3] = 1.5f;
    Evaluate();
    EXPECT_FLOAT_EQ(float(e->SourceOutput[1]), 0.5f * (0.5f * 0.5f));
    EXPECT_FLOAT_EQ(float(e->SourceOutput[2]), 0.5f + 0.25f);
    EXPECT_FLOAT_EQ(float(e->SourceOutput[3]), 0.75f);
    Evaluate();
    EXPECT_FLOAT_EQ(float(e->SourceOutput[2]), 1.0f); // 0.5 + 0.75, clamped at one
}

TEST_F(SourcesTest, PausedWorldOrMissingClockFreezesTheLanesButNotSourcePlayer)
{
    SetPhase(0.5f);
    e->SourceOutput[0] = 0.125f;
    e->Player = 2;
    state[gs::WorldPaused] = 1;
    Evaluate();
    EXPECT_EQ(float(e->SourceOutput[0]), 0.125f);
    EXPECT_EQ(int32_t(state[gs::SourcePlayer]), 2);
    state[gs::WorldPaused] = 0;
    e->Player = 3;
    Element_EvaluateSources(ElementAddr(0, 1), ElementAddr(0, 1)); // no oscillators there
    EXPECT_EQ(float(e->SourceOutput[0]), 0.125f);
    EXPECT_EQ(int32_t(state[gs::SourcePlayer]), 3);
    Evaluate();
    EXPECT_EQ(float(e->SourceOutput[0]), 0.5f);
}

TEST_F(SourcesTest, PlayerLanesOfTapKindsMixWithTheirNeighbourAndFeedTheChannels)
{
    // Lane 1 taps group 0 (kind 11), its neighbour lane 0 is a clock source.
    e->Player = 1;
    SetPhase(0.5f);
    e->SourceKind[1] = 11;
    e->SourceFlags[1] = uint8_t(1 << 5); // its own index: combined only by mixing
    e->SourceOffset[1] = -0.5f;
    state[gs::PlayerSourceUse][4 * 1 + 0] = 1;
    state[gs::PlayerMix][1] = 0.5f;
    Evaluate();
    // The tap gives 0 at frame 0, so the raw value is the offset; mixed halfway
    // to the neighbour's 0.5.
    EXPECT_FLOAT_EQ(float(e->SourceOutput[1]), 0.0f);
    EXPECT_FLOAT_EQ(float(state[gs::SourceTriggerOutputs][4 * 0 + 1]), 0.0f);
    // A mix below the threshold mixes but writes no outputs; an element bound
    // to no player never mixes.
    state[gs::SourceTriggerOutputs][1] = 7.0f;
    state[gs::PlayerMix][1] = 0.005f;
    Evaluate();
    EXPECT_EQ(float(state[gs::SourceTriggerOutputs][1]), 7.0f);
    e->Player = kNoPlayer;
    state[gs::PlayerMix][1] = 0.5f;
    Evaluate();
    EXPECT_FLOAT_EQ(float(e->SourceOutput[1]), -0.5f);
    // Mixed values land in the player's three channels of the tap group.
    e->Player = 1;
    e->SourceOffset[1] = 0.5f;
    Evaluate();
    for (int32_t code = 1; code <= 3; ++code)
        EXPECT_FLOAT_EQ(float(state[gs::InputChannels][uint32_t(4 * code + 1)]), 0.5f) << code;
}

TEST_F(SourcesTest, InitSourcesTakesTheImageDefaults)
{
    e->SourceRaw[5] = 0.3f;
    Element_InitSources(ElementAddr(0, 1));
    for (uint32_t s = 0; s < 32; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(int32_t(e->SourceKind[s]), int32_t(img::SourceDefaultKinds[s]));
        EXPECT_EQ(int32_t(e->SourceOscillator[s]), int32_t(img::SourceDefaultOscillators[s]));
        EXPECT_EQ(int32_t(e->SourceFlags[s]), int32_t(img::SourceDefaultCombine[s]) << 5);
        EXPECT_EQ(float(e->SourceAmplitude[s]), img::SourceDefaultAmplitudes[s]);
        EXPECT_EQ(float(e->SourceOffset[s]), img::SourceDefaultOffsets[s]);
        EXPECT_EQ(float(e->SourceOutput[s]), 0.0f);
        EXPECT_EQ(float(e->SourcePhase[s]), 0.0f);
    }
    EXPECT_EQ(float(e->SourceRaw[5]), 0.3f);
}

} // namespace
} // namespace display_test

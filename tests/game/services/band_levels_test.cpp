// Band level tracking: the synthetic spectrum, the value history, the adaptive
// gain and the ringing of a peak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/core/game_state_fields.h"
#include "game/services/band_levels.h"
#include "game/services/image_layout_services.h"
#include "game/services/vector.h"
#include "tests/support/game_state_fixture.h"

namespace vell::test {
namespace {

constexpr uint32_t kTrack = 0; // follows band 9 over 16 frames

struct BandFixture : GameStateFixture {
    float History(uint32_t row, uint32_t entry) const
    {
        return memory.read<float>(block + gs::PlayerValueHistory.offset +
                                  row * kValueHistoryRowSize + 4 * entry);
    }
    float Gain(uint32_t i) const { return state[gs::BandTrackingRanges][i]; }
    // Makes the next call see a rising mean, so that the rise velocity pushes
    // the level up (and, with a large velocity, past the unit value).
    void Rise(float velocity)
    {
        state[gs::PreviousMeans][kTrack] = -100.0f;
        state[gs::RiseVelocities][kTrack] = velocity;
    }
    // Makes the next call see a steady mean, so that the level only moves by the
    // idle velocity.
    void Steady() { state[gs::PreviousMeans][kTrack] = 0.0f; }
};

TEST(BandLevels, SynthesisesTheSpectrumFromTheSineTableWithoutAnalysis)
{
    BandFixture game;
    auto sine = game.state[gs::SineTable];
    for (uint32_t i = 0; i < 16384; ++i)
        sine[i] = float(i) / 16384.0f;
    auto bands = game.state[gs::BandLevels];
    for (uint32_t k = 0; k < 24; ++k)
        bands[k] = -7.0f;
    game.state[gs::FrameCounter] = 0x10002; // only the low 16 bits count
    game.state[gs::NoAnalysis] = 1;
    BandLevels_Update();
    for (uint32_t k = 0; k < 20; ++k) {
        const float expected = (float(2 * (32 + k)) / 16384.0f + 1.0f) * 0.5f;
        EXPECT_EQ(bands[k], expected) << k;
    }
    for (uint32_t k = 20; k < 24; ++k)
        EXPECT_EQ(bands[k], -7.0f) << k;

    // With an analysis the bands are left as they are.
    game.state[gs::NoAnalysis] = 0;
    bands[3] = 0.25f;
    BandLevels_Update();
    EXPECT_EQ(bands[3], 0.25f);
}

TEST(BandLevels, HistoryRowHoldsThePreviousCallsResults)
{
    BandFixture game;
    BandLevels_Update(); // the first call resets the tracking
    EXPECT_EQ(game.state[gs::BandTrackingEnable], 0);

    game.state[gs::TrackingCounter] = 511;
    for (uint32_t i = 0; i < 4; ++i)
        game.state[gs::TrackLevels][i] = 0.1f * float(i + 1);
    game.state[gs::NormalisedLevels][2] = 0.75f;
    const float ringing = game.state[gs::RingingTimers][3];
    BandLevels_Update();
    EXPECT_EQ(game.state[gs::LastHistoryRow], 511u);
    EXPECT_EQ(game.History(511, 0), 0.1f);
    EXPECT_EQ(game.History(511, 3), 0.4f);
    EXPECT_EQ(game.History(511, 14), 0.75f);
    EXPECT_EQ(game.History(511, 19), ringing);
    EXPECT_EQ(game.History(511, 20), 0.0f); // entries 20..27 are never written

    // The counter runs on past 511 and the next row is row 0.
    const float level = game.state[gs::TrackLevels][0];
    BandLevels_Update();
    EXPECT_EQ(game.state[gs::TrackingCounter], 513u);
    EXPECT_EQ(game.state[gs::LastHistoryRow], 512u);
    EXPECT_EQ(game.History(0, 0), level);
}

TEST(BandLevels, ResetRequestClearsTheFollowersButNotTheGain)
{
    BandFixture game;
    BandLevels_Update();
    game.state[gs::BandTrackingRanges][1] = 1.5f; // above unit: silence does not raise it
    game.state[gs::RangeMaximum][2] = 0.4f;
    game.state[gs::TrackLevels][3] = 0.9f;
    game.state[gs::LevelRings][5] = 0.6f;
    game.memory.write<float>(game.block + gs::PlayerValueHistory.offset + 7 * kValueHistoryRowSize,
                             5.0f);
    game.state[gs::BandTrackingEnable] = 1;
    BandLevels_Update();
    EXPECT_EQ(game.state[gs::BandTrackingEnable], 0);
    EXPECT_EQ(game.Gain(1), 1.5f);
    EXPECT_EQ(game.History(7, 0), 0.0f);
    EXPECT_EQ(game.state[gs::LevelRings][5], 0.0f);
    // The reset values, moved by one frame of silence at most by the idle step.
    EXPECT_EQ(game.state[gs::TrackLevels][3], 0.0f);
    EXPECT_EQ(game.state[gs::RangeMinimum][2], 0.0f);
}

TEST(BandLevels, ClippedFramesLowerTheGainAtOnceWhenTheLevelFallsBack)
{
    const float step = 0.2f;       // sample gain step
    const float decrement = 0.05f; // sample gain decrement
    struct Case {
        float gain;
        int clippedFrames;
        float expected;
    };
    const Case cases[] = {
        {1.0f, 3, std::fma(-3.0f, decrement, 1.0f)},
        {1.0f, 1, std::fma(-1.0f, decrement, 1.0f)},
        {0.25f, 3, step}, // not below the gain step
    };
    for (const Case& c : cases) {
        BandFixture game;
        ASSERT_EQ(img::BandGainStep(), step);
        ASSERT_EQ(img::BandGainDecrement(), decrement);
        BandLevels_Update();
        game.state[gs::BandTrackingRanges][kTrack] = c.gain;
        for (int f = 0; f < c.clippedFrames; ++f) {
            game.Rise(2.0f);
            BandLevels_Update();
            EXPECT_EQ(game.state[gs::TrackLevels][kTrack], 1.0f);
            EXPECT_EQ(game.Gain(kTrack), c.gain) << "unchanged while clipped";
        }
        EXPECT_EQ(game.state[gs::BandTrackingCounters][kTrack], c.clippedFrames);
        game.Steady();
        BandLevels_Update();
        EXPECT_LT(game.state[gs::TrackLevels][kTrack], 1.0f);
        EXPECT_FLOAT_EQ(game.Gain(kTrack), c.expected) << c.gain << " " << c.clippedFrames;
        EXPECT_EQ(game.state[gs::BandTrackingCounters][kTrack], 0);
    }
}

TEST(BandLevels, LevelPinnedBelowRestRaisesTheGainUpToUnit)
{
    BandFixture game;
    BandLevels_Update();
    game.state[gs::BandTrackingRanges][kTrack] = 0.5f;
    const float expected[] = {0.7f, 0.9f, 1.1f, 1.1f};
    for (float gain : expected) {
        game.Steady(); // the idle velocity is negative: the level stays at rest
        BandLevels_Update();
        EXPECT_EQ(game.state[gs::TrackLevels][kTrack], 0.0f);
        EXPECT_FLOAT_EQ(game.Gain(kTrack), gain);
    }
}

TEST(BandLevels, PeakStartsTheRingingWhichCountsDown)
{
    BandFixture game;
    BandLevels_Update();
    game.state[gs::NormalisedLevels][kTrack] = 0.4f;
    game.Rise(2.0f);
    BandLevels_Update();
    EXPECT_EQ(game.state[gs::NormalisedLevels][kTrack], 1.0f);
    EXPECT_EQ(game.state[gs::RingingTimers][kTrack], 1.0f);
    EXPECT_EQ(game.state[gs::RingingValues][kTrack], 0.0f);
    EXPECT_EQ(game.state[gs::TrackDrops][kTrack], 0.0f - 1.0f); // trunc(0.4) - 1

    float timer = 1.0f;
    for (int f = 0; f < 3; ++f) {
        game.Steady();
        BandLevels_Update();
        timer -= img::BandRingingStep();
        const float n = game.state[gs::NormalisedLevels][kTrack];
        EXPECT_EQ(game.state[gs::RingingTimers][kTrack], timer);
        EXPECT_EQ(game.state[gs::RingingValues][kTrack],
                  (0.5f * n) * Math_Sin(timer * img::BandRingingFrequency()));
    }

    // Without a peak the timer takes the idle velocity and nothing rings.
    BandFixture quiet;
    BandLevels_Update();
    quiet.Steady();
    BandLevels_Update();
    EXPECT_EQ(quiet.state[gs::RingingTimers][kTrack], img::BandIdleVelocity());
    EXPECT_EQ(quiet.state[gs::RingingValues][kTrack], 0.0f);
}

TEST(BandLevels, ClosedRangeGivesTheRestLevelInsteadOfNaN)
{
    BandFixture game;
    BandLevels_Update();
    game.Steady();
    game.state[gs::TrackLevels][kTrack] = 0.505f; // idle velocity brings it to 0.5
    game.state[gs::RangeMinimum][kTrack] = 0.5f;
    game.state[gs::RangeMaximum][kTrack] = 0.5f;
    game.state[gs::RangeHolds][kTrack] = 5;
    BandLevels_Update();
    ASSERT_EQ(game.state[gs::RangeMaximum][kTrack], game.state[gs::RangeMinimum][kTrack]);
    EXPECT_EQ(game.state[gs::NormalisedLevels][kTrack], 0.0f);
    EXPECT_FALSE(std::isnan(float(game.state[gs::DerivedValues][0])));
}

TEST(BandLevels, OverallLevelAndDerivedValues)
{
    BandFixture game;
    BandLevels_Update();
    auto levels = game.state[gs::TrackLevels];
    auto normalised = game.state[gs::NormalisedLevels];
    const float overall = ((levels[1] + levels[0]) + levels[2]) + levels[3];
    const float scale = img::BandOverallScale();
    EXPECT_EQ(game.state[gs::OverallRing][0], scale * overall);
    float sum = 0.0f;
    for (uint32_t k = 0; k < 32; ++k)
        sum += game.state[gs::OverallRing][k];
    EXPECT_EQ(game.state[gs::OverallLevel], sum * img::BandSumScale());
    const float n0 = normalised[0], n2 = normalised[2], n3 = normalised[3];
    auto derived = game.state[gs::DerivedValues];
    EXPECT_EQ(derived[0],
              float(std::fma(double(std::max(n0, n2)), double(scale), double(img::BandOffsetA()))));
    EXPECT_EQ(derived[2], float(std::fma(double(n3), double(img::BandOutputScale()),
                                         double(img::BandOffsetB()))));
}

} // namespace
} // namespace vell::test

// The 56 modulation value sources: table order, lookups, shapes, history taps,
// the waveform, value tables and game values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/core/game_state_fields.h"
#include "game/core/image_layout_core.h"
#include "game/services/band_levels.h"
#include "game/services/image_layout_services.h"
#include "game/services/value_sources.h"
#include "tests/support/game_state_fixture.h"

namespace vell::test {
namespace {

// Each test gets tables whose entries encode their own index, so a returned value shows which
// entry a source read. The two histories are filled on request, by the tests that read them.
struct SourceFixture : GameStateFixture {
    SourceFixture()
    {
        // Every table entry tells where it was read from.
        auto sine = state[gs::SineTable];
        auto noise = state[gs::NoiseTable];
        for (uint32_t i = 0; i < 16384; ++i) {
            // Noise entries are the negated sine entries, so reading the wrong table changes the
            // sign everywhere but at index 0.
            sine[i] = float(i);
            noise[i] = -float(i);
        }
        state[gs::LayerTempo] = 1.0f;
    }
    float Source(uint32_t kind, float phase) const { return SourceFunctionTable[kind](phase); }
    // A phase whose product with the scale is `scaled` (plus a fraction that the
    // truncation drops).
    static float PhaseFor(float scaled, float scale) { return scaled / scale; }
    // Input channel code c of player p in history row r: 1000 r + 10 c + p.
    void FillChannelHistory()
    {
        // A row is 576 bytes, or 36 codes of 4 players x 4 bytes, but codes start at 1. Code 36 of
        // row r therefore lands at byte 576, in the unused code 0 slot of row r + 1, and the last
        // row's code 36 runs 16 bytes past the rows.
        for (uint32_t r = 0; r < gs::kInputHistoryRows; ++r)
            for (uint32_t c = 1; c <= 36; ++c)
                for (uint32_t p = 0; p < 4; ++p)
                    memory.write<float>(block + gs::InputChannelHistory.offset + 576 * r + 16 * c +
                                            4 * p,
                                        float(1000 * r + 10 * c + p));
    }
    // PlayerValueHistory entry k of row r: 100 r + k.
    void FillValueHistory()
    {
        // k stays below 100, so dividing an entry by 100 and flooring gives back its row; the zero
        // tempo test relies on this.
        for (uint32_t r = 0; r < kValueHistoryRows; ++r)
            for (uint32_t k = 0; k < 28; ++k)
                memory.write<float>(block + gs::PlayerValueHistory.offset +
                                        kValueHistoryRowSize * r + 4 * k,
                                    float(100 * r + k));
    }
};

TEST(ValueSources, PhaseZeroOfThePlainShapes)
{
    SourceFixture game;
    const float unit = img::UnitValue();
    struct Case {
        uint32_t kind;
        float expected;
    };
    // Entry 4096 is a quarter of the 16384-entry table, which is how kinds 2 and 3 get a cosine
    // from the sine table. The -0.0f for kind 7 compares equal to 0.0f.
    const Case cases[] = {
        {0, 0.0f},    // SineTable[0]
        {1, 0.0f},    // |SineTable[0]|
        {2, 4096.0f}, // SineTable[4096]
        {3, 4096.0f}, // |SineTable[4096]|
        {4, -unit},   // ramp
        {5, -unit},   // triangle
        {6, img::SquareLowLevel()},
        {7, -0.0f}, // NoiseTable[0]
        {8, unit},  // inverse ramp
        {9, 0.0f},  // identity
        {10, unit}, // one
    };
    for (const Case& c : cases)
        EXPECT_EQ(game.Source(c.kind, 0.0f), c.expected) << c.kind;
    EXPECT_EQ(game.Source(9, 0.375f), 0.375f);
    EXPECT_EQ(game.Source(10, 123.0f), unit);
    EXPECT_EQ(game.Source(8, 0.25f), unit - 0.25f);
    EXPECT_EQ(game.Source(4, 0.75f), 0.75f * img::RampGain() - unit);
}

TEST(ValueSources, TableLookupsWrapThroughTheMask)
{
    SourceFixture game;
    auto sine = game.state[gs::SineTable];
    // The other sine entries are zero or positive, so without a negative one the absolute value of
    // kinds 1 and 3 would go untested.
    sine[5] = -3.0f;
    const float ps = img::SinePhaseScale();
    const float pc = img::CosinePhaseScale();
    struct Case {
        uint32_t kind;
        float phase;
        float expected;
    };
    // Indices are truncated, then masked with 16383: -1 becomes 16383 and 16391 becomes 7. The
    // cosine kinds look up 4096 minus the truncated index, so 4091.5 gives entry 5 and 4097.5
    // gives -1, hence 16383. The half fractions keep rounding in the division from crossing a
    // whole number.
    const Case cases[] = {
        {0, SourceFixture::PhaseFor(-1.5f, ps), 16383.0f}, // trunc(-1.5) = -1
        {0, SourceFixture::PhaseFor(16384.5f + 7.0f, ps), 7.0f},
        {1, SourceFixture::PhaseFor(5.5f, ps), 3.0f},
        {2, SourceFixture::PhaseFor(4097.5f, pc), 16383.0f},
        {2, SourceFixture::PhaseFor(4091.5f, pc), -3.0f},
        {3, SourceFixture::PhaseFor(4091.5f, pc), 3.0f},
        {7, SourceFixture::PhaseFor(-2.5f, ps), -16382.0f},
        // A NaN or huge phase saturates and still reads inside the table.
        {0, std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {0, 1e30f, 16383.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game.Source(c.kind, c.phase), c.expected) << c.kind << " " << c.phase;
}

TEST(ValueSources, TriangleFoldsOnlyAboveItsPointAndSquareSwitchesAtItsThreshold)
{
    SourceFixture game;
    const float unit = img::UnitValue();
    const float fold = img::RampGain();
    const float gain = img::TriangleGain();
    const float atFold = fold / gain;
    EXPECT_EQ(game.Source(5, atFold), fold - unit);
    const float above = std::nextafter(atFold, 2.0f * atFold);
    const float x = above * gain;
    // The product with the gain could round back to the fold point, and the next check would then
    // not exercise the folded branch.
    ASSERT_GT(x, fold);
    // Past the fold, the excess is taken off again: with a fold of 2, x = 2.5 would give 1.5
    // before the unit is subtracted.
    EXPECT_EQ(game.Source(5, above), (fold - (x - fold)) - unit);

    const float q = img::SquareThreshold();
    EXPECT_EQ(game.Source(6, std::nextafter(q, 0.0f)), img::SquareLowLevel());
    EXPECT_EQ(game.Source(6, q), unit);
    // Comparisons with NaN are false, so the low level must be the branch taken on "below the
    // threshold" for NaN to end up at unit.
    EXPECT_EQ(game.Source(6, std::numeric_limits<float>::quiet_NaN()), unit);
}

TEST(ValueSources, ChannelTapsReadTheirCodeOfTheSourcePlayer)
{
    SourceFixture game;
    game.FillChannelHistory();
    game.state[gs::FrameCounter] = 5;
    game.state[gs::SourcePlayer] = 2;
    // Kinds 11 to 22 step through the codes in threes: 1, 4, 7, 10, then 2, 5, 8, 11, then 3, 6,
    // 9, 12. Kind 15 thus reads code 2, which is 5000 + 20 + 2 = 5022 here.
    const uint32_t codes[12] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12};
    for (uint32_t e = 0; e < 12; ++e)
        EXPECT_EQ(game.Source(11 + e, 0.0f), float(5000 + 10 * codes[e] + 2)) << 11 + e;

    // Row 511 from frame 0 and a phase one frame back.
    game.state[gs::FrameCounter] = 0;
    // The scaled phase truncates to -1, and frame 0 minus one row wraps to row 511.
    const float back = SourceFixture::PhaseFor(-1.5f, img::HistoryPhaseScale());
    EXPECT_EQ(game.Source(11, back), float(511000 + 10 + 2));
}

TEST(ValueSources, UnboundPlayersReadTheRestValueFromTheChannelTapsOnly)
{
    SourceFixture game;
    game.FillChannelHistory();
    game.FillValueHistory();
    game.state[gs::FrameCounter] = 3;
    const float rest = img::RestValue();
    const float t = img::TriangleGain();
    struct Case {
        int32_t player;
        int32_t frameStarted;
        bool bound;
    };
    // The flag unbinds player 0 but not player 3, and indices outside 0..3 are unbound even with
    // the flag clear.
    const Case cases[] = {{0, 0, true},  {0, 1, false},  {3, 1, true},
                          {4, 0, false}, {99, 0, false}, {-1, 0, false}};
    for (const Case& c : cases) {
        game.state[gs::SourcePlayer] = c.player;
        game.state[gs::UnsmoothedInputFlag] = c.frameStarted;
        const float expected = c.bound ? float(3000 + 10 + c.player) : rest;
        EXPECT_EQ(game.Source(11, 0.0f), expected) << c.player << " " << c.frameStarted;
        // The value-history taps do not consult the player.
        EXPECT_EQ(game.Source(24, 0.0f), float(300 + 0) * t);
        EXPECT_EQ(game.Source(31, 0.0f), float(300 + 15) * t);
    }
    // Kinds 24 to 27 read entries 0 to 3 and kinds 28 to 31 skip ahead to 12 to 15, so kind 28
    // yields 312 x gain.
    const uint32_t entries[8] = {0, 1, 2, 3, 12, 13, 14, 15};
    for (uint32_t e = 0; e < 8; ++e)
        EXPECT_EQ(game.Source(24 + e, 0.0f), float(300 + entries[e]) * t) << 24 + e;
    EXPECT_EQ(Source_InputChannelScaled(0.0f, 4, 0), float(304) * img::UnitValue());
}

TEST(ValueSources, ZeroTempoStillReadsInsideTheHistory)
{
    SourceFixture game;
    game.FillValueHistory();
    game.state[gs::LayerTempo] = 0.0f;
    for (float phase : {0.0f, 1.0f, -7.25f}) {
        const float v = game.Source(24, phase);
        EXPECT_FALSE(std::isnan(v));
        // Undoing the gain and the 100 r + k encoding recovers the row. Which row it is does not
        // matter, only that it lies in 0..511.
        const float row = std::floor(v / img::TriangleGain() / 100.0f);
        EXPECT_GE(row, 0.0f);
        EXPECT_LT(row, 512.0f);
    }
}

TEST(ValueSources, WaveformIgnoresTheFrameAndRestsWhenPausedOrMissing)
{
    SourceFixture game;
    const GuestAddr samples = game.memory.heap().alloc(1024);
    // Samples climb by 64 from -16384 to 16320, which fits int16_t and makes an off-by-one read
    // visible.
    for (uint32_t i = 0; i < 512; ++i)
        game.memory.write<int16_t>(samples + 2 * i, int16_t(int32_t(i) * 64 - 16384));
    game.state[gs::WaveformInfo][2] = samples;
    // A delay of one sample: Zw x Dn / (tempo x Dm) = 1.
    game.state[gs::LayerTempo] =
        img::WaveformDelayScale() * img::DelayNumerator() / img::DelayTempoScale();
    const float w = img::RandomScale();
    // 10.5 truncates to 10, and the delay of one sample makes it 9.
    const float phase = SourceFixture::PhaseFor(10.5f, img::HistoryPhaseScale());
    for (int32_t frame : {0, 1, 77}) {
        game.state[gs::FrameCounter] = frame;
        EXPECT_EQ(game.Source(23, phase), float(9 * 64 - 16384) * w) << frame;
    }
    // Phase 0 less the one-sample delay is -1, which wraps to the last sample, 511.
    EXPECT_EQ(game.Source(23, 0.0f), float(511 * 64 - 16384) * w);

    const float rest = img::RestValue();
    game.state[gs::WorldPaused] = 1;
    EXPECT_EQ(game.Source(23, phase), rest);
    game.state[gs::WorldPaused] = 2;
    EXPECT_NE(game.Source(23, phase), rest);
    // The pause word is still 2, which does not silence the source, so the rest value here comes
    // from the null address alone.
    game.state[gs::WaveformInfo][2] = 0;
    EXPECT_EQ(game.Source(23, phase), rest);
    game.state[gs::WaveformInfo][2] = 0x00100000; // not mapped
    EXPECT_EQ(game.Source(23, phase), rest);
}

TEST(ValueSources, ValueTablesAndGameValues)
{
    SourceFixture game;
    // Each table is 0x800 bytes, or 512 floats. With r below 1000, the value names both table and
    // row: kind 35 at frame 9 reads 3009.
    for (uint32_t n = 0; n < 16; ++n)
        for (uint32_t r = 0; r < 512; ++r)
            game.memory.write<float>(img::SourceValueTables + 0x800 * n + 4 * r,
                                     float(1000 * n + r));
    game.state[gs::FrameCounter] = 9;
    for (uint32_t n = 0; n < 16; ++n)
        EXPECT_EQ(game.Source(32 + n, 0.0f), float(1000 * n + 9)) << n;

    const float unit = img::UnitValue();
    const float gain = img::RampGain();
    for (uint32_t n = 0; n < 8; ++n) {
        game.state[gs::GameValues][n] = 0.125f * float(n);
        // Fused, with a single rounding, because the comparison is exact; a separate multiply and
        // subtract could differ in the last bit.
        const float expected = std::fma(0.125f * float(n), gain, -unit);
        // Differing phases must give the same result, since these kinds depend on the stored game
        // value alone.
        for (float phase : {0.0f, 0.5f, -3.0f})
            EXPECT_EQ(game.Source(48 + n, phase), expected) << n;
    }
}

} // namespace
} // namespace vell::test

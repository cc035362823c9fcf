// The eight styles of the procedural solid: vertex counts by their loop counts
// and flags, empty builds, reproducible models and style-specific edges.
#include <gtest/gtest.h>

#include <vector>

#include "game/render/batch_records.h"
#include "platform/crt/crt.h"
#include "tests/game/elements/playfield_fixture.h"

namespace playfield_test {
namespace {

struct StyleFixture : ElementsFixture {
    StyleFixture() { state[gs::RegisteredType14Element] = NewElement(14); }
    // Builds a model of the style into slot 6 (without drawing it) and returns
    // its vertex count.
    int32_t Build(int32_t style, int32_t rings, int32_t steps, int32_t flags,
                  void (*tweak)(Element&) = nullptr)
    {
        const GuestAddr e = NewElement(16);
        Element& s = At(e);
        s.IntValue[0] = rings;
        s.IntValue[1] = steps;
        s.IntValue[12] = style;
        s.IntValue[13] = flags;
        s.IntValue[14] = 6;
        for (int k = 0; k < 16; ++k)
            s.FloatValue[k] = 0.5f;
        for (int k = 8; k < 16; ++k)
            s.IntValue[k] =
                k == 12 ? style : (k == 13 ? flags : (k == 14 ? 6 : (k == 15 ? 0 : 255)));
        s.Visible = 0; // built, not drawn: no draw of an empty slot
        if (tweak)
            tweak(s);
        state[gs::RetainedCounts][5] = 0;
        Run(e);
        return RetainedCount(6);
    }
    std::vector<float> Positions(int32_t count)
    {
        std::vector<float> p;
        for (int32_t i = 0; i < count; ++i)
            for (float v : {float(Staged(i).x), float(Staged(i).y), float(Staged(i).z),
                            float(Staged(i).attribute1[0])})
                p.push_back(v);
        return p;
    }
};

TEST(SolidStyles, VertexCountsFollowLoopCountsAndFlags)
{
    StyleFixture game;
    struct Case {
        int32_t style, rings, steps, flags, vertices;
    };
    const Case cases[] = {
        {0, 2, 3, 0xF, 3 * 4 * 1 * 4 * 9}, // even steps: single pyramids
        {0, 2, 2, 0xF, 3 * 3 * 2 * 4 * 9}, // odd steps: bipyramids
        {0, 0, 0, 0x1, 1 * 1 * 2 * 1 * 9},
        {1, 0, 0, 0x8, 10 * 3},  // one group
        {1, 1, 0, 0xF, 20 * 12}, // four groups
        {2, 0, 0, 0x1, 4},
        {2, 2, 0, 0x180F, 3 * 24},
        {3, 0, 0, 0xF, 12},
        {3, 4, 9, 0xF, 60},
        {4, 0, 0, 0x8, 10 * 8},
        {4, 0, 0, 0x808, 10 * 16},
        {4, 1, 0, 0x807, 20 * 64},
        {5, 1, 2, 0xF, 24 * 2 * 3},
        {6, 2, 0, 0xF, 16 * 3},
        {7, 1, 2, 0xF, 24 * 2 * 3 + 6},
        {7, -1, 2, 0xF, 6}, // only the closing square
    };
    for (const Case& c : cases)
        EXPECT_EQ(game.Build(c.style, c.rings, c.steps, c.flags), c.vertices)
            << "style " << c.style << " rings " << c.rings << " steps " << c.steps;
}

TEST(SolidStyles, NegativeCountsOpenAndCloseAnEmptyBatchAndDrawOneValueOnly)
{
    StyleFixture game;
    for (int32_t style = 0; style < 7; ++style) {
        crt::srand(77);
        const int32_t kept = crt::rand();
        crt::srand(77);
        EXPECT_EQ(game.Build(style, -1, 0, 0xF), 0) << style;
        if (solid::StyleSeed(style) != 0u) {
            crt::srand(uint32_t(kept));
            const int32_t expected = crt::rand();
            crt::srand(77);
            game.Build(style, -1, 0, 0xF);
            EXPECT_EQ(crt::rand(), expected) << style;
        }
    }
    EXPECT_EQ(game.Build(5, 1, -1, 0xF), 0) << "no pieces in the rings";
}

TEST(SolidStyles, EverySeededBuildIsTheSameWhateverTheSequenceBefore)
{
    StyleFixture game;
    for (int32_t style : {0, 1, 4, 5, 6, 7}) {
        crt::srand(1);
        const int32_t n = game.Build(style, 1, 1, 0xF);
        ASSERT_GT(n, 0) << style;
        const std::vector<float> first = game.Positions(n);
        crt::srand(4242);
        game.Build(style, 1, 1, 0xF);
        EXPECT_EQ(game.Positions(n), first) << style;
    }
}

TEST(SolidStyles, StyleEdges)
{
    StyleFixture game;
    // Style 2 with alpha 0: every vertex transparent whatever the fade.
    game.Build(2, 1, 0, 0xF, [](Element& e) { e.IntValue[8] = 0; });
    EXPECT_EQ(uint32_t(game.Staged(0).colour) >> 24, 0u);
    // Style 0: a shade times a weight of 65,536 or more reaches the blue byte.
    game.Build(0, 0, 1, 0x8, [](Element& e) { e.IntValue[8] = 0x10000; });
    EXPECT_NE(uint32_t(game.Staged(0).colour) & 0xFFu, 0u);
    // Style 3: all darts coincide with factors 1 and height factor 1.
    game.Build(3, 1, 0, 0xF, [](Element& e) {
        e.FloatValue[8] = e.FloatValue[9] = e.FloatValue[10] = 1.0f;
        e.FloatValue[0] = 0.0f;
    });
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(float(game.Staged(i).x), float(game.Staged(i + 12).x)) << i;
    // Style 7's closing square: six vertices of angle2 x kSizeBias half size.
    game.Build(7, -1, 0, 0xF, [](Element& e) { e.FloatValue[2] = 0.5f; });
    const float half = 0.5f * 6.2831855f * 10.0f;
    EXPECT_NEAR(float(game.Staged(0).x), -half, 1e-3f);
    EXPECT_NEAR(float(game.Staged(0).y), half, 1e-3f);
    // Style 1 with no stretch: every point on the vertical line through the centre.
    game.Build(1, 0, 0, 0x8, [](Element& e) { e.FloatValue[14] = e.FloatValue[15] = 0.0f; });
    for (int i = 0; i < 30; ++i)
        EXPECT_FLOAT_EQ(float(game.Staged(i).x), 0.5f * 20.0f) << i;
}

} // namespace
} // namespace playfield_test

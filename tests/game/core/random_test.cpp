/*
 * Pins the random helpers to exact values by seeding the C runtime's generator first. The helpers
 * share that one generator, so the order and the number of draws decide each result. One test
 * changes the scale in guest memory to show that it is read from there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/core/image_layout_core.h"
#include "game/core/random.h"
#include "platform/crt/crt.h"
#include "tests/support/game_state_fixture.h"

namespace {

using vell::test::GameFixture;

// A seed whose first draw is the given 15-bit value: the state after one step
// must be value << 16, so seed = (state - 2531011) / 214013 modulo 2^32.
uint32_t SeedForFirstDraw(uint32_t value)
{
    // An odd number is its own inverse modulo 8, so the start has 3 correct bits. Each round
    // doubles them: 6, 12, 24, 48, enough for 32.
    uint32_t inverse = 214013; // Newton's iteration for the inverse of an odd number mod 2^32
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - 214013 * inverse;
    return ((value << 16) - 2531011u) * inverse;
}

TEST(Random, SequencesFromAKnownSeed)
{
    GameFixture game;
    // srand(1) draws 41, 18467, 6334, 26500, 19169 with W = 2^-15.
    crt::srand(1);
    EXPECT_EQ(Rand_Unit(), 41.0f / 32768.0f);
    EXPECT_EQ(Rand_Float(2.0f), 18467.0f / 16384.0f);
    EXPECT_EQ(Rand_Int(10), 1);    // 6334 / 32768 * 10 = 1.93
    // 65541 is 0x10005, and only its low 16 bits count.
    EXPECT_EQ(Rand_Int(65541), 4); // as Rand_Int(5): 26500 / 32768 * 5 = 4.04
    EXPECT_EQ(Rand_Int(0), 0);     // draws 19169 all the same
    // The sixth draw of seed 1, so the five calls above took exactly five.
    EXPECT_EQ(crt::rand(), 15724);
}

TEST(Random, TheHighestDraw)
{
    GameFixture game;
    struct Case {
        const char* name;
        float (*call)();
        float expected;
    };
    const Case cases[] = {
        {"Rand_Unit", [] { return Rand_Unit(); }, 0.999969482421875f},
        {"Rand_Float(2)", [] { return Rand_Float(2.0f); }, 1.99993896484375f},
        {"Rand_Int(10)", [] { return float(Rand_Int(10)); }, 9.0f},
        {"Rand_Int(65535)", [] { return float(Rand_Int(65535)); }, 65533.0f},
        {"Rand_Int(0x10003)", [] { return float(Rand_Int(0x10003)); }, 2.0f},
    };
    for (const Case& c : cases) {
        crt::srand(SeedForFirstDraw(0x7FFF));
        EXPECT_EQ(c.call(), c.expected) << c.name;
    }
    crt::srand(SeedForFirstDraw(0));
    EXPECT_EQ(Rand_Float(100.0f), 0.0f);
}

TEST(Random, EveryCallDrawsOnceWhateverItsArguments)
{
    GameFixture game;
    crt::srand(77);
    std::vector<float> first;
    first.push_back(Rand_Unit());
    first.push_back(float(Rand_Int(0)));
    first.push_back(Rand_Float(0.0f));
    first.push_back(Rand_Unit());
    crt::srand(77);
    // Three raw draws replace the first three helper calls, two of which had zero arguments.
    for (int i = 0; i < 3; ++i)
        crt::rand();
    EXPECT_EQ(Rand_Unit(), first[3]);
    crt::srand(77);
    EXPECT_EQ(Rand_Unit(), first[0]);
}

TEST(Random, ScaleIsReadFromTheImage)
{
    GameFixture game;
    game.memory.write<float>(img::RandomScale.addr, 1.0f / 16384.0f);
    crt::srand(1);
    EXPECT_EQ(Rand_Unit(), 41.0f / 16384.0f);
}

} // namespace

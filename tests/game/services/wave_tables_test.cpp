// Sine and noise tables, colour ramps and the colour lookup by number.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/core/game_state_fields.h"
#include "game/services/colour_ramps.h"
#include "game/services/image_layout_services.h"
#include "game/services/wave_tables.h"
#include "platform/crt/crt.h"
#include "tests/support/game_state_fixture.h"

namespace vell::test {
namespace {

// An entry is (draw & 0x7FFF) / 16384 - 1, so draws of 0 to 32767 land in [-1, 1); the first, 41,
// gives about -0.9975. Dividing by a power of two is exact, which allows EXPECT_EQ.
TEST(WaveTables, NoiseTakesTheNextDrawsOfTheGenerator)
{
    GameStateFixture game;
    // Seeding comes first because the build draws from the shared generator.
    crt::srand(1); // draws 41, 18467, 6334, ...
    WaveTables_Build();
    auto noise = game.state[gs::NoiseTable];
    // Sample data: W = 2^-15, Ns = 2, Nm = 1, U = 1.
    struct Case {
        uint32_t index;
        float value;
    };
    const Case cases[] = {{0, 41.0f / 16384.0f - 1.0f},
                          {1, 18467.0f / 16384.0f - 1.0f},
                          {2, 6334.0f / 16384.0f - 1.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(noise[c.index], c.value) << c.index;

    // The table used exactly 20,460 draws: the next one matches a fresh sequence's.
    crt::srand(1);
    float last = 0;
    // Replays the draws and keeps the last, which leaves the generator where a build taking one
    // draw per entry would leave it.
    for (uint32_t i = 0; i < gs::NoiseTable.size(); ++i)
        last = float(crt::rand() & 0x7FFF) / 16384.0f - 1.0f;
    int32_t expectedNext = crt::rand();
    EXPECT_EQ(noise[gs::NoiseTable.size() - 1], last);
    crt::srand(1);
    // A rebuild from the same seed must stop at the same place; one draw too many or too few
    // changes the next value.
    WaveTables_Build();
    EXPECT_EQ(crt::rand(), expectedNext);
    for (uint32_t i = 0; i < gs::NoiseTable.size(); i += 997) {
        EXPECT_GE(noise[i], -1.0f);
        EXPECT_LT(noise[i], 1.0f);
    }
}

TEST(WaveTables, SineRunsOnePeriodPer16384Entries)
{
    GameStateFixture game;
    WaveTables_Build();
    auto sine = game.state[gs::SineTable];
    EXPECT_EQ(sine[0], 0.0f); // the start angle is the rest value
    struct Case {
        uint32_t index;
        double angle;
    };
    const double step = 2.0 * std::numbers::pi / 16384.0;
    // A quarter period is 4096 entries. Index 20479 = 16384 + 4095 lies in the second period, one
    // entry short of its peak, so the table has to run on past a full turn. The tolerance of 2e-3
    // is about five steps of angle.
    const Case cases[] = {{1, step},
                          {2048, std::numbers::pi / 4},
                          {4096, std::numbers::pi / 2},
                          {8192, std::numbers::pi},
                          {12288, 1.5 * std::numbers::pi},
                          {16384, 2 * std::numbers::pi},
                          {20479, 20479 * step}};
    // The angle accumulates in single precision, so far entries drift a little
    // from the exact sine.
    for (const Case& c : cases)
        EXPECT_NEAR(sine[c.index], std::sin(c.angle), 2e-3) << c.index;
}

TEST(WaveTables, LookupWrapsByTheMask)
{
    GameStateFixture game;
    auto sine = game.state[gs::SineTable];
    // Entries that hold their own index reveal which one a lookup read. Masking with 16383 maps
    // 20000 to 3616 and -1 to 16383, where a signed remainder would give -1.
    for (uint32_t i = 0; i < gs::SineTable.size(); ++i)
        sine[i] = float(i);
    struct Case {
        int32_t i;
        float value;
    };
    const Case cases[] = {{0, 0.0f},      {16383, 16383.0f}, {16384, 0.0f},
                          {-1, 16383.0f}, {20000, 3616.0f},  {-16384, 0.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(SineTable_Lookup(c.i), c.value) << c.i;
}

TEST(ColourRamps, ChannelStepsAreFloorDivisionsByEight)
{
    struct Case {
        int32_t start, end;
        uint32_t first, middle, last; // entries 0, 4 and 7 of the ramp
    };
    // The step is (end - start) / 8 rounded down: -255 / 8 = -31.875 becomes -32, so entry 4 is
    // 255 - 128 = 0x7F and entry 7 is 255 - 224 = 0x1F. From 0x00 to 0xFF the ramp stops at 7 * 31
    // = 0xD9, short of its end colour. Truncation would turn the last case into a step of 0.
    const Case cases[] = {
        {0xFF, 0x00, 0xFF, 0x7F, 0x1F}, // step -32
        {0x00, 0xFF, 0x00, 0x7C, 0xD9}, // step 31
        {0x80, 0x20, 0x80, 0x50, 0x2C}, // step -12
        {0x40, 0x40, 0x40, 0x40, 0x40}, // constant
        {0x10, 0x0F, 0x10, 0x0C, 0x09}, // a difference of -1 steps by -1
    };
    for (const Case& c : cases) {
        GameStateFixture game;
        auto ramps = game.state[gs::ColourRamps];
        // Each channel in turn carries the case; the others stay at 0x01.
        for (int channel = 0; channel < 4; ++channel) {
            int32_t s[4] = {1, 1, 1, 1}, e[4] = {1, 1, 1, 1};
            s[channel] = c.start;
            e[channel] = c.end;
            ColourRamp_Build(s[0], s[1], s[2], s[3], e[0], e[1], e[2], e[3], 40);
            // Channel 0 is the top byte. The mask empties the tested byte, giving 0x01000101 for
            // channel 1, so a carry or borrow into a neighbour shows in the comparison.
            const int shift = 24 - 8 * channel;
            const uint32_t others = 0x01010101u & ~(0xFFu << shift);
            EXPECT_EQ(uint32_t(ramps[40]), others | (c.first << shift)) << channel;
            EXPECT_EQ(uint32_t(ramps[44]), others | (c.middle << shift)) << channel;
            EXPECT_EQ(uint32_t(ramps[47]), others | (c.last << shift)) << channel;
        }
    }
}

TEST(ColourRamps, StartupRampsOverwriteTheResetColours)
{
    GameStateFixture game;
    auto ramps = game.state[gs::ColourRamps];
    // Saved before the build, to show that nothing spills past entries 24 to 127 into the
    // neighbours.
    const uint32_t before23 = ramps[23], before128 = ramps[128];
    ColourRamp_BuildStartupRamps();
    struct Case {
        uint32_t entry, colour;
    };
    // Ramp n starts at entry 16 + 8n, so ramp 10 covers 96 to 103. Entry 31 is seven steps into
    // ramp 1: red and blue 255 - 7 * 32 = 0x1F, green 7 * 31 = 0xD9, alpha constant.
    const Case cases[] = {
        {24, 0xFF00FFFF},  {25, 0xDF1FDFFF},  {31, 0x1FD91FFF}, // ramp 1
        {32, 0xFF0000FF},  {39, 0x1F00D9FF},                    // ramp 2
        {96, 0x8000FFFF},  {103, 0x2C0057FF},                   // ramp 10
        {127, 0xD9FF1FFF},                                      // ramp 13
        {56, 0xFFFFFFFF},  {63, 0x1FFF1F1F},                    // ramp 5: alpha falls too
    };
    for (const Case& c : cases)
        EXPECT_EQ(uint32_t(ramps[c.entry]), c.colour) << c.entry;
    EXPECT_EQ(uint32_t(ramps[23]), before23);
    EXPECT_EQ(uint32_t(ramps[128]), before128);
}

TEST(ColourRamps, ARampThatDoesNotFitIsNotWritten)
{
    GameStateFixture game;
    auto ramps = game.state[gs::ColourRamps];
    auto inverse = game.state[gs::InverseColours];
    inverse[0] = 0x12345678u;
    inverse[1] = 0x9ABCDEF0u;
    const uint32_t before = ramps[255];
    // A ramp takes eight of the 256 entries, so a start of 249 would reach entry 256. A bad start
    // is refused as a whole: entry 255 keeps its value as well.
    for (int32_t first : {249, 255, -1, 1000}) {
        ColourRamp_Build(0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, first);
        EXPECT_EQ(uint32_t(ramps[255]), before) << first;
        EXPECT_EQ(uint32_t(inverse[0]), 0x12345678u) << first;
        EXPECT_EQ(uint32_t(inverse[1]), 0x9ABCDEF0u) << first;
    }
    ColourRamp_Build(0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 248); // the last ramp that fits
    EXPECT_EQ(uint32_t(ramps[255]), 0x1F1F1F1Fu);
    EXPECT_EQ(uint32_t(inverse[0]), 0x12345678u);
}

TEST(ColourLookup, WithoutBanksReadsTheInverseColours)
{
    GameStateFixture game;
    auto inverse = game.state[gs::InverseColours];
    // The values start at 0xC0000000, so a returned 0 cannot be one of these entries.
    for (uint32_t i = 0; i < 255; ++i)
        inverse[i] = 0xC0000000u + i;
    GuestAddr layer = game.memory.heap().alloc(936);
    game.memory.write<uint32_t>(layer + 0x13C, 0);
    struct Case {
        int32_t index;
        GuestAddr layer;
        uint32_t colour;
    };
    // The index is reduced to 8 bits: 300 - 256 = 44 = 0x2C, and -1 becomes 255, which yields 0. A
    // layer address of 0 is handled like a layer whose bank pointer is 0.
    const Case cases[] = {{44, layer, 0xC000002C},
                          {300, layer, 0xC000002C},
                          {255, layer, 0},
                          {-1, layer, 0},
                          {7, 0, 0xC0000007}};
    for (const Case& c : cases)
        EXPECT_EQ(ValueTable_Get(c.index, 3, c.layer), c.colour) << c.index;
}

TEST(ColourLookup, BanksWalkOneEntryPerFrame)
{
    GameStateFixture game;
    GuestAddr banks = game.memory.heap().alloc(8192);
    // Eight slots of 256 words fill the 8192 bytes, and each word names its own slot and entry.
    for (uint32_t slot = 0; slot < 8; ++slot)
        for (uint32_t e = 0; e < 256; ++e)
            game.memory.write<uint32_t>(banks + 1024 * slot + 4 * e, (slot << 16) | e);
    GuestAddr layer = game.memory.heap().alloc(936);
    game.memory.write<uint32_t>(layer + 0x13C, banks);
    struct Case {
        int32_t index, bank, frame;
        uint32_t slot, entry;
    };
    // The entry is (index + frame) modulo 256: 300 + 3 gives 47, and 1 + 255 wraps to 0. In these
    // cases an odd bank lies in slot (bank - 1) / 2 and an even one in slot 3 + bank / 2, so bank
    // 2 is slot 4; bank 0 reads as bank 8, slot 7.
    const Case cases[] = {
        {5, 1, 0, 0, 5},    {5, 2, 0, 4, 5},    {5, 3, 0, 1, 5},   {5, 8, 0, 7, 5},
        {5, 0, 0, 7, 5},    {5, 2, 1, 4, 6},    {5, 2, 256, 4, 5}, {1, 2, 255, 4, 0},
        {300, 7, 3, 3, 47}, {-2, 4, 0, 5, 254},
    };
    for (const Case& c : cases) {
        game.state[gs::FrameCounter] = c.frame;
        EXPECT_EQ(ValueTable_Get(c.index, c.bank, layer), (c.slot << 16) | c.entry)
            << "index " << c.index << " bank " << c.bank << " frame " << c.frame;
    }
}

} // namespace
} // namespace vell::test

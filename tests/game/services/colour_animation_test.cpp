// Per-frame colour animation: ramp rotation, trails, waves, colour cycles and
// the inverse blend.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "game/core/game_state_fields.h"
#include "game/services/colour_animation.h"
#include "game/services/image_layout_services.h"
#include "tests/support/game_state_fixture.h"

namespace vell::test {
namespace {

// Builds colour records in the guest heap and hands back their addresses, since the functions
// under test take guest addresses rather than pointers. The tests then run a frame or a single
// step and read the colour tables back out of the game state.
struct ColourFixture : GameStateFixture {
    // A cycle record in the heap whose colours are 1, 2, 3, ... (colour i = i + 1).
    GuestAddr Cycle(int32_t count, int32_t reload, int32_t step, int32_t index = 0,
                    int32_t countdown = 1)
    {
        // The record lives in guest memory, so the address can go to the step functions while a
        // test keeps a host pointer to the same fields and sees them change.
        const GuestAddr at = memory.heap().alloc(sizeof(ColourCycle));
        auto* c = memory.as<ColourCycle>(at);
        // All 32 colours are filled whatever the count, so a copy that runs past the count shows
        // up as a wrong number instead of a zero.
        for (uint32_t i = 0; i < 32; ++i)
            c->colours[i] = i + 1;
        c->index = index;
        c->countdown = countdown;
        c->reload = reload;
        c->step = step;
        c->count = count;
        return at;
    }
    GuestAddr Wave(std::initializer_list<float> speed, std::initializer_list<int32_t> start,
                   std::initializer_list<int32_t> end)
    {
        const GuestAddr at = memory.heap().alloc(sizeof(ColourWave));
        auto* w = memory.as<ColourWave>(at);
        // Each list must supply four values, one per channel, because the loop indexes from
        // begin() and does not look at the size.
        for (uint32_t k = 0; k < 4; ++k) {
            w->speed[k] = speed.begin()[k];
            w->start[k] = start.begin()[k];
            w->end[k] = end.begin()[k];
        }
        return at;
    }
    std::vector<uint32_t> Ramps(uint32_t first, uint32_t count) const
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(state[gs::ColourRamps][first + i]);
        return out;
    }
};

TEST(ColourAnimation, InverseBlendMovesEachChannelTowardItsInverse)
{
    struct Case {
        float f;
        uint32_t colour;
        uint32_t expected;
    };
    // Colours hold alpha in the low byte. The change of a channel is cut toward zero before it is
    // added: at 0.5, channel 0xFF moves by -127 to 128 and channel 0x10 by 111 to 127. At 0.25,
    // channel 0 moves by 63, which is 0x3F.
    const Case cases[] = {
        {0.0f, 0x12345678, 0x12345678},
        {1.0f, 0x12345678, 0xEDCBA978}, // 255 - channel, alpha kept
        {1.0f, 0xFF0080C0, 0x00FF7FC0},
        {0.5f, 0x00FF1080, 0x7F807F80}, // every channel 127 or 128
        {0.25f, 0x00000000, 0x3F3F3F00},
    };
    for (const Case& c : cases) {
        ColourFixture game;
        game.state[gs::PlayerColourScales][0] = c.f;
        auto ramps = game.state[gs::ColourRamps];
        ramps[150] = c.colour; // a trail entry: shifted down to 149 this frame
        // A marker in the last entry: the inverse pass has to reach entry 254 but leave 255 as it
        // was.
        game.state[gs::InverseColours][255] = 0xABCDEF01;
        Colour_AnimateFrame();
        EXPECT_EQ(uint32_t(game.state[gs::InverseColours][149]), c.expected) << c.f;
        // Entry 0 comes from the ramp cycle, 30 and 100 from the rotating groups and 254 from the
        // waves. The ramps are read after the frame because the inverse is taken from the colours
        // already moved.
        for (uint32_t n : {0u, 30u, 100u, 254u}) {
            const uint32_t source = ramps[n];
            const uint32_t inverse = game.state[gs::InverseColours][n];
            EXPECT_EQ(inverse & 0xFF, source & 0xFF) << n;
            if (c.f == 0.0f) {
                EXPECT_EQ(inverse, source) << n;
            }
        }
        EXPECT_EQ(uint32_t(game.state[gs::InverseColours][255]), 0xABCDEF01u);
    }
}

TEST(ColourAnimation, GroupsRotateByOnePlaceAndReturnAfterEightFrames)
{
    ColourFixture game;
    auto ramps = game.state[gs::ColourRamps];
    // Each entry carries its own index, so a misplaced colour tells where it came from.
    for (uint32_t i = 24; i < 144; ++i)
        ramps[i] = 0x1000 + i;
    const std::vector<uint32_t> start = game.Ramps(24, 120);
    Colour_AnimateFrame();
    // Fifteen groups of eight cover entries 24 to 143. Within the first, entry 24 takes the value
    // of 25, and entry 31 takes the old value of 24, 0x1018.
    for (uint32_t g = 0; g < 15; ++g) {
        const uint32_t base = 24 + 8 * g;
        for (uint32_t j = 0; j < 7; ++j)
            EXPECT_EQ(uint32_t(ramps[base + j]), 0x1000 + base + j + 1);
        EXPECT_EQ(uint32_t(ramps[base + 7]), 0x1000 + base);
    }
    // Counting starts at 1 because one frame has already run; seven more complete the turn of
    // eight.
    for (int f = 1; f < 8; ++f)
        Colour_AnimateFrame();
    EXPECT_EQ(game.Ramps(24, 120), start);
}

TEST(ColourAnimation, TrailsShiftAndTakeTheWaveOfTheirListRecord)
{
    ColourFixture game;
    auto ramps = game.state[gs::ColourRamps];
    for (uint32_t i = 144; i < 240; ++i)
        ramps[i] = i;
    // The waves depend on this clock. It stays put after the frame, so evaluating a record again
    // below gives the colour the frame stored.
    game.state[gs::FrameSeconds] = 2.5f;
    Colour_AnimateFrame();
    for (uint32_t k = 0; k < 6; ++k) {
        const uint32_t base = 144 + 16 * k;
        for (uint32_t j = 0; j < 15; ++j)
            EXPECT_EQ(uint32_t(ramps[base + j]), base + j + 1);
        EXPECT_EQ(uint32_t(ramps[base + 15]), ColourWave_Evaluate(img::ColourWaveList[k])) << k;
    }
    // Entries 240 to 254 take the waves of the first fifteen list records directly, so the first
    // six records feed both a trail and one of these entries.
    for (uint32_t j = 0; j < 15; ++j)
        EXPECT_EQ(uint32_t(ramps[240 + j]), ColourWave_Evaluate(img::ColourWaveList[j])) << j;
}

TEST(ColourAnimation, WaveSwingsFromStartTowardEnd)
{
    ColourFixture game;
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    // Speeds 0 (sine 0: halfway), quarter period (sine 1: the whole way) and
    // three quarters (sine -1: at the start).
    const GuestAddr wave =
        game.Wave({0.0f, 1.0f, 3.0f, 0.0f}, {0, 16, 200, 0x1FF}, {100, 255, 40, 0x1FF});
    game.state[gs::FrameSeconds] = quarter;
    const uint32_t colour = ColourWave_Evaluate(wave);
    EXPECT_EQ(colour >> 24, 50u);
    // Half the range is cut to a whole number before the sine scales it: 239 >> 1 is 119, so the
    // full swing ends at 16 + 238 = 254, one short of the end value 255.
    EXPECT_EQ((colour >> 16) & 0xFF, 16u + 2u * ((255 - 16) >> 1));
    EXPECT_EQ((colour >> 8) & 0xFF, 200u);
    EXPECT_EQ(colour & 0xFF, 0xFFu); // only the low byte of a channel counts
    EXPECT_EQ(ColourWave_Evaluate(0x00100000), 0u);
}

TEST(ColourAnimation, CyclesStepByTheirReloadAndWrap)
{
    ColourFixture game;
    struct Case {
        int32_t reload;
        int32_t step;
        int32_t count;
        std::vector<int32_t> indices; // index after each of five calls
    };
    // The countdown starts at 1, so the first call steps at once and the reload sets the wait
    // after that: 3 steps on calls 1 and 4, and 0 behaves like 1. A step below zero wraps to the
    // last colour, but one past the count goes to 0 and not to the remainder: 0 + 7 with count 4
    // gives 0, not 3.
    const Case cases[] = {
        {3, 1, 5, {1, 1, 1, 2, 2}},  {1, 1, 3, {1, 2, 0, 1, 2}}, {0, 1, 3, {1, 2, 0, 1, 2}},
        {1, -1, 4, {3, 2, 1, 0, 3}}, {2, 7, 4, {0, 0, 0, 0, 0}}, // beyond the count: back to 0
    };
    for (const Case& c : cases) {
        const GuestAddr cycle = game.Cycle(c.count, c.reload, c.step);
        auto* record = game.memory.as<ColourCycle>(cycle);
        for (size_t call = 0; call < c.indices.size(); ++call) {
            // The return value is the entry after the copied colours, which lets a caller place
            // the next cycle right behind this one.
            EXPECT_EQ(ColourCycle_Step(10, cycle), 10 + c.count);
            EXPECT_EQ(int32_t(record->index), c.indices[call]) << c.reload << " call " << call;
            // The copy starts at the index and wraps through the count.
            for (int32_t j = 0; j < c.count; ++j)
                EXPECT_EQ(uint32_t(game.state[gs::CycleColours][uint32_t(10 + j)]),
                          uint32_t((c.indices[call] + j) % c.count + 1));
        }
    }
}

TEST(ColourAnimation, CycleOfNothingWritesNothingAndOversizedCyclesStayInTheirTables)
{
    ColourFixture game;
    auto cycles = game.state[gs::CycleColours];
    cycles[4] = 0xDEAD;
    EXPECT_EQ(ColourCycle_Step(4, game.Cycle(0, 1, 1)), 4);
    EXPECT_EQ(uint32_t(cycles[4]), 0xDEADu);

    // 40 colours from entry 120: the record has 32, the table ends at 127.
    game.state[gs::ShapeSlotReady][0] = -1;
    // The result still counts all 40 colours, although only entries 120 to 127 can be stored.
    EXPECT_EQ(ColourCycle_Step(120, game.Cycle(40, 5, 1)), 160);
    EXPECT_EQ(uint32_t(cycles[127]), 9u);             // colours from index 1 on
    EXPECT_EQ(game.state[gs::ShapeSlotReady][0], -1); // the field after the table

    auto inverse = game.state[gs::InverseColours];
    inverse[0] = 0x5555;
    // Only entries 250 to 255 fit. The index has stepped to 1, so entry 255 holds the colour at
    // index 6, which is 7.
    EXPECT_EQ(ColourCycle_StepIntoRamps(250, game.Cycle(8, 5, 1)), 258);
    EXPECT_EQ(uint32_t(game.state[gs::ColourRamps][255]), 7u);
    EXPECT_EQ(uint32_t(inverse[0]), 0x5555u);
}

TEST(ColourAnimation, UpperCyclesFollowOneAnotherAndThePausedWorldFreezesAll)
{
    ColourFixture game;
    Colour_AnimateFrame();
    // The cycles' colours follow one another from CycleColours 0.
    int32_t entry = 0;
    for (uint32_t k = 0; k < 6; ++k) {
        // The first five records lie 148 bytes apart; the sixth has an address of its own.
        const GuestAddr at = k < 5 ? img::UpperColourCycles + 148 * k : img::LastUpperColourCycle;
        const auto* cycle = game.memory.as<ColourCycle>(at);
        EXPECT_EQ(uint32_t(game.state[gs::CycleColours][uint32_t(entry)]),
                  uint32_t(cycle->colours[uint32_t(int32_t(cycle->index))]))
            << k;
        // Advancing by the count mirrors the value a cycle step returns, so a gap or overlap
        // between cycles would break the next comparison.
        entry += cycle->count;
    }
    EXPECT_LE(entry, 128);
    const auto* rampCycle = game.memory.as<ColourCycle>(img::RampColourCycle);
    EXPECT_EQ(uint32_t(game.state[gs::ColourRamps][0]),
              uint32_t(rampCycle->colours[uint32_t(int32_t(rampCycle->index))]));

    game.state[gs::WorldPaused] = 1;
    const std::vector<uint32_t> before = game.Ramps(0, 256);
    const uint32_t inverse = game.state[gs::InverseColours][10];
    // Moving the clock would change the wave colours if the paused frame still evaluated them, so
    // unchanged ramps show that it does not.
    game.state[gs::FrameSeconds] = 99.0f;
    for (int f = 0; f < 3; ++f)
        Colour_AnimateFrame();
    EXPECT_EQ(game.Ramps(0, 256), before);
    EXPECT_EQ(uint32_t(game.state[gs::InverseColours][10]), inverse);
}

} // namespace
} // namespace vell::test

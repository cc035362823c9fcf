// Rumble: patterns played one tick per frame on the active player's controller,
// dropped while another plays, parked while a stop is pending.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/core/front_end_context.h"
#include "game/services/image_layout_services.h"
#include "game/services/rumble.h"
#include "game/services/services_globals.h"
#include "runtime/input/input_system.h"
#include "runtime/input/simulated_pad.h"
#include "tests/support/game_state_fixture.h"

namespace vell::test {
namespace {

using input::Vibration;

struct RumbleFixture : GameStateFixture {
    RumbleFixture()
    {
        pads = static_cast<input::SimulatedPad*>(
            system.AddDriver(std::make_unique<input::SimulatedPad>()));
        input::SetCurrentInputSystem(&system);
        pads->Plug(kUser);
        FrontEnd_Context()->activeUser = int32_t(kUser);
    }
    ~RumbleFixture() { input::SetCurrentInputSystem(nullptr); }

    GuestAddr Pattern(std::initializer_list<int32_t> words)
    {
        const GuestAddr at = memory.heap().alloc(24);
        uint32_t i = 0;
        for (int32_t w : words)
            memory.write<int32_t>(at + 4 * i++, w);
        return at;
    }
    // Runs ticks and returns what the controller was sent by them.
    std::vector<Vibration> Ticks(int n)
    {
        const size_t before = pads->Vibrations(kUser).size();
        for (int i = 0; i < n; ++i)
            Input_SetRumble(0);
        std::vector<Vibration> all = pads->Vibrations(kUser);
        return std::vector<Vibration>(all.begin() + long(before), all.end());
    }
    bool Idle() const { return services::Globals().rumbleTick < 0; }

    static constexpr uint32_t kUser = 1;
    input::InputSystem system;
    input::SimulatedPad* pads = nullptr;
};

TEST(Rumble, PatternPlaysOneTickPerFrameUntilBothMotorsAreDone)
{
    RumbleFixture game;
    EXPECT_TRUE(game.Idle());
    EXPECT_TRUE(game.Ticks(2).empty()); // idle: nothing is sent

    Input_SetRumble(game.Pattern({1, 0, 70000, 80000, 1000, 2000}));
    EXPECT_TRUE(game.pads->Vibrations(RumbleFixture::kUser).empty()); // taken, not sent
    const std::vector<Vibration> first = game.Ticks(2);
    EXPECT_EQ(first, (std::vector<Vibration>{{0, 14464}, {4464, 12464}}));

    // Motor B falls by 2000 a tick (from 78000: 39 more ticks), motor A by 1000
    // (from 70000: 70 more); the pattern ends with the tick that zeroes A.
    const std::vector<Vibration> rest = game.Ticks(80);
    ASSERT_EQ(rest.size(), 70u);
    EXPECT_EQ(rest[0], (Vibration{uint16_t(69000), uint16_t(76000)}));
    EXPECT_EQ(rest[38], (Vibration{uint16_t(31000), 0}));
    EXPECT_EQ(rest[69], (Vibration{0, 0}));
    EXPECT_TRUE(game.Idle());
}

TEST(Rumble, PatternsOfferedWhileBusyAreDropped)
{
    RumbleFixture game;
    Input_SetRumble(game.Pattern({0, -1, 3000, 0, 1000, 0}));
    Input_SetRumble(game.Pattern({0, 0, 9999, 9999, 1, 1})); // dropped: playing
    EXPECT_EQ(game.Ticks(4), (std::vector<Vibration>{{3000, 0}, {2000, 0}, {1000, 0}, {0, 0}}));
    EXPECT_TRUE(game.Idle());

    // A refused request parks the rumble until a stop is taken; patterns offered
    // meanwhile are dropped and the pattern resumes at the tick it reached.
    Input_SetRumble(game.Pattern({0, -1, 3000, 0, 1000, 0}));
    game.pads->RefuseVibration(RumbleFixture::kUser, true);
    EXPECT_TRUE(game.Ticks(1).empty());
    EXPECT_EQ(services::Globals().rumbleStopPending, 1);
    EXPECT_TRUE(game.Ticks(1).empty()); // the stop is refused as well
    game.pads->RefuseVibration(RumbleFixture::kUser, false);
    Input_SetRumble(game.Pattern({0, 0, 9999, 9999, 1, 1}));
    EXPECT_EQ(game.Ticks(1), (std::vector<Vibration>{{0, 0}})); // the stop
    EXPECT_EQ(services::Globals().rumbleStopPending, 0);
    EXPECT_EQ(game.Ticks(3), (std::vector<Vibration>{{2000, 0}, {1000, 0}, {0, 0}}));
    EXPECT_TRUE(game.Idle());
}

TEST(Rumble, BuildersScaleTheStrength)
{
    const float scaleA = 20000.0f, scaleB = 30000.0f; // sample strength scales
    const float decay = 0.2f, mixedDecay = 0.1f;      // sample decay factors
    struct Case {
        void (*builder)(float);
        float strength;
        int32_t expected[6];
    };
    const Case cases[] = {
        {Input_RumbleBoth,
         0.5f,
         {10, 0, 10000, 10000, int32_t(10000.0f * decay), int32_t(10000.0f * decay)}},
        {Input_RumbleMixed,
         0.5f,
         {0, 0, 10000, 15000, int32_t(10000.0f * mixedDecay), int32_t(15000.0f * mixedDecay)}},
        {Input_RumbleSecondMotor, 0.25f, {-1, 0, 0, 5000, 0, int32_t(5000.0f * decay)}},
    };
    for (const Case& c : cases) {
        RumbleFixture game;
        ASSERT_EQ(img::RumbleScaleA(), scaleA);
        ASSERT_EQ(img::RumbleScaleB(), scaleB);
        ASSERT_EQ(img::RumbleDecay(), decay);
        ASSERT_EQ(img::RumbleMixedDecay(), mixedDecay);
        c.builder(c.strength);
        const services::RumblePattern& p = services::Globals().rumblePattern;
        const int32_t words[6] = {p.startA, p.startB, p.speedA, p.speedB, p.decayA, p.decayB};
        for (uint32_t w = 0; w < 6; ++w)
            EXPECT_EQ(words[w], c.expected[w]) << w;
        EXPECT_EQ(services::Globals().rumbleUser, int32_t(RumbleFixture::kUser));
    }

    // The second-motor pattern ends with motor B alone.
    RumbleFixture game;
    Input_RumbleSecondMotor(0.25f);
    const std::vector<Vibration> sent = game.Ticks(10);
    ASSERT_EQ(sent.size(), 6u); // 5000 down to 0 by 1000
    for (const Vibration& v : sent)
        EXPECT_EQ(v.leftMotorSpeed, 0);
    EXPECT_TRUE(game.Idle());
}

TEST(Rumble, MotorsThatCannotFallStillFinish)
{
    // A start speed of 0 (a weak strength) or a decay of 0 would otherwise keep
    // the pattern playing for ever and drop every later one.
    struct Case {
        std::initializer_list<int32_t> words;
        std::vector<Vibration> sent;
    };
    const Case cases[] = {
        {{0, -1, 0, 0, 0, 0}, {{0, 0}, {0, 0}}},
        {{0, -1, 500, 0, 0, 0}, {{500, 0}, {0, 0}}},
        {{-1, 0, 0, 700, 0, -5}, {{0, 700}, {0, 0}}},
    };
    for (const Case& c : cases) {
        RumbleFixture game;
        Input_SetRumble(game.Pattern(c.words));
        EXPECT_EQ(game.Ticks(5), c.sent);
        EXPECT_TRUE(game.Idle());
    }
}

} // namespace
} // namespace vell::test

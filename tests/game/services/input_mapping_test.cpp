// Controller-to-player input mapping: the input block, smoothing, menu
// navigation steps and the active player's queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/core/front_end_context.h"
#include "game/core/game_state_fields.h"
#include "game/services/image_layout_services.h"
#include "game/services/input_mapping.h"
#include "game/services/services_globals.h"
#include "tests/support/game_state_fixture.h"

namespace vell::test {
namespace {

constexpr uint32_t kPadSize = 172;

struct InputFixture : GameStateFixture {
    InputFixture()
    {
        pads = memory.heap().alloc(4 * kPadSize);
        auto bytes = memory.span(pads, 4 * kPadSize);
        std::memset(bytes.data(), 0, bytes.size());
        context = FrontEnd_Context();
        context->activeUser = 0;
    }
    GuestAddr Pad(uint32_t i) const { return pads + kPadSize * i; }
    void Stick(uint32_t pad, uint32_t axis, float v)
    {
        memory.write<float>(Pad(pad) + 12 + 4 * axis, v);
    }
    void Buttons(uint32_t pad, uint16_t word, uint16_t pressed = 0)
    {
        memory.write<uint16_t>(Pad(pad) + 68, word);
        memory.write<uint16_t>(Pad(pad) + 104, pressed);
    }
    void Triggers(uint32_t pad, int32_t left, int32_t right)
    {
        memory.write<int32_t>(Pad(pad) + 60, left);
        memory.write<int32_t>(Pad(pad) + 64, right);
    }
    // A frame outside play: sticks pass through unsmoothed.
    void MapUnsmoothed()
    {
        state[gs::UnsmoothedInputFlag] = 1;
        MapControllerInput(pads);
    }

    GuestAddr pads = 0;
    FrontEndContext* context = nullptr;
};

TEST(InputMapping, NullResetsTheBlockAndMapsNothing)
{
    InputFixture game;
    game.Stick(1, 0, 0.5f);
    game.MapUnsmoothed();
    ASSERT_EQ(game.state[gs::PlayerAxis0][1], 0.5f);
    game.state[gs::PadPlayerMap][2] = 7;
    game.context->stickVertical[0] = 1;
    game.state[gs::PlayerColourScales][3] = 0.5f;

    MapControllerInput(0);
    const float rest = img::RestValue();
    EXPECT_EQ(game.state[gs::PadSmoothingReset], 0);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(game.state[gs::PlayerColourScales][i], rest);
        EXPECT_EQ(game.state[gs::PlayerUnitWords][i], img::UnitValue());
        EXPECT_EQ(game.state[gs::PlayerResetWords][i], 0u);
        EXPECT_EQ(game.state[gs::PlayerRestWordsA][i], rest);
        EXPECT_EQ(game.state[gs::PlayerRestWordsB][i], rest);
        for (uint32_t w = 0; w < 12; ++w)
            EXPECT_EQ(game.memory.read<float>(game.block + gs::kPadSmoothingBase + 60 * i + 4 * w),
                      rest);
    }
    EXPECT_EQ(game.state[gs::PadPlayerMap][2], 7);
    EXPECT_EQ(game.context->stickVertical[0], 1);
    // The published axes keep their last values until the next mapping.
    EXPECT_EQ(game.state[gs::PlayerAxis0][1], 0.5f);
}

TEST(InputMapping, SticksPassThroughOutsidePlayAndFollowBySmoothingInPlay)
{
    InputFixture game;
    game.Stick(0, 1, 0.8f);
    game.MapUnsmoothed();
    EXPECT_EQ(game.state[gs::PlayerAxis1][0], 0.8f);

    // In play the smoothed axis closes the gap by the smoothing factor per frame.
    game.state[gs::UnsmoothedInputFlag] = 0;
    game.Stick(0, 1, 0.0f);
    const float factor = img::PlaySmoothingFactor();
    float expected = 0.8f;
    for (int f = 0; f < 3; ++f) {
        MapControllerInput(game.pads);
        expected = std::fma(0.0f - expected, factor, expected);
        EXPECT_EQ(game.state[gs::PlayerAxis1][0], expected) << f;
    }
}

TEST(InputMapping, EveryFieldGoesToThePadsPlayerSlot)
{
    InputFixture game;
    for (uint32_t i = 0; i < 4; ++i) {
        const float f = float(i + 1);
        for (uint32_t axis = 0; axis < 4; ++axis)
            game.Stick(i, axis, 0.1f * f + 0.01f * float(axis));
        game.memory.write<float>(game.Pad(i) + 28, 1.0f * f); // left shoulder
        game.memory.write<float>(game.Pad(i) + 32, 2.0f * f); // right shoulder
        game.memory.write<float>(game.Pad(i) + 44, 3.0f * f); // A
        game.memory.write<float>(game.Pad(i) + 48, 4.0f * f); // B
        game.Buttons(i, uint16_t(0x1000 << i), uint16_t(0x10 << i));
        game.Triggers(i, 51 * int32_t(i), 255);
    }
    game.MapUnsmoothed();
    const float scale = img::TriggerScale();
    for (uint32_t p = 0; p < 4; ++p) {
        const float f = float(p + 1);
        EXPECT_EQ(game.state[gs::PlayerAxis0][p], 0.1f * f);
        EXPECT_EQ(game.state[gs::PlayerAxis1][p], 0.1f * f + 0.01f);
        // Axis 2 is negated for pads 1..3; pad 0's comes negated from the poller.
        const float rightX = 0.1f * f + 0.02f;
        EXPECT_EQ(game.state[gs::PlayerAxis2][p], p == 0 ? rightX : -rightX) << p;
        EXPECT_EQ(game.state[gs::PlayerAxis3][p], 0.1f * f + 0.03f);
        EXPECT_EQ(game.state[gs::LeftShoulderValues][p], 1.0f * f);
        EXPECT_EQ(game.state[gs::RightShoulderValues][p], 2.0f * f);
        EXPECT_EQ(game.state[gs::AButtonValues][p], 3.0f * f);
        EXPECT_EQ(game.state[gs::BButtonValues][p], 4.0f * f);
        EXPECT_EQ(game.state[gs::LeftTriggers][p], float(51 * p) * scale);
        EXPECT_EQ(game.state[gs::RightTriggers][p], 255.0f * scale);
        EXPECT_EQ(game.state[gs::PlayerButtons][p], 0x1000u << p);
        EXPECT_EQ(game.state[gs::PlayerButtonsPressed][p], 0x10u << p);
        EXPECT_EQ(game.state[gs::PadPlayerMap][p], p);
    }
    EXPECT_EQ(game.state[gs::SharedChannelFlag], 0);
}

TEST(InputMapping, HeldStickStepsOnceThenEveryTwelvePasses)
{
    InputFixture game;
    game.Stick(0, 1, 1.0f); // vertical, beyond the upper threshold
    std::vector<int> steps;
    for (int pass = 1; pass <= 30; ++pass) {
        game.MapUnsmoothed();
        if (game.context->stickVertical[0] != 0) {
            EXPECT_EQ(game.context->stickVertical[0], 1);
            steps.push_back(pass);
        }
        game.context->stickVertical[0] = 0; // the front end clears the steps it used
        EXPECT_EQ(game.context->stickHorizontal[0], 0);
    }
    EXPECT_EQ(steps, (std::vector<int>{1, 13, 25}));

    // Left and down give -1 on the other fields.
    InputFixture other;
    other.Stick(2, 0, -1.0f);
    other.MapUnsmoothed();
    EXPECT_EQ(other.context->stickHorizontal[2], -1);
    EXPECT_EQ(other.context->words1772[2], -100); // the scaled sample, truncated
}

TEST(InputMapping, StickMovingBackTowardTheCentreCancelsTheStep)
{
    InputFixture game;
    game.Stick(0, 1, 0.9f);
    game.MapUnsmoothed();
    ASSERT_EQ(game.context->stickVertical[0], 1);
    // Let the countdown run out, then sample a stick still beyond the threshold
    // but nearer the centre than the last sample.
    game.context->words1772[4] = 0;
    game.Stick(0, 1, 0.7f);
    game.MapUnsmoothed();
    EXPECT_EQ(game.context->stickVertical[0], 0);
    // Cancelled: the countdown is 0, so the next pads sample too.
    EXPECT_EQ(game.context->words1772[4], 0);
    EXPECT_EQ(game.context->words1740[0], 70);
}

TEST(InputMapping, ButtonEdgesReportPressAndReleaseOnce)
{
    InputFixture game;
    game.context->activeUser = 1;
    services::Globals().savedControlMask = 0;
    struct Step {
        uint16_t buttons;
        int32_t rightTrigger;
        uint32_t action;
        uint32_t expected;
    };
    // Actions 0, 1 and 2 use A, the right trigger and the left trigger.
    const Step steps[] = {
        {0x1000, 0, 0, 0x1000}, // A pressed
        {0x1000, 0, 0, 0},      // held
        {0x0000, 0, 0, 0x1000}, // released
        {0x0000, 255, 1, 2},    // right trigger pulled
        {0x0000, 0, 1, 2},      // and let go
        {0x2000, 0, 0, 0},      // B is not A
    };
    for (const Step& s : steps) {
        game.Buttons(1, s.buttons);
        game.Triggers(1, 0, s.rightTrigger);
        game.MapUnsmoothed();
        EXPECT_EQ(Input_GetActiveButtonEdges(s.action), s.expected);
        // One saved mask for all actions: a second call in the frame sees nothing.
        EXPECT_EQ(Input_GetActiveButtonEdges(s.action), 0u);
    }

    // A paused world (2) and no active player report nothing and keep the mask.
    game.Buttons(1, 0x1000);
    game.MapUnsmoothed();
    game.state[gs::WorldPaused] = 2;
    EXPECT_EQ(Input_GetActiveButtonEdges(0), 0u);
    game.state[gs::WorldPaused] = 0;
    game.context->activeUser = -1;
    EXPECT_EQ(Input_GetActiveButtonEdges(0), 0u);
    game.context->activeUser = 1;
    EXPECT_EQ(Input_GetActiveButtonEdges(0), 0x1000u);
}

TEST(InputMapping, ActionValuesAndAxesOfTheActivePlayer)
{
    InputFixture game;
    game.context->activeUser = 2;
    game.Buttons(2, 0x4000);
    game.Triggers(2, 102, 204);
    game.Stick(2, 0, 0.25f);
    game.Stick(2, 2, 0.5f);
    game.MapUnsmoothed();
    const float rest = img::RestValue();
    const float scale = img::TriggerScale();
    struct Case {
        uint32_t code;
        float expected;
    };
    const Case cases[] = {{0, rest},           {2, img::ActionPressedValue()},
                          {3, rest},           {4, 102.0f * scale},
                          {5, 204.0f * scale}, {9, rest}};
    for (const Case& c : cases) {
        game.context->profile.actionControl[1] = int32_t(c.code);
        EXPECT_EQ(Input_IsActionDown(1), c.expected) << c.code;
    }
    EXPECT_EQ(Input_GetActiveAxisA(), 0.25f);
    EXPECT_EQ(Input_GetActiveAxisB(), -0.5f);
    game.context->profile.stickSwap = 1;
    EXPECT_EQ(Input_GetActiveAxisA(), 0.5f);
    EXPECT_EQ(Input_GetActiveAxisB(), -0.25f);

    for (int32_t none : {-1, 4}) {
        game.context->activeUser = none;
        EXPECT_EQ(Input_GetActiveAxisA(), rest);
        EXPECT_EQ(Input_GetActiveAxisB(), rest);
        EXPECT_EQ(Input_IsActionDown(1), rest);
    }
}

} // namespace
} // namespace vell::test

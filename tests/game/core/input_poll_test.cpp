/*
 * Feeds simulated controllers to the input poll and checks the guest pad records it writes. A test
 * plugs in a pad, sets its raw state, polls and reads the record. Some results depend on the
 * previous poll, such as newly pressed buttons and the connection flags, so the number and order
 * of polls matter. The input system is installed for the whole process while a fixture lives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "game/core/core_globals.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_main.h"
#include "game/core/input_poll.h"
#include "runtime/input/input_system.h"
#include "runtime/input/simulated_pad.h"
#include "tests/support/game_state_fixture.h"

namespace {

using namespace vell;
using vell::input::GamepadState;

struct PollFixture : test::GameStateFixture {
    PollFixture()
    {
        // The system owns the driver; pads only borrows it, to change the simulated state between
        // polls.
        pads = static_cast<input::SimulatedPad*>(
            system.AddDriver(std::make_unique<input::SimulatedPad>()));
        input::SetCurrentInputSystem(&system);
        // The work area has five records, one more than the controllers polled.
        first = memory.heap().alloc(5 * sizeof(PadState));
        records = memory.heap().alloc(4 * sizeof(PadState));
        // Zeroed records stand for controllers that are absent with nothing held, so the first
        // poll sees a plug-in as a change.
        std::memset(memory.translate(records), 0, 4 * sizeof(PadState));
    }
    // Uninstalled here because the system is a member and is destroyed right after this body.
    ~PollFixture() { input::SetCurrentInputSystem(nullptr); }

    PadState& Pad(uint32_t c) { return *memory.as<PadState>(records + c * sizeof(PadState)); }
    void Poll() { Input_Poll(first, records); }

    input::InputSystem system;
    input::SimulatedPad* pads;
    GuestAddr first = 0;
    GuestAddr records = 0;
};

TEST(InputPoll, StickAxesHaveADeadZoneAndAScale)
{
    // This outer fixture keeps the image loaded while the constants are read; each case polls
    // through its own fixture.
    PollFixture image; // the constants come from the sample image
    const float scale = img::StickScale();
    const float k1 = img::UnitValue();
    struct Case {
        int16_t raw;
        float expected;
    };
    // Up to 7864 either way counts as rest. Beyond it the dead zone is subtracted, so 7865 gives 1
    // and 32767 gives 24903. The negative side also adds k1: -32768 gives -24904 + k1, before
    // scaling.
    const Case cases[] = {
        {0, 0.0f},
        {7864, 0.0f},
        {-7864, 0.0f},
        {7865, 1.0f * scale},
        {-7865, (-1.0f + k1) * scale},
        {32767, 24903.0f * scale},
        {-32768, (-24904.0f + k1) * scale},
    };
    for (const Case& c : cases) {
        PollFixture f;
        // Controller 1 is used because the right stick's x axis is mirrored on controller 0.
        f.pads->Plug(1);
        GamepadState state;
        state.thumbLX = c.raw;
        state.thumbLY = c.raw;
        state.thumbRX = c.raw;
        state.thumbRY = c.raw;
        f.pads->Set(1, state);
        f.Poll();
        for (uint32_t a = 0; a < 4; ++a)
            EXPECT_FLOAT_EQ(f.Pad(1).axes[a], c.expected) << "raw " << c.raw << " axis " << a;
    }
}

TEST(InputPoll, ControllerZerosRightStickXIsMirrored)
{
    PollFixture f;
    f.pads->Plug(0);
    f.pads->Plug(1);
    GamepadState right;
    right.thumbRX = 20000;
    f.pads->Set(0, right);
    f.pads->Set(1, right);
    f.Poll();
    EXPECT_LT(float(f.Pad(0).axes[2]), 0.0f);
    EXPECT_GT(float(f.Pad(1).axes[2]), 0.0f);
    // Equal size with opposite sign: the mirroring does not alter the scale.
    EXPECT_FLOAT_EQ(-float(f.Pad(0).axes[2]), f.Pad(1).axes[2]);
}

TEST(InputPoll, HeldButtonsAreDownOnEveryPollAndPressedOnTheFirst)
{
    PollFixture f;
    f.pads->Plug(2);
    GamepadState held;
    held.buttons = input::kButtonA | input::kDpadLeft; // A is bit 12: button value 4
    held.leftTrigger = 200;
    f.pads->Set(2, held);
    struct Expect {
        int32_t pressed;
        uint16_t mask;
    };
    // The pressed flag and mask report changes, so they are set on the first poll only, while the
    // raw button word and the down flag last as long as the button is held.
    const Expect polls[] = {{1, uint16_t(held.buttons)}, {0, 0}, {0, 0}};
    for (const Expect& e : polls) {
        f.Poll();
        const PadState& pad = f.Pad(2);
        EXPECT_EQ(pad.down[4], 1);
        EXPECT_EQ(pad.pressed[4], e.pressed);
        EXPECT_EQ(pad.pressedMask, e.mask);
        EXPECT_EQ(pad.buttonWord, held.buttons);
        EXPECT_FLOAT_EQ(pad.buttonValues[4], img::UnitValue());
        EXPECT_FLOAT_EQ(pad.buttonValues[5], img::RestValue());
        EXPECT_EQ(pad.leftTriggerWide, 200u);
    }
    f.pads->Set(2, GamepadState{});
    f.Poll();
    EXPECT_EQ(f.Pad(2).down[4], 0);
    EXPECT_EQ(f.Pad(2).pressedMask, 0);
    EXPECT_FLOAT_EQ(f.Pad(2).buttonValues[4], img::RestValue());
}

TEST(InputPoll, PluggingAndUnpluggingFlagOnePollEach)
{
    PollFixture f;
    GamepadState state;
    state.buttons = input::kButtonB;
    state.thumbLX = 30000;
    f.pads->Plug(3);
    f.pads->Set(3, state);
    f.Poll();
    EXPECT_EQ(f.Pad(3).connected, 1);
    EXPECT_EQ(f.Pad(3).appeared, 1);
    const uint8_t* caps = f.Pad(3).caps;
    EXPECT_TRUE(std::any_of(caps, caps + 20, [](uint8_t b) { return b != 0; }))
        << "the capabilities are read on connection";
    EXPECT_GT(float(f.Pad(3).axes[0]), 0.0f) << "values are computed on the same poll";
    EXPECT_EQ(f.Pad(3).pressed[5], 1);
    f.Poll();
    EXPECT_EQ(f.Pad(3).appeared, 0);

    f.pads->Unplug(3);
    f.Poll();
    PadState expected{};
    expected.disappeared = 1;
    // The whole record is compared, so the button and stick values of the last connected poll must
    // be gone too.
    EXPECT_EQ(std::memcmp(&f.Pad(3), &expected, sizeof(PadState)), 0)
        << "a record of a vanished controller holds only its disconnect flag";
    f.Poll();
    EXPECT_EQ(f.Pad(3).disappeared, 0);
}

TEST(InputPoll, WithoutRecordsTheFirstFourOfTheWorkAreaArePolled)
{
    PollFixture f;
    // Filled with garbage so that a record the poll fails to clear would show as connected.
    std::memset(f.memory.translate(f.first), 0xCD, 5 * sizeof(PadState));
    f.pads->Plug(1);
    GamepadState state;
    state.buttons = input::kButtonX;
    f.pads->Set(1, state);
    // Record address 0 selects the work area itself as the destination.
    Input_Poll(f.first, 0);
    const auto* work = f.memory.as<PadState>(f.first);
    EXPECT_EQ(work[0].connected, 0);
    EXPECT_EQ(work[1].connected, 1);
    EXPECT_EQ(work[1].buttonWord, input::kButtonX);
    EXPECT_EQ(work[4].connected, 0) << "the first poll clears the fifth record too";
}

} // namespace

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runtime/input/input_system.h"
#include "runtime/input/keyboard_pad.h"
#include "runtime/input/simulated_pad.h"
#include "runtime/kernel/notifications.h"

namespace {

using namespace vell;
using namespace vell::input;

// An input system with a simulated pad driver first and the keyboard after it,
// the order the runtime uses for game controllers and the keyboard.
struct InputFixture {
    InputFixture()
    {
        pads = static_cast<SimulatedPad*>(system.AddDriver(std::make_unique<SimulatedPad>()));
        keyboard = static_cast<KeyboardPad*>(system.AddDriver(std::make_unique<KeyboardPad>()));
        system.SetConnectionCallback(
            [this](uint32_t slot, bool connected) { changes.emplace_back(slot, connected); });
        listener = kernel::CreateNotificationListener(kernel::kAreaSystem);
    }
    // One frame of the game: its read of the slot, then the frame's end.
    bool FrameRead(uint32_t slot, InputState& out)
    {
        const bool connected = system.GetState(slot, out);
        system.EndFrame();
        return connected;
    }
    std::vector<uint32_t> DeviceNotifications()
    {
        std::vector<uint32_t> params;
        kernel::Notification n;
        while (listener->next(kernel::kNotifyInputDevicesChanged, n))
            params.push_back(n.param);
        return params;
    }

    InputSystem system;
    SimulatedPad* pads;
    KeyboardPad* keyboard;
    std::vector<std::pair<uint32_t, bool>> changes;
    std::shared_ptr<kernel::NotificationListener> listener;
};

TEST(InputSystem, SlotsAreServedByTheFirstDriverThatHasAController)
{
    InputFixture f;
    f.keyboard->KeyDown(Key::Enter);
    GamepadState pad;
    pad.buttons = kButtonB;
    pad.thumbLX = -1234;

    InputState state;
    ASSERT_TRUE(f.system.GetState(0, state)) << "the keyboard holds slot 0 while no pad does";
    EXPECT_EQ(state.gamepad.buttons, kButtonA);
    EXPECT_FALSE(f.system.GetState(1, state));

    f.pads->Plug(0);
    f.pads->Set(0, pad);
    ASSERT_TRUE(f.system.GetState(0, state));
    EXPECT_EQ(state.gamepad, pad) << "a pad in slot 0 takes it from the keyboard";

    f.pads->Unplug(0);
    ASSERT_TRUE(f.system.GetState(0, state));
    EXPECT_EQ(state.gamepad.buttons, kButtonA) << "the keyboard comes back";

    EXPECT_FALSE(f.system.GetState(4, state));
    EXPECT_FALSE(f.system.GetState(0xFFFFFFFF, state));
}

TEST(InputSystem, ConnectionChangesRaiseTheNotificationAndTheCallback)
{
    InputFixture f;
    f.pads->Plug(2);
    f.pads->Plug(2); // no change, nothing reported
    f.pads->Unplug(2);
    f.pads->Plug(0); // slot 0 stays connected (keyboard, then pad): no change
    f.keyboard->SetEnabled(false);
    f.pads->Unplug(0);
    EXPECT_EQ(f.DeviceNotifications(), (std::vector<uint32_t>{0x4, 0x4, 0x1}));
    EXPECT_EQ(f.changes,
              (std::vector<std::pair<uint32_t, bool>>{{2, true}, {2, false}, {0, false}}));
}

TEST(InputSystem, PacketNumberGrowsOnlyWhenTheStateChanges)
{
    InputFixture f;
    f.pads->Plug(1);
    InputState a, b, c;
    ASSERT_TRUE(f.system.GetState(1, a));
    ASSERT_TRUE(f.system.GetState(1, b));
    EXPECT_EQ(a.packetNumber, b.packetNumber);
    GamepadState moved;
    moved.rightTrigger = 40;
    f.pads->Set(1, moved);
    ASSERT_TRUE(f.system.GetState(1, c));
    EXPECT_EQ(c.packetNumber, b.packetNumber + 1);
    EXPECT_EQ(c.gamepad.rightTrigger, 40);
}

TEST(InputSystem, InactiveGateWithholdsOnlyKeyboardInput)
{
    InputFixture f;
    bool active = false;
    f.system.SetActiveCallback([&] { return active; });
    f.keyboard->KeyDown(Key::W);
    f.pads->Plug(1);
    GamepadState pad;
    pad.buttons = kButtonY;
    f.pads->Set(1, pad);

    InputState state;
    ASSERT_TRUE(f.system.GetState(0, state)) << "the keyboard slot stays connected";
    EXPECT_EQ(state.gamepad, GamepadState{});
    ASSERT_TRUE(f.system.GetState(1, state));
    EXPECT_EQ(state.gamepad.buttons, kButtonY);

    active = true;
    ASSERT_TRUE(f.system.GetState(0, state));
    EXPECT_EQ(state.gamepad.thumbLY, 32767);
}

// The key that answered a dialog (pressed while the gate was closed, still
// held once it opens) does not press the game's button too; a stick key held
// through the dialog moves the stick again at once.
TEST(InputSystem, AButtonKeyHeldThroughTheGateCountsOnlyOncePressedAgain)
{
    InputFixture f;
    bool active = false;
    f.system.SetActiveCallback([&] { return active; });
    InputState state;
    f.keyboard->KeyDown(Key::Escape);
    f.keyboard->KeyDown(Key::W);
    ASSERT_TRUE(f.FrameRead(0, state));
    EXPECT_EQ(state.gamepad, GamepadState{});

    active = true;
    ASSERT_TRUE(f.FrameRead(0, state));
    EXPECT_EQ(state.gamepad.buttons, 0u) << "Escape, held when the gate opened, stays off";
    f.keyboard->KeyDown(Key::Enter); // pressed after the gate opened
    ASSERT_TRUE(f.FrameRead(0, state));
    EXPECT_EQ(state.gamepad.buttons, kButtonA) << "B stays off while Escape is held";
    EXPECT_EQ(state.gamepad.thumbLY, 32767);

    f.keyboard->KeyUp(Key::Escape);
    ASSERT_TRUE(f.FrameRead(0, state));
    EXPECT_EQ(state.gamepad.buttons, kButtonA);
    f.keyboard->KeyDown(Key::Escape);
    ASSERT_TRUE(f.FrameRead(0, state));
    EXPECT_EQ(state.gamepad.buttons, kButtonA | kButtonB) << "pressed again, it counts";
}

TEST(InputSystem, VibrationReachesThePadOfTheSlot)
{
    InputFixture f;
    f.pads->Plug(3);
    EXPECT_TRUE(f.system.SetVibration(3, {100, 200}));
    EXPECT_TRUE(f.system.SetVibration(3, {0, 0}));
    EXPECT_EQ(f.pads->Vibrations(3), (std::vector<Vibration>{{100, 200}, {0, 0}}));

    f.pads->RefuseVibration(3, true);
    EXPECT_FALSE(f.system.SetVibration(3, {1, 1}));
    EXPECT_FALSE(f.system.SetVibration(2, {1, 1})) << "no controller in slot 2";
    EXPECT_TRUE(f.system.SetVibration(0, {1, 1})) << "the keyboard takes and ignores it";
}

TEST(InputSystem, CapabilitiesOnlyForConnectedSlots)
{
    InputFixture f;
    Capabilities caps;
    EXPECT_FALSE(f.system.GetCapabilities(1, caps));
    f.pads->Plug(1);
    ASSERT_TRUE(f.system.GetCapabilities(1, caps));
    EXPECT_EQ(caps.type, kDeviceTypeGamepad);
    EXPECT_EQ(caps.vibration, (Vibration{0xFFFF, 0xFFFF}));
}

TEST(InputSystem, CurrentSystemIsWhatTheRuntimeSet)
{
    InputSystem system;
    SetCurrentInputSystem(&system);
    EXPECT_EQ(CurrentInputSystem(), &system);
    SetCurrentInputSystem(nullptr);
    EXPECT_EQ(CurrentInputSystem(), nullptr);
}

} // namespace

// A key tapped between two frames reaches the game in one frame, with a packet
// of its own, and is gone in the next; a read of the slot earlier in the same
// frame (which controllers are there) shows it as well and leaves it to the
// frame's own read. A tap made while a dialog had the keyboard was the
// dialog's and never reaches the game.
TEST(InputSystem, AKeyTappedBetweenTwoReadsReachesTheGameOnce)
{
    InputFixture f;
    bool active = true;
    f.system.SetActiveCallback([&] { return active; });
    InputState before, check, tapped, after;
    ASSERT_TRUE(f.FrameRead(0, before));
    f.keyboard->KeyDown(Key::Enter);
    f.keyboard->KeyUp(Key::Enter);
    ASSERT_TRUE(f.system.GetState(0, check));
    ASSERT_TRUE(f.FrameRead(0, tapped));
    ASSERT_TRUE(f.FrameRead(0, after));
    EXPECT_EQ(check.gamepad, tapped.gamepad) << "one frame, one state";
    EXPECT_EQ(check.packetNumber, tapped.packetNumber);
    EXPECT_EQ(tapped.gamepad.buttons, kButtonA);
    EXPECT_EQ(tapped.packetNumber, before.packetNumber + 1);
    EXPECT_EQ(after.gamepad.buttons, 0u);
    EXPECT_EQ(after.packetNumber, tapped.packetNumber + 1);

    active = false;
    f.keyboard->KeyDown(Key::Escape);
    f.keyboard->KeyUp(Key::Escape);
    ASSERT_TRUE(f.FrameRead(0, tapped));
    EXPECT_EQ(tapped.gamepad, GamepadState{}) << "the dialog's tap";
    active = true;
    ASSERT_TRUE(f.FrameRead(0, after));
    EXPECT_EQ(after.gamepad, GamepadState{}) << "the dialog's tap stays the dialog's";
}

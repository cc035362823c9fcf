/*
 * Checks the guest-facing controller calls against an InputSystem with two drivers, a simulated
 * pad and a keyboard. The fixture makes that system the current one, which the Sys_Input calls
 * reach without being passed it. Tests change a driver's state on the host side, make the guest
 * call, then read the record back from guest memory, by raw bytes where byte order matters. Rumble
 * goes the other way, from a guest record to the driver, and plugging is seen through a
 * notification listener.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/sys/sys_input.h"
#include "platform/sys/sys_notify.h"
#include "runtime/input/input_system.h"
#include "runtime/input/keyboard_pad.h"
#include "runtime/input/simulated_pad.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace vell;
using namespace vell::input;

struct SysInputFixture : test::MemoryFixture {
    SysInputFixture()
    {
        // The system takes ownership of both drivers; the raw pointers are kept only to steer them
        // and are valid as long as the system is.
        pads = static_cast<SimulatedPad*>(system.AddDriver(std::make_unique<SimulatedPad>()));
        keyboard = static_cast<KeyboardPad*>(system.AddDriver(std::make_unique<KeyboardPad>()));
        SetCurrentInputSystem(&system);
    }
    // The current system is a global pointer to a member of this fixture, so it is cleared before
    // that member is destroyed.
    ~SysInputFixture() { SetCurrentInputSystem(nullptr); }

    template <size_t N> std::array<uint8_t, N> Bytes(GuestAddr addr)
    {
        std::array<uint8_t, N> out{};
        memory.readBytes(addr, out);
        return out;
    }

    InputSystem system;
    SimulatedPad* pads;
    KeyboardPad* keyboard;
    // One block serves as state, capabilities and vibration record in turn; the largest read, for
    // capabilities, takes 20 of its 32 bytes.
    GuestAddr record = memory.heap().alloc(32);
};

TEST(SysInput, StateRecordOfASimulatedPadIsBigEndian)
{
    SysInputFixture f;
    f.pads->Plug(2);
    GamepadState pad;
    // Values with two different bytes reveal a wrong byte order: thumbLX 0x1234 must read 12 34,
    // and -2 must read FF FE.
    pad.buttons = kButtonA | kDpadLeft;
    pad.leftTrigger = 0x11;
    pad.rightTrigger = 0xFF;
    pad.thumbLX = 0x1234;
    pad.thumbLY = -2;
    pad.thumbRX = -32768;
    pad.thumbRY = 32767;
    f.pads->Set(2, pad);
    ASSERT_EQ(Sys_InputGetState(2, f.record), 0u);
    auto bytes = f.Bytes<16>(f.record);
    const std::array<uint8_t, 12> gamepad = {0x10, 0x04, 0x11, 0xFF, 0x12, 0x34,
                                             0xFF, 0xFE, 0x80, 0x00, 0x7F, 0xFF};
    // The first four bytes hold the packet number, so the pad's twelve bytes start at offset 4.
    EXPECT_TRUE(std::equal(gamepad.begin(), gamepad.end(), bytes.begin() + 4));
    uint32_t packet = f.memory.read<uint32_t>(f.record);
    pad.buttons = 0;
    f.pads->Set(2, pad);
    ASSERT_EQ(Sys_InputGetState(2, f.record), 0u);
    // One changed state between two reads raises the packet number by exactly one.
    EXPECT_EQ(f.memory.read<uint32_t>(f.record), packet + 1);
}

TEST(SysInput, KeyboardIsControllerZero)
{
    SysInputFixture f;
    f.keyboard->KeyDown(Key::D);
    f.keyboard->KeyDown(Key::Tab);
    ASSERT_EQ(Sys_InputGetState(0, f.record), 0u);
    EXPECT_EQ(f.memory.read<uint16_t>(f.record + 4), kStart);
    // D pushes the left stick fully right, so its X is 32767 while its Y, two bytes on, stays 0.
    EXPECT_EQ(f.memory.read<int16_t>(f.record + 8), 32767);
    EXPECT_EQ(f.memory.read<int16_t>(f.record + 10), 0);
}

TEST(SysInput, MissingControllersAndBadRecords)
{
    SysInputFixture f;
    struct Case {
        uint32_t user;
        GuestAddr record;
        uint32_t result;
    };
    // An absent controller gives 1167, and so does index 4. For controller 0, which the keyboard
    // provides, a null or unusable record gives 87.
    const Case cases[] = {
        {1, f.record, 1167}, {3, f.record, 1167}, {4, f.record, 1167},
        {0, 0, 87},          {0, 0x20000000, 87},
    };
    for (const Case& c : cases) {
        const bool usable = c.record == f.record;
        // Filled with ones first, so that the zero read after the three calls shows the record was
        // cleared, not just left alone.
        if (usable)
            f.memory.write<uint32_t>(f.record, 0xFFFFFFFF);
        EXPECT_EQ(Sys_InputGetState(c.user, c.record), c.result) << c.user;
        EXPECT_EQ(Sys_InputGetCapabilities(c.user, 1, c.record), c.result) << c.user;
        EXPECT_EQ(Sys_InputSetState(c.user, c.record), c.result) << c.user;
        if (usable) {
            EXPECT_EQ(f.memory.read<uint32_t>(f.record), 0u)
                << "a missing controller's record is cleared";
        }
    }
    SetCurrentInputSystem(nullptr);
    EXPECT_EQ(Sys_InputGetState(0, f.record), 1167u) << "no input system: nothing is connected";
}

TEST(SysInput, CapabilitiesRecord)
{
    SysInputFixture f;
    f.pads->Plug(1);
    ASSERT_EQ(Sys_InputGetCapabilities(1, 1, f.record), 0u);
    auto bytes = f.Bytes<20>(f.record);
    EXPECT_EQ(bytes[0], 1); // gamepad
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(f.memory.read<uint16_t>(f.record + 4), 0xF3FF);
    EXPECT_EQ(f.memory.read<uint16_t>(f.record + 16), 0xFFFF);
    EXPECT_EQ(f.memory.read<uint16_t>(f.record + 18), 0xFFFF);
}

TEST(SysInput, RumbleReachesThePad)
{
    SysInputFixture f;
    f.pads->Plug(0);
    f.memory.write<uint16_t>(f.record, 0x1234);
    f.memory.write<uint16_t>(f.record + 2, 0xABCD);
    ASSERT_EQ(Sys_InputSetState(0, f.record), 0u);
    EXPECT_EQ(f.pads->Vibrations(0), (std::vector<Vibration>{{0x1234, 0xABCD}}));
    // A driver's refusal has to reach the guest as a nonzero result.
    f.pads->RefuseVibration(0, true);
    EXPECT_NE(Sys_InputSetState(0, f.record), 0u);
}

TEST(SysInput, PluggingAndUnpluggingRaiseTheInputDevicesNotification)
{
    SysInputFixture f;
    uint32_t listener = Sys_CreateNotificationListener(0x21);
    f.pads->Plug(3);
    f.pads->Unplug(3);
    GuestAddr out = f.memory.heap().alloc(8);
    // Plugging and unplugging queue one notification each with the same parameter, so the guest
    // must query the controller to learn which happened.
    for (uint32_t expectedParam : {0x8u, 0x8u}) {
        ASSERT_EQ(Sys_NotifyGetNext(listener, 0, out, out + 4), 1u);
        EXPECT_EQ(f.memory.read<uint32_t>(out), 0x12u);
        EXPECT_EQ(f.memory.read<uint32_t>(out + 4), expectedParam);
    }
    EXPECT_EQ(Sys_NotifyGetNext(listener, 0, out, out + 4), 0u);
    EXPECT_EQ(Sys_InputGetState(3, f.record), 1167u);
}

} // namespace

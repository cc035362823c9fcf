/*
 * Carries controller state, capabilities and vibration between guest records and the current input
 * system. Each guest call checks its record address first, so a bad address gives
 * kErrorBadArguments even when no controller is there. A missing input system and a user it can't
 * serve both give kErrorDeviceNotConnected. EndInputFrame passes the end of a frame on to the same
 * system and does nothing when there is none.
 */
#include "platform/sys/sys_input.h"

#include <cstring>

#include "runtime/input/input_system.h"
#include "runtime/memory/guest_memory.h"

using namespace vell::sys;

namespace {

// Shared by the state and capabilities calls, so both fill the gamepad part of their records
// alike.
void ToGuest(const vell::input::GamepadState& in, GuestGamepad& out)
{
    out.buttons = in.buttons;
    out.leftTrigger = in.leftTrigger;
    out.rightTrigger = in.rightTrigger;
    out.thumbLX = in.thumbLX;
    out.thumbLY = in.thumbLY;
    out.thumbRX = in.thumbRX;
    out.thumbRY = in.thumbRY;
}

} // namespace

namespace vell::sys {

void EndInputFrame()
{
    if (vell::input::InputSystem* system = vell::input::CurrentInputSystem())
        system->EndFrame();
}

} // namespace vell::sys

uint32_t Sys_InputGetState(uint32_t user, vell::GuestAddr state)
{
    auto* record = vell::Memory().as<GuestInputState>(state);
    if (!record)
        return kErrorBadArguments;
    vell::input::InputSystem* system = vell::input::CurrentInputSystem();
    vell::input::InputState in;
    if (!system || !system->GetState(user, in)) {
        // The record is cleared on failure, so a caller that ignores the result reads a pad at
        // rest, not leftover values.
        std::memset(record, 0, sizeof(*record));
        return kErrorDeviceNotConnected;
    }
    record->packetNumber = in.packetNumber;
    ToGuest(in.gamepad, record->gamepad);
    return kErrorSuccess;
}

uint32_t Sys_InputGetCapabilities(uint32_t user, uint32_t /*flags*/, vell::GuestAddr capabilities)
{
    auto* record = vell::Memory().as<GuestInputCapabilities>(capabilities);
    if (!record)
        return kErrorBadArguments;
    vell::input::InputSystem* system = vell::input::CurrentInputSystem();
    vell::input::Capabilities in;
    if (!system || !system->GetCapabilities(user, in)) {
        std::memset(record, 0, sizeof(*record));
        return kErrorDeviceNotConnected;
    }
    record->type = in.type;
    record->subType = in.subType;
    record->flags = in.flags;
    ToGuest(in.gamepad, record->gamepad);
    record->vibration.leftMotorSpeed = in.vibration.leftMotorSpeed;
    record->vibration.rightMotorSpeed = in.vibration.rightMotorSpeed;
    return kErrorSuccess;
}

uint32_t Sys_InputSetState(uint32_t user, vell::GuestAddr vibration)
{
    const auto* record = vell::Memory().as<GuestVibration>(vibration);
    if (!record)
        return kErrorBadArguments;
    vell::input::InputSystem* system = vell::input::CurrentInputSystem();
    // The speeds are copied out of guest memory first, so the input system gets a host-side value
    // and not the guest record.
    vell::input::Vibration v{record->leftMotorSpeed, record->rightMotorSpeed};
    if (!system || !system->SetVibration(user, v))
        return kErrorDeviceNotConnected;
    return kErrorSuccess;
}

// The system library's controller calls over the runtime's input system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys/sys_results.h"
#include "runtime/memory/be.h"

namespace vell::sys {

// The controller block of the state and capabilities records (12 bytes).
struct GuestGamepad {
    be<uint16_t> buttons;
    uint8_t leftTrigger;
    uint8_t rightTrigger;
    be<int16_t> thumbLX;
    be<int16_t> thumbLY;
    be<int16_t> thumbRX;
    be<int16_t> thumbRY;
};
static_assert(sizeof(GuestGamepad) == 12);

// The state record Sys_InputGetState fills (16 bytes).
struct GuestInputState {
    be<uint32_t> packetNumber;
    GuestGamepad gamepad;
};
static_assert(sizeof(GuestInputState) == 16);
static_assert(offsetof(GuestInputState, gamepad) == 4);

// Motor speeds for Sys_InputSetState: left (low frequency), right (high).
struct GuestVibration {
    be<uint16_t> leftMotorSpeed;
    be<uint16_t> rightMotorSpeed;
};
static_assert(sizeof(GuestVibration) == 4);

// The capabilities record (20 bytes).
struct GuestInputCapabilities {
    uint8_t type;
    uint8_t subType;
    be<uint16_t> flags;
    GuestGamepad gamepad;
    GuestVibration vibration;
};
static_assert(sizeof(GuestInputCapabilities) == 20);
static_assert(offsetof(GuestInputCapabilities, gamepad) == 4);
static_assert(offsetof(GuestInputCapabilities, vibration) == 16);

// The game's frame is over (called once a frame by its present): the reads
// of the next frame show the buttons pressed and let go since. The reads of
// one frame all show the same taps, so a read never uses one up.
void EndInputFrame();

} // namespace vell::sys

// Fills the 16-byte state record of controller user (0..3). Returns 0 when it
// is connected, 1167 when not (the record is then cleared), 87 for a record
// outside guest memory.
uint32_t Sys_InputGetState(uint32_t user, vell::GuestAddr state);

// Fills the 20-byte capabilities record; results as Sys_InputGetState. The
// flags (1: gamepads only) select nothing else, as every controller is one.
uint32_t Sys_InputGetCapabilities(uint32_t user, uint32_t flags, vell::GuestAddr capabilities);

// Sets the two motor speeds of controller user. Returns 0 when the controller
// took the request, 1167 when there is none or it refused, 87 for a bad record.
uint32_t Sys_InputSetState(uint32_t user, vell::GuestAddr vibration);

// Controller polling: one 172-byte PadState record per controller, filled once
// per frame from the system's controller state, with edge flags kept in the
// record itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/be.h"

using vell::be;

struct PadState {
    be<uint16_t> buttons; // as polled (d-pad 0x1..0x8, start 0x10, ... Y 0x8000)
    uint8_t leftTrigger;
    uint8_t rightTrigger;
    be<int16_t> sticks[4];     // left X, left Y, right X, right Y as polled
    be<float> axes[4];         // the sticks after the dead zone and scale
    be<float> buttonValues[8]; // button bit 8 + k: UnitValue while held, else RestValue
    be<uint32_t> leftTriggerWide;
    be<uint32_t> rightTriggerWide;
    be<uint16_t> buttonWord; // this poll's buttons, compared by the next
    be<uint16_t> unwritten70;
    be<int32_t> down[8];      // 1 while button bit 8 + k is held
    be<uint16_t> pressedMask; // buttons set now and clear at the previous poll
    be<uint16_t> unwritten106;
    be<int32_t> pressed[8];  // 1 when button bit 8 + k went down at this poll
    uint8_t caps[20];        // capabilities record, read when it connects
    be<int32_t> connected;   // 1 while the controller answers
    be<int32_t> appeared;    // 1 on the poll at which it appeared
    be<int32_t> disappeared; // 1 on the poll at which it disappeared
};
static_assert(sizeof(PadState) == 172);
static_assert(offsetof(PadState, axes) == 12);
static_assert(offsetof(PadState, buttonValues) == 28);
static_assert(offsetof(PadState, leftTriggerWide) == 60);
static_assert(offsetof(PadState, buttonWord) == 68);
static_assert(offsetof(PadState, down) == 72);
static_assert(offsetof(PadState, pressedMask) == 104);
static_assert(offsetof(PadState, pressed) == 108);
static_assert(offsetof(PadState, caps) == 140);
static_assert(offsetof(PadState, connected) == 160);
static_assert(offsetof(PadState, appeared) == 164);
static_assert(offsetof(PadState, disappeared) == 168);

inline constexpr uint32_t kPadCount = 4;
// Raw stick units inside the dead zone read as rest.
inline constexpr int32_t kPadDeadZone = 7864;

// Polls controllers 0..3 into the four records at pads, or, for pads 0, into
// the first four of the five records at first. The first call clears the five
// records at first.
void Input_Poll(vell::GuestAddr first, vell::GuestAddr pads);

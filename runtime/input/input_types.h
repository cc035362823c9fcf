// Controller records as the input system hands them out (host byte order).
#pragma once

#include <cstdint>

namespace vell::input {

inline constexpr uint32_t kSlotCount = 4;

// Button bits of GamepadState::buttons.
enum Button : uint16_t {
    kDpadUp = 0x0001,
    kDpadDown = 0x0002,
    kDpadLeft = 0x0004,
    kDpadRight = 0x0008,
    kStart = 0x0010,
    kBack = 0x0020,
    kLeftThumb = 0x0040,
    kRightThumb = 0x0080,
    kLeftShoulder = 0x0100,
    kRightShoulder = 0x0200,
    kButtonA = 0x1000,
    kButtonB = 0x2000,
    kButtonX = 0x4000,
    kButtonY = 0x8000,
};

// Buttons, triggers (0..255) and sticks (-32768..32767, Y positive up).
struct GamepadState {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0;
    int16_t thumbLY = 0;
    int16_t thumbRX = 0;
    int16_t thumbRY = 0;

    bool operator==(const GamepadState&) const = default;
};

// A slot's state: the packet number grows whenever the gamepad state changes.
struct InputState {
    uint32_t packetNumber = 0;
    GamepadState gamepad;
};

// Speeds of the two vibration motors: left (low frequency), right (high).
struct Vibration {
    uint16_t leftMotorSpeed = 0;
    uint16_t rightMotorSpeed = 0;

    bool operator==(const Vibration&) const = default;
};

inline constexpr uint8_t kDeviceTypeGamepad = 1;
inline constexpr uint8_t kDeviceSubTypeGamepad = 1;

// What a controller offers: its kind, and in the gamepad and vibration fields
// the resolution of each control (all bits set where the control exists).
struct Capabilities {
    uint8_t type = kDeviceTypeGamepad;
    uint8_t subType = kDeviceSubTypeGamepad;
    uint16_t flags = 0;
    GamepadState gamepad;
    Vibration vibration;
};

// The capabilities of a standard gamepad: every button, both triggers, both
// sticks and both motors.
Capabilities StandardGamepadCapabilities();

} // namespace vell::input

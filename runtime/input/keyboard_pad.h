// The keyboard as controller 0. Added after the game-controller driver, it
// serves slot 0 only while no pad holds that slot. Window back ends translate
// their key events into Key and call KeyDown / KeyUp (from any thread).
//
// Key map:
//   left stick      W A S D          right stick    arrow keys
//   d-pad           I J K L          A              Enter, Space
//   B               Escape           X              F
//   Y               R                start          Tab
//   back            Backspace        shoulders      Q (left), E (right)
//   triggers        Z (left), C (right)
//   thumb clicks    left Shift, right Shift
// A key held for a stick direction gives the full deflection; opposite keys
// held together cancel.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/input/input_system.h"

namespace vell::input {

enum class Key : uint8_t {
    W,
    A,
    S,
    D,
    Up,
    Down,
    Left,
    Right,
    I,
    J,
    K,
    L,
    Enter,
    Space,
    Escape,
    F,
    R,
    Tab,
    Backspace,
    Q,
    E,
    Z,
    C,
    LeftShift,
    RightShift,
    Count,
};

class KeyboardPad : public InputDriver {
  public:
    void KeyDown(Key key);
    void KeyUp(Key key);
    // Releases every key (when the window loses focus).
    void ReleaseAll();
    // A disabled keyboard serves no slot.
    void SetEnabled(bool enabled);

    // The pad state for the keys held now.
    GamepadState Current() const;

    bool IsConnected(uint32_t slot) override;
    GamepadState GetState(uint32_t slot) override;
    bool SetVibration(uint32_t slot, Vibration vibration) override;
    bool UsesKeyboard() const override { return true; }

  private:
    bool Held(Key key) const;

    std::atomic<uint32_t> held_{0};
    std::atomic<bool> enabled_{true};
};

static_assert(uint32_t(Key::Count) <= 32, "held keys are one bit each");

} // namespace vell::input

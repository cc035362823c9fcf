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
//
// The game reads the pad once a frame (GetState): a key pressed since the last
// frame shows held in the next frame's reads even when it was let go before
// them, and up in the frame after, so a quick tap between two frames counts
// once as a press (PressLatch); EndFrame closes a frame. The key events come on
// the UI thread, the reads on the game's thread; both take the pad's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "runtime/input/input_system.h"
#include "runtime/input/press_latch.h"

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

// The keys that press the pad's buttons (A has two).
struct ButtonKey {
    Key key;
    uint16_t button;
};
inline constexpr ButtonKey kButtonKeys[] = {
    {Key::I, kDpadUp},
    {Key::K, kDpadDown},
    {Key::J, kDpadLeft},
    {Key::L, kDpadRight},
    {Key::Tab, kStart},
    {Key::Backspace, kBack},
    {Key::LeftShift, kLeftThumb},
    {Key::RightShift, kRightThumb},
    {Key::Q, kLeftShoulder},
    {Key::E, kRightShoulder},
    {Key::Enter, kButtonA},
    {Key::Space, kButtonA},
    {Key::Escape, kButtonB},
    {Key::F, kButtonX},
    {Key::R, kButtonY},
};

class KeyboardPad : public InputDriver {
  public:
    void KeyDown(Key key);
    void KeyUp(Key key);
    // Releases every key (when the window loses focus).
    void ReleaseAll();
    // A disabled keyboard serves no slot.
    void SetEnabled(bool enabled);

    // The pad state for the keys held now (what a read would show without
    // the latch; reading it uses nothing up).
    GamepadState Current() const;

    bool IsConnected(uint32_t slot) override;
    // A read: the keys held now and those tapped since the last frame.
    GamepadState GetState(uint32_t slot) override;
    void EndFrame() override;
    bool SetVibration(uint32_t slot, Vibration vibration) override;
    bool UsesKeyboard() const override { return true; }

  private:
    mutable std::mutex mutex_;
    uint32_t held_ = 0; // one bit a key
    PressLatch latch_;
    std::atomic<bool> enabled_{true};
};

static_assert(uint32_t(Key::Count) <= 32, "held keys are one bit each");

} // namespace vell::input

/*
 * Turns key presses into the state of one gamepad in slot 0. Key events update both the held bits
 * and the latch under the mutex; GetState reads through the latch, so short taps show, while
 * Current reports only the keys down now.
 */
#include "runtime/input/keyboard_pad.h"

namespace vell::input {

namespace {

constexpr uint32_t Bit(Key key)
{
    return 1u << uint32_t(key);
}

constexpr int16_t kFull = 32767;
// Shifting a 32-bit value by 32 is undefined, hence the separate case for a full mask.
constexpr uint32_t kAllKeys = uint32_t(Key::Count) == 32 ? ~0u : (1u << uint32_t(Key::Count)) - 1;

// The pad state for the keys whose bits are set.
GamepadState StateOf(uint32_t keys)
{
    auto held = [keys](Key key) { return (keys & Bit(key)) != 0; };
    auto axis = [&held](Key negative, Key positive) {
        // Opposite keys cancel to 0, and one alone gives 32767 or -32767.
        return int16_t((held(positive) ? kFull : 0) - (held(negative) ? kFull : 0));
    };
    GamepadState state;
    for (const ButtonKey& b : kButtonKeys)
        if (held(b.key))
            state.buttons |= b.button;
    state.leftTrigger = held(Key::Z) ? 255 : 0;
    state.rightTrigger = held(Key::C) ? 255 : 0;
    state.thumbLX = axis(Key::A, Key::D);
    state.thumbLY = axis(Key::S, Key::W);
    state.thumbRX = axis(Key::Left, Key::Right);
    state.thumbRY = axis(Key::Down, Key::Up);
    return state;
}

} // namespace

void KeyboardPad::KeyDown(Key key)
{
    // Also keeps the shift in Bit within range.
    if (key >= Key::Count)
        return;
    std::lock_guard lock(mutex_);
    held_ |= Bit(key);
    latch_.Press(Bit(key));
}

void KeyboardPad::KeyUp(Key key)
{
    if (key >= Key::Count)
        return;
    std::lock_guard lock(mutex_);
    held_ &= ~Bit(key);
    latch_.Release(Bit(key));
}

void KeyboardPad::ReleaseAll()
{
    std::lock_guard lock(mutex_);
    held_ = 0;
    // Covers every key, as no separate key-up is needed afterwards.
    latch_.Release(kAllKeys);
}

void KeyboardPad::SetEnabled(bool enabled)
{
    // Stored before the refresh, which reads it back through IsConnected.
    enabled_.store(enabled, std::memory_order_relaxed);
    DevicesChanged();
}

GamepadState KeyboardPad::Current() const
{
    std::lock_guard lock(mutex_);
    return StateOf(held_);
}

bool KeyboardPad::IsConnected(uint32_t slot)
{
    return slot == 0 && enabled_.load(std::memory_order_relaxed);
}

GamepadState KeyboardPad::GetState(uint32_t /*slot*/)
{
    std::lock_guard lock(mutex_);
    return StateOf(latch_.Read(held_));
}

void KeyboardPad::EndFrame()
{
    std::lock_guard lock(mutex_);
    latch_.EndFrame();
}

bool KeyboardPad::SetVibration(uint32_t slot, Vibration /*vibration*/)
{
    // The keyboard has no motors; the request is taken and has no effect.
    return IsConnected(slot);
}

} // namespace vell::input

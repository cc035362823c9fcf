#include "runtime/input/keyboard_pad.h"

namespace vell::input {

namespace {

constexpr uint32_t Bit(Key key)
{
    return 1u << uint32_t(key);
}

struct ButtonKey {
    Key key;
    uint16_t button;
};

constexpr ButtonKey kButtonKeys[] = {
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

constexpr int16_t kFull = 32767;

} // namespace

void KeyboardPad::KeyDown(Key key)
{
    if (key < Key::Count)
        held_.fetch_or(Bit(key), std::memory_order_relaxed);
}

void KeyboardPad::KeyUp(Key key)
{
    if (key < Key::Count)
        held_.fetch_and(~Bit(key), std::memory_order_relaxed);
}

void KeyboardPad::ReleaseAll()
{
    held_.store(0, std::memory_order_relaxed);
}

void KeyboardPad::SetEnabled(bool enabled)
{
    enabled_.store(enabled, std::memory_order_relaxed);
    DevicesChanged();
}

bool KeyboardPad::Held(Key key) const
{
    return held_.load(std::memory_order_relaxed) & Bit(key);
}

GamepadState KeyboardPad::Current() const
{
    auto axis = [this](Key negative, Key positive) {
        return int16_t((Held(positive) ? kFull : 0) - (Held(negative) ? kFull : 0));
    };
    GamepadState state;
    for (const ButtonKey& b : kButtonKeys)
        if (Held(b.key))
            state.buttons |= b.button;
    state.leftTrigger = Held(Key::Z) ? 255 : 0;
    state.rightTrigger = Held(Key::C) ? 255 : 0;
    state.thumbLX = axis(Key::A, Key::D);
    state.thumbLY = axis(Key::S, Key::W);
    state.thumbRX = axis(Key::Left, Key::Right);
    state.thumbRY = axis(Key::Down, Key::Up);
    return state;
}

bool KeyboardPad::IsConnected(uint32_t slot)
{
    return slot == 0 && enabled_.load(std::memory_order_relaxed);
}

GamepadState KeyboardPad::GetState(uint32_t /*slot*/)
{
    return Current();
}

bool KeyboardPad::SetVibration(uint32_t slot, Vibration /*vibration*/)
{
    // The keyboard has no motors; the request is taken and has no effect.
    return IsConnected(slot);
}

} // namespace vell::input

#include <gtest/gtest.h>

#include <vector>

#include "runtime/input/keyboard_pad.h"

namespace {

using namespace vell::input;

TEST(KeyboardPad, KeyMap)
{
    struct Case {
        std::vector<Key> keys;
        GamepadState expected;
    };
    auto buttons = [](uint16_t b) {
        GamepadState s;
        s.buttons = b;
        return s;
    };
    auto sticks = [](int16_t lx, int16_t ly, int16_t rx, int16_t ry) {
        GamepadState s;
        s.thumbLX = lx, s.thumbLY = ly, s.thumbRX = rx, s.thumbRY = ry;
        return s;
    };
    GamepadState triggers;
    triggers.leftTrigger = 255;
    triggers.rightTrigger = 255;
    const Case cases[] = {
        {{}, {}},
        {{Key::W, Key::D}, sticks(32767, 32767, 0, 0)},
        {{Key::A, Key::S}, sticks(-32767, -32767, 0, 0)},
        {{Key::A, Key::D}, sticks(0, 0, 0, 0)},
        {{Key::Up, Key::Left}, sticks(0, 0, -32767, 32767)},
        {{Key::Down, Key::Right}, sticks(0, 0, 32767, -32767)},
        {{Key::I, Key::K, Key::J, Key::L}, buttons(kDpadUp | kDpadDown | kDpadLeft | kDpadRight)},
        {{Key::Enter}, buttons(kButtonA)},
        {{Key::Space}, buttons(kButtonA)},
        {{Key::Escape, Key::F, Key::R}, buttons(kButtonB | kButtonX | kButtonY)},
        {{Key::Tab, Key::Backspace}, buttons(kStart | kBack)},
        {{Key::Q, Key::E}, buttons(kLeftShoulder | kRightShoulder)},
        {{Key::LeftShift, Key::RightShift}, buttons(kLeftThumb | kRightThumb)},
        {{Key::Z, Key::C}, triggers},
    };
    for (const Case& c : cases) {
        KeyboardPad keyboard;
        for (Key k : c.keys)
            keyboard.KeyDown(k);
        EXPECT_EQ(keyboard.Current(), c.expected) << "case with " << c.keys.size() << " keys";
    }
}

TEST(KeyboardPad, ReleasingKeys)
{
    KeyboardPad keyboard;
    keyboard.KeyDown(Key::W);
    keyboard.KeyDown(Key::Enter);
    keyboard.KeyUp(Key::W);
    EXPECT_EQ(keyboard.Current().thumbLY, 0);
    EXPECT_EQ(keyboard.Current().buttons, kButtonA);
    keyboard.KeyDown(Key::Count); // not a key: ignored
    keyboard.ReleaseAll();
    EXPECT_EQ(keyboard.Current(), GamepadState{});
}

TEST(KeyboardPad, ServesSlotZeroOnlyWhileEnabled)
{
    KeyboardPad keyboard;
    EXPECT_TRUE(keyboard.IsConnected(0));
    EXPECT_FALSE(keyboard.IsConnected(1));
    keyboard.SetEnabled(false);
    EXPECT_FALSE(keyboard.IsConnected(0));
}

} // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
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

// The game reads the pad once a frame. Events and reads, in order: 'v' Enter
// down, '^' Enter up, 'r' every key released (the window lost the focus), '|'
// a frame (its read, then its end), ':' a read earlier in the frame that does
// not end it (which controllers are there), '.' a frame that reads nothing;
// `shown` is what each read shows of A ('x' held, '-' up).
TEST(KeyboardPad, AKeyTappedBetweenTwoReadsCountsOnceAsAPress)
{
    struct Case {
        const char* what;
        const char* events;
        const char* shown;
    };
    const Case cases[] = {
        {"a tap between two reads: held in the next read, up in the one after", "v^||", "x-"},
        {"held across reads, then let go", "v|||^||", "xxx--"},
        {"two taps between two reads: one press", "v^v^||", "x-"},
        {"held, let go and pressed again between two reads: a new press", "v|^v||^|", "x-x-"},
        {"tapped, then pressed again and held: a second press", "v^|v||", "x-x"},
        {"a tap in each stretch between reads: each press shows, one read late", "v^|v^|||",
         "x-x-"},
        {"a held key's repeated downs: still one press", "v|v|v|^|", "xxx-"},
        {"nothing pressed", "||", "--"},
        {"released by a focus loss", "v|r|", "x-"},
        {"an earlier read in the frame leaves the tap to the frame's read", "v^:||", "xx-"},
        {"several earlier reads: still one press", "v^:::||", "xxxx-"},
        {"tapped after the earlier read: the frame's read shows it", ":v^||", "-x-"},
        {"pressed before the earlier read, let go before the frame's", "v:^||", "xx-"},
        {"held, let go between the two reads: up in the frame's read", "v|:^||", "xx--"},
        {"tapped after the frame's last read: the next frame shows it", "|v^||", "-x-"},
        {"a frame that reads nothing leaves the tap to the next", "v^.||", "x-"},
    };
    for (const Case& c : cases) {
        KeyboardPad keyboard;
        std::string shown;
        for (const char* e = c.events; *e; ++e) {
            switch (*e) {
            case 'v':
                keyboard.KeyDown(Key::Enter);
                break;
            case '^':
                keyboard.KeyUp(Key::Enter);
                break;
            case 'r':
                keyboard.ReleaseAll();
                break;
            case '.':
                keyboard.EndFrame();
                break;
            case ':':
                shown += (keyboard.GetState(0).buttons & kButtonA) ? 'x' : '-';
                break;
            default:
                shown += (keyboard.GetState(0).buttons & kButtonA) ? 'x' : '-';
                keyboard.EndFrame();
                break;
            }
        }
        EXPECT_EQ(shown, c.shown) << c.what << " (" << c.events << ")";
    }
}

// A tapped key of every kind reaches the pad state: a stick key its full
// deflection, a trigger key the full trigger, for one frame; reading the
// current keys uses nothing up.
TEST(KeyboardPad, TappedSticksAndTriggersShowForOneRead)
{
    KeyboardPad keyboard;
    for (Key k : {Key::D, Key::C, Key::I}) {
        keyboard.KeyDown(k);
        keyboard.KeyUp(k);
    }
    EXPECT_EQ(keyboard.Current(), GamepadState{}) << "nothing is held now";
    GamepadState tapped;
    tapped.thumbLX = 32767;
    tapped.rightTrigger = 255;
    tapped.buttons = kDpadUp;
    EXPECT_EQ(keyboard.GetState(0), tapped);
    keyboard.EndFrame();
    EXPECT_EQ(keyboard.GetState(0), GamepadState{});
}

// Key events come on the UI thread while the game's thread reads the pad: each
// tap, made while the reader reads on, is one press (down and up both before a
// read, or a read between them), and the pad settles up once the taps are
// over. The next tap waits for a whole read after the last one, so no two taps
// fall between the same two reads (they would be one press).
TEST(KeyboardPad, TapsOnOneThreadReachReadsOnAnother)
{
    KeyboardPad keyboard;
    constexpr int kTaps = 200;
    std::atomic<int> reads{0};
    std::atomic<bool> done{false};
    std::atomic<int> taps{0};
    std::thread ui([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int i = 0; i < kTaps; ++i) {
            keyboard.KeyDown(Key::Enter);
            keyboard.KeyUp(Key::Enter);
            ++taps;
            // A read under way now may have begun before the tap: two more
            // end, so one began after it.
            const int after = reads.load() + 2;
            while (reads.load() < after && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            if (reads.load() < after)
                break;
        }
        done = true;
    });
    int presses = 0;
    bool was = false;
    auto read = [&] {
        const bool now = (keyboard.GetState(0).buttons & kButtonA) != 0;
        keyboard.EndFrame();
        presses += now && !was;
        was = now;
        ++reads;
    };
    while (!done)
        read();
    ui.join();
    // A tap the last reads have not shown yet needs at most two more.
    for (int i = 0; i < 3; ++i)
        read();
    ASSERT_EQ(taps.load(), kTaps) << "the reads stopped coming";
    EXPECT_EQ(presses, kTaps) << "each tap, one press";
    EXPECT_FALSE(was) << "every key is up once the taps are over";
}

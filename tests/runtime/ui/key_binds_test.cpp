/*
 * Feeds key events to the binds and checks which actions run, then checks the names given to SDL
 * key codes. A bind takes its key from the flag that shares its name, if there is one, and
 * otherwise from its own default. Binds and flags are registered program-wide, so each test
 * removes what it added before its captured locals go.
 */
#include <string>
#include <vector>

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include "runtime/cvar/flag_value.h"
#include "runtime/ui/key_binds.h"
#include "runtime/ui/key_names.h"

namespace vell::ui {
namespace {

// True only when a bind took the key and the event was also marked as handled, so a mismatch of
// the two shows up as a failure.
bool Press(std::string key)
{
    KeyEvent event;
    event.key = std::move(key);
    return ProcessKeyEvent(event) && event.handled;
}

TEST(KeyBinds, KeysMatchIgnoringCaseAndFollowTheFlagOfTheBindsName)
{
    cvar::FlagValue<std::string> storage{""};
    // The flag refers to storage, a local, and so must be unregistered before the test returns.
    ASSERT_TRUE(cvar::RegisterFlag(cvar::MakeFlag("bind_moved", "Keys", "", storage, "F9")));
    int moved = 0, fixed = 0;
    RegisterBind("bind_moved", "F3", "Moved by its flag", [&] { ++moved; });
    RegisterBind("bind_fixed", "Backtick", "No flag of its name", [&] { ++fixed; });

    struct Case {
        std::string flag_value; // empty: leave the flag as it is
        std::string key;
        int moved, fixed;
    };
    const Case cases[] = {
        {"", "F9", 1, 0}, // the flag's default wins over the bind's default key
        {"", "F3", 0, 0},       {"", "f9", 1, 0}, // letter case does not matter
        {"", "backtick", 0, 1},                   // a bind without a flag keeps its default key
        {"K", "K", 1, 0},                         // the flag moved at run time
        {"K", "F9", 0, 0},      {"", "", 0, 0},   // an unnamed key matches nothing
    };
    // The order of the rows matters: a flag value set by one row stays in force for those after
    // it, which is why F9 no longer matches once K is set.
    for (const Case& c : cases) {
        if (!c.flag_value.empty()) {
            ASSERT_EQ(cvar::SetFlag("bind_moved", c.flag_value, cvar::FlagSource::Runtime),
                      cvar::SetResult::Applied);
        }
        moved = fixed = 0;
        const bool matched = Press(c.key);
        EXPECT_EQ(moved, c.moved) << c.key;
        EXPECT_EQ(fixed, c.fixed) << c.key;
        EXPECT_EQ(matched, c.moved + c.fixed > 0) << c.key;
    }
    const std::vector<KeyBind> binds = ListBinds();
    ASSERT_EQ(binds.size(), 2u);
    // Binds are listed in the order they were registered; by name, bind_fixed would come first.
    EXPECT_EQ(binds[0].key, "K") << "the list shows the key in force";
    EXPECT_EQ(binds[1].key, "Backtick");

    UnregisterBind("bind_moved");
    UnregisterBind("bind_fixed");
    cvar::UnregisterFlag("bind_moved");
    EXPECT_FALSE(Press("K"));
}

TEST(KeyBinds, AnActionMayRemoveItsOwnBind)
{
    int runs = 0;
    RegisterBind("bind_once", "F5", "", [&] {
        // Counted before the removal, since the lambda belongs to the bind that is about to go.
        ++runs;
        UnregisterBind("bind_once");
    });
    EXPECT_TRUE(Press("F5"));
    EXPECT_FALSE(Press("F5"));
    EXPECT_EQ(runs, 1);
}

TEST(KeyNames, SDLKeysGetTheNamesBindingsUse)
{
    struct Case {
        int32_t keycode;
        std::string name;
    };
    // The rows take both ends of each run of keys, because SDL's codes are not continuous: F13
    // does not follow F12, and Keypad0 comes after Keypad9.
    const Case cases[] = {
        {SDLK_F3, "F3"},
        {SDLK_F12, "F12"},
        {SDLK_F13, "F13"},
        {SDLK_F24, "F24"},
        {SDLK_BACKQUOTE, "Backtick"},
        {SDLK_a, "A"},
        {SDLK_z, "Z"},
        {SDLK_0, "0"},
        {SDLK_KP_0, "Keypad0"},
        {SDLK_KP_9, "Keypad9"},
        {SDLK_RETURN, "Enter"},
        {SDLK_PAGEDOWN, "PageDown"},
        {SDLK_QUOTE, "Apostrophe"},
        {SDLK_LSHIFT, ""},
        {SDLK_UNKNOWN, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyNameFromSDL(c.keycode), c.name) << c.keycode;
}

} // namespace
} // namespace vell::ui

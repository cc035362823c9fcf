/*
 * Translates SDL key codes into the names that key bindings use, and checks whether a text is such
 * a name. The check keeps no list of names: it runs known key codes through KeyNameFromSDL and
 * compares the results, so spellings exist in one place. The codes, however, are listed twice, and
 * both functions must cover the same ones.
 */
#include "runtime/ui/key_names.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <utility>

namespace vell::ui {

std::string KeyNameFromSDL(int32_t keycode)
{
    // F1 to F12 and F13 to F24 are two separate runs of SDL codes, so each needs its own base:
    // SDLK_F15 is 2 past SDLK_F13, and 2 + 13 gives "F15".
    if (keycode >= SDLK_F1 && keycode <= SDLK_F12)
        return "F" + std::to_string(keycode - SDLK_F1 + 1);
    if (keycode >= SDLK_F13 && keycode <= SDLK_F24)
        return "F" + std::to_string(keycode - SDLK_F13 + 13);
    // SDL's letter codes are the lowercase ones; the name is uppercase, so SDLK_d, 3 past SDLK_a,
    // gives "D".
    if (keycode >= SDLK_a && keycode <= SDLK_z)
        return std::string(1, char('A' + (keycode - SDLK_a)));
    if (keycode >= SDLK_0 && keycode <= SDLK_9)
        return std::string(1, char('0' + (keycode - SDLK_0)));
    // SDL places keypad 0 after keypad 9, so it falls outside this arithmetic and has its own case
    // below.
    if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9)
        return "Keypad" + std::to_string(keycode - SDLK_KP_1 + 1);
    switch (keycode) {
    case SDLK_KP_0:
        return "Keypad0";
    case SDLK_BACKQUOTE:
        return "Backtick";
    case SDLK_ESCAPE:
        return "Escape";
    case SDLK_TAB:
        return "Tab";
    case SDLK_RETURN:
        return "Enter";
    case SDLK_SPACE:
        return "Space";
    case SDLK_BACKSPACE:
        return "Backspace";
    case SDLK_INSERT:
        return "Insert";
    case SDLK_DELETE:
        return "Delete";
    case SDLK_HOME:
        return "Home";
    case SDLK_END:
        return "End";
    case SDLK_PAGEUP:
        return "PageUp";
    case SDLK_PAGEDOWN:
        return "PageDown";
    case SDLK_UP:
        return "Up";
    case SDLK_DOWN:
        return "Down";
    case SDLK_LEFT:
        return "Left";
    case SDLK_RIGHT:
        return "Right";
    case SDLK_MINUS:
        return "Minus";
    case SDLK_EQUALS:
        return "Equals";
    case SDLK_LEFTBRACKET:
        return "LeftBracket";
    case SDLK_RIGHTBRACKET:
        return "RightBracket";
    case SDLK_BACKSLASH:
        return "Backslash";
    case SDLK_SEMICOLON:
        return "Semicolon";
    case SDLK_QUOTE:
        return "Apostrophe";
    case SDLK_COMMA:
        return "Comma";
    case SDLK_PERIOD:
        return "Period";
    case SDLK_SLASH:
        return "Slash";
    case SDLK_PAUSE:
        return "Pause";
    default:
        // Keys such as the keypad's Enter end here; ProcessKeyEvent ignores an event with an empty
        // key.
        return {};
    }
}

// An empty text is refused, because every code tried here has a name of at least one character.
bool IsKeyName(std::string_view name)
{
    auto same = [name](const std::string& known) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        // The sizes must be compared first: this std::equal takes no end for the second range and
        // would read past a shorter name.
        return known.size() == name.size() &&
               std::equal(known.begin(), known.end(), name.begin(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    };
    // Both ends are included, and each pair must be a run without gaps in SDL's codes.
    const std::pair<int32_t, int32_t> ranges[] = {
        {SDLK_F1, SDLK_F12}, {SDLK_F13, SDLK_F24},   {SDLK_a, SDLK_z},
        {SDLK_0, SDLK_9},    {SDLK_KP_1, SDLK_KP_9},
    };
    for (const auto& [first, last] : ranges)
        for (int32_t code = first; code <= last; ++code)
            if (same(KeyNameFromSDL(code)))
                return true;
    // A key added to the switch in KeyNameFromSDL must be added here too, or its events would
    // carry a name that RegisterBind and RefuseBindKey reject.
    const int32_t others[] = {
        SDLK_KP_0,         SDLK_BACKQUOTE, SDLK_ESCAPE,    SDLK_TAB,    SDLK_RETURN,
        SDLK_SPACE,        SDLK_BACKSPACE, SDLK_INSERT,    SDLK_DELETE, SDLK_HOME,
        SDLK_END,          SDLK_PAGEUP,    SDLK_PAGEDOWN,  SDLK_UP,     SDLK_DOWN,
        SDLK_LEFT,         SDLK_RIGHT,     SDLK_MINUS,     SDLK_EQUALS, SDLK_LEFTBRACKET,
        SDLK_RIGHTBRACKET, SDLK_BACKSLASH, SDLK_SEMICOLON, SDLK_QUOTE,  SDLK_COMMA,
        SDLK_PERIOD,       SDLK_SLASH,     SDLK_PAUSE,
    };
    for (int32_t code : others)
        if (same(KeyNameFromSDL(code)))
            return true;
    return false;
}

} // namespace vell::ui

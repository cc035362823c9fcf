// Names of keys as key bindings and the configuration file write them.
//
//   F1 .. F24, A .. Z, 0 .. 9, Backtick, Escape, Tab, Enter, Space, Backspace,
//   Insert, Delete, Home, End, PageUp, PageDown, Up, Down, Left, Right, Minus,
//   Equals, LeftBracket, RightBracket, Backslash, Semicolon, Apostrophe,
//   Comma, Period, Slash, Pause, Keypad0 .. Keypad9
//
// Bindings compare names ignoring letter case ("f3" names F3).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vell::ui {

// The name of an SDL key code; empty for a key that has no name above.
std::string KeyNameFromSDL(int32_t keycode);
// True when the text names a key of the list above (ignoring letter case).
bool IsKeyName(std::string_view name);

} // namespace vell::ui

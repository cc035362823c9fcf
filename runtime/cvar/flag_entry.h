// A flag as the registry keeps it: its name, kind, help and the functions that
// move its value to and from text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vell::cvar {

// Kind codes are fixed numbers: entries built elsewhere pass them as words.
enum class FlagKind : uint32_t {
    Boolean = 0,
    UInt32 = 2,
    String = 6,
};

// When a flag may change. A start-up flag takes values from the command line,
// the environment and the configuration file only; a live flag can also be
// changed while the program runs (SetFlag with FlagSource::Runtime).
enum class FlagLifecycle : uint32_t {
    StartUp = 0,
    Live = 1,
};

struct FlagEntry {
    std::string name;
    FlagKind kind = FlagKind::String;
    std::string category;
    std::string help;
    // Stores a value given as text; false when the text is not a value of the kind.
    std::function<bool(std::string_view)> set;
    std::function<std::string()> get;
    // Runs after every accepted value; may be empty.
    std::function<void()> on_set;
    FlagLifecycle lifecycle = FlagLifecycle::Live;
    // The program reads the flag only while it starts (a folder, the window's
    // title): a run-time change is stored and can be saved, but takes effect
    // at the next start.
    bool read_at_start = false;
    // Texts the flag accepts; empty accepts every value of its kind.
    std::vector<std::string> choices;
    std::string default_value;
};

// Boolean texts: exactly "1", "yes" and "true" (case-sensitive) mean true; every
// other text means false.
bool ParseBoolean(std::string_view text);
const char* FormatBoolean(bool value);

} // namespace vell::cvar

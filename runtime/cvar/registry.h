// The flag registry: every switch of the program and the runtime is a named flag
// with a kind, a category and a help text, set from the command line, the
// environment, the configuration file or at run time.
//
// Precedence: a value from the command line beats one from the environment,
// which beats one from the configuration file, which beats the default, whatever
// order the sources are applied in. A run-time change always applies (to a live
// flag; start-up flags refuse it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/cvar/flag_entry.h"

namespace vell::cvar {

enum class FlagSource : uint8_t {
    Default = 0,
    ConfigFile = 1,
    Environment = 2,
    CommandLine = 3,
    Runtime = 4,
};

enum class SetResult {
    Applied,
    Superseded, // a source of higher precedence has already set the flag
    UnknownFlag,
    BadValue,
    StartUpOnly, // a run-time change of a start-up flag
};

// A registered flag as the help text and the settings overlay show it.
struct FlagInfo {
    std::string name;
    FlagKind kind;
    std::string category;
    std::string help;
    std::string default_value;
    std::string value;
    std::vector<std::string> choices;
    FlagSource source;
    FlagLifecycle lifecycle;
    bool read_at_start = false; // see FlagEntry
};

// False when the name is empty or taken, or the entry has no setter or getter.
// The flag takes its default value.
bool RegisterFlag(FlagEntry entry);
bool UnregisterFlag(std::string_view name);

// Applies a change to a registered entry (its lifecycle, help, choices); the
// name cannot change.
class FlagRegistrar {
  public:
    static bool Modify(std::string_view name, const std::function<void(FlagEntry&)>& change);
};

using ChangeCallback = std::function<void(std::string_view name, std::string_view value)>;

// The callback runs on the thread that set the flag, after the value is stored,
// with the text it was given. Returns an id for UnregisterChangeCallback.
uint64_t RegisterChangeCallback(std::string_view name, ChangeCallback callback);
void UnregisterChangeCallback(uint64_t id);

SetResult SetFlag(std::string_view name, std::string_view value, FlagSource source);
std::optional<std::string> GetFlag(std::string_view name);
std::optional<FlagInfo> FindFlag(std::string_view name);
// Every flag, sorted by category, then name.
std::vector<FlagInfo> ListFlags();
// Puts every flag back to its default value and forgets where values came from.
void RestoreDefaults();

// One line for a value that a flag refused: what it expects and what it got.
std::string DescribeBadValue(std::string_view name, std::string_view value);
// How a flag read only while the program starts marks a change of its value.
inline constexpr char kAppliesAtNextStart[] = "applies at the next start";
// One line for the outcome of a run-time change (the settings overlay's):
// "name = value" for a change in force, with ": applies at the next start"
// for a flag read only while the program starts.
std::string DescribeChange(std::string_view name, std::string_view value, SetResult result);

// Values that were taken but may not mean what was meant (a boolean written
// "TRUE" reads as false), one line each, in the order they were set; taking
// them empties the list. The launcher logs them once logging is up.
std::vector<std::string> TakeFlagNotices();
// Adds a line to those notices (problems of the configuration file, which is
// read before logging is up).
void AddFlagNotice(std::string notice);

} // namespace vell::cvar

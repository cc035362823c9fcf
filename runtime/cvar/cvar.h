// Start-up sources of flag values: the command line, the environment and the
// configuration file, and the help text that lists every flag.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/cvar/registry.h"

namespace vell::cvar {

struct CommandLine {
    std::vector<std::string> positional;
    std::vector<std::string> errors; // one line per unknown flag or refused value
    bool help = false;
};

// Sets flags from arguments (without the program name): "--name=value",
// "--name value", and "--name" alone for a boolean (true). "--" ends the flags;
// every other argument is positional.
CommandLine ParseCommandLine(std::span<const std::string> args);

// Registers the runtime's flags and parses argv. "--help" prints every flag
// and exits with 0; an unknown flag or a refused value is reported on stderr
// and exits with 1, before anything else starts. Returns the positional
// arguments.
std::vector<std::string> Init(int argc, char** argv);

// The environment variable of a flag: "VELL_" and the flag's name in capitals
// ("log_level" -> "VELL_LOG_LEVEL").
std::string EnvironmentName(std::string_view flag_name);

// Sets every flag whose variable is present; returns one line per refused value.
std::vector<std::string>
ApplyEnvironmentFrom(const std::function<const char*(const char*)>& lookup);
// The process environment; a refused value is reported and exits with 1.
void ApplyEnvironment();

// Sets flags from a TOML file: "name = value" at the top level, or inside a
// table named after any category ("[Logging]"); the table "log_levels" holds
// per-category log levels and sets no flag. Problems are reported on stderr
// as "file:line: reason": a file that cannot be read or parsed is skipped
// whole (false); an unknown key or a value of the wrong kind is skipped alone.
bool LoadConfig(const std::filesystem::path& path);

// Writes the flags set from the configuration file or changed while the
// program runs into the file, editing its text in place: a key the file holds
// for such a flag (at the top level or in a category table) gets the flag's
// value on its line, unless it reads as that value already; a flag the file
// does not hold is added at the top level. Everything else (comments, blank
// lines, keys the program does not know, the "log_levels" table, the trailing
// comment of an edited line) stays byte for byte. A link is followed to the
// file it names.
//
// The file is replaced whole, never left half written: the text goes to a
// new file of the save's own, "<file>.<pid>.new" (made exclusively, with the
// old file's permissions), which is synced and closed, renamed over the file,
// and the folder is synced. One save of a file runs at a time, in this
// program or another: each holds a lock on "<file>.lock" (which stays) from
// its read of the file to its rename, and waits for one that holds it. A save
// never opens, renames or removes a file it did not make. False with the
// reason on failure (the system's, such as "No space left on device"); then
// the file is as it was and the save's new file is gone, but for a folder
// that cannot be synced after the rename (the new file is in place; the
// reason says so). True only once the save's own text is in place. A file
// that cannot be read or parsed is not overwritten.
bool SaveConfig(const std::filesystem::path& path, std::string& reason);

// The steps by which SaveConfig puts a file on the disk, in their order: the
// lock taken, the new file opened, written, synced, closed and renamed, the
// folder synced.
enum class ConfigWriteStep { Lock, Open, Write, Sync, Close, Rename, SyncFolder };
// A test's hook, asked before each step: 0 lets it go, an errno fails it with
// that cause as the system would (a failed close still lets the descriptor
// go). Null (the default): every step goes.
using ConfigWriteHook = std::function<int(ConfigWriteStep)>;
void SetConfigWriteHook(ConfigWriteHook hook);

// Every flag grouped by category, with its kind, default and help text.
std::string FormatHelp(std::string_view program_name);

} // namespace vell::cvar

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
// program runs into the file, keeping everything else it holds (other keys,
// the "log_levels" table; comments are not kept). A key that already sits in
// a category table is updated there; new keys go to the top level. The file
// is replaced whole, never left half written. False with a reason on failure
// (a file that cannot be parsed is not overwritten).
bool SaveConfig(const std::filesystem::path& path, std::string& error);

// Every flag grouped by category, with its kind, default and help text.
std::string FormatHelp(std::string_view program_name);

} // namespace vell::cvar

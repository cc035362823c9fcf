// The C runtime's start-up on the title's main thread: the command line split
// into arguments, the title's main function called with them, and its result
// (or the code handed to exit) returned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/memory/be.h"

namespace crt {

// Arguments of a command line as the C runtime splits it: blanks (spaces,
// tabs) separate arguments; double quotes group blanks into one argument and
// are removed; 2n backslashes before a quote give n backslashes and the quote
// groups, 2n+1 give n backslashes and a literal quote; other backslashes are
// literal.
std::vector<std::string> SplitCommandLine(std::string_view line);

using TitleMainFunction = int32_t (*)(int32_t argc, vell::GuestAddr argv);

// Runs the title's main function with the kernel's command line: argv is a
// guest array of argc guest text pointers and a terminating 0, in the guest
// heap for the length of the call. Returns main's result, or the code that
// ended the title through exit.
int32_t RunTitleStartup(TitleMainFunction title_main);

} // namespace crt

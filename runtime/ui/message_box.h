// Simple message boxes for what the player must see: the failures the program
// ends on, and notices while the game runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vell {

enum class MessageBoxKind : uint32_t {
    Information = 0,
    Warning = 1,
    Error = 2,
};

// Each box is drawn by a process of its own, started from this program's own
// executable: nothing of this process waits on it but the caller that asks
// to, and the box's process ends with this one however this one ends (it
// holds none of its files or locks).

// Shows the text in a box titled with the kind and waits until it is
// dismissed; for a failure the program ends on. A termination signal while it
// shows (SIGTERM, SIGINT, or a hang-up passed on as SIGTERM) takes the box
// down and the call returns, so the program goes on to its end as if the
// player had closed it; several threads' boxes at once all go, and the
// signal handlers that were there before the first are back after the last.
// Where no box can be shown (no display), the text is logged instead and the
// call returns at once. Where the box's own process cannot be started (the
// executable cannot be found again: no /proc, or the program was started
// through the dynamic loader), the box shows from a fork of this process,
// which a termination signal takes down the same way, but only where a fork
// may draw it: before SDL's video has started, in a process of one thread.
// Else, or where no process can be forked, the text is only logged.
void ShowSimpleMessageBox(MessageBoxKind kind, std::string_view text);

// Called once a notice's box is gone: true when the player closed it, false
// when it could not be shown (its text is logged then).
using MessageBoxAnswered = std::function<void(bool shown)>;

// Shows the text in a box titled with the kind and returns at once: the
// program and its windows run on while the box shows, and the box's answer is
// collected by a thread of its own, which calls answered when it is given.
// Where the box's process cannot start, or no thread can be started to
// collect its answer, the box goes (or never shows) and answered is called
// with false before the return.
void ShowMessageBoxAsync(MessageBoxKind kind, std::string_view text,
                         MessageBoxAnswered answered = {});

// For tests: the executable a box's process is started from (empty, the
// default: this program's own, /proc/self/exe), as where /proc is missing or
// names another program.
void SetMessageBoxExecutable(std::string path);

// For tests: asked before the thread that collects a notice's answer starts;
// false makes the start fail, as it does on a system with no thread left to
// give. Null (the default): it starts.
void SetMessageBoxThreadHook(std::function<bool()> hook);

// The text as a box shows it: a box draws each line as one row however wide,
// so lines longer than the given bytes are broken at their last space within
// it; the text's own line breaks stay, the spaces where a line is broken go.
// A word longer than a row (a path) takes rows of its own, broken after a '/'
// where one leaves the row half full at least, else at the row's width
// (never inside a character); one of more than eight rows keeps its first and
// last four with a row "..." between them, and a text of more than 36 rows
// keeps its first 35 and a last row "...", so that the box fits on a screen.
std::string WrapForMessageBox(std::string_view text, size_t columns = 72);

} // namespace vell

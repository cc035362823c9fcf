// The end of the program when its X display goes away: the window destroyed
// by another client, the connection killed, the server stopped.
#pragma once

namespace vell::ui {

// Replaces Xlib's own error handlers, which call exit() on whichever thread
// made the call: that runs destructors and exit handlers while the other
// threads still hold their locks, and can hang the process (keeping its user
// data lock) or crash it. These log the cause, flush the log and end the
// process at once with exit code 1; the system lets go of the process's
// locks. Only for SDL's X11 video driver; a second call does nothing.
void EndOnDisplayLoss();

} // namespace vell::ui

// The end of the program when its X display goes away: the window destroyed
// by another client, the connection killed, the server stopped.
#pragma once

struct SDL_Window;
struct _XDisplay;

namespace vell::ui {

// Replaces Xlib's own error handlers, which call exit() on whichever thread
// made the call: that runs destructors and exit handlers while the other
// threads still hold their locks, and can hang the process (keeping its user
// data lock) or crash it.
//
// A lost connection, or a BadWindow or BadDrawable on one of the program's
// own windows (WatchOwnWindow), is a display the program cannot go on with:
// the handlers log the cause, flush the log and end the process at once with
// exit code 1; the system lets go of the process's locks. Any other error (a
// request the display refused: an over-long property, a bad atom, a window of
// another client that has gone) is logged with the request, the error and the
// resource, and the program goes on; a handler that was there before hears it
// too, unless it is Xlib's own, which would end the process.
//
// Called before SDL's X11 driver opens its display: the driver puts a handler
// of its own in front (it puts the desktop's display mode back after an
// error in fullscreen) and hands each error on to the one that was there
// before it, which is then this one rather than Xlib's. A second call does
// nothing.
void EndOnDisplayLoss();

// A window of SDL's X11 driver: its display and id; null and 0 for a window
// of another driver.
struct XWindow {
    _XDisplay* display = nullptr;
    unsigned long window = 0;
};
XWindow XWindowOf(SDL_Window* window);

// The program's own windows (the game's window, which is also its GL
// drawable), at most four; a window is forgotten before it is destroyed.
// Windows of other drivers than SDL's X11 are left out.
void WatchOwnWindow(SDL_Window* window);
void ForgetOwnWindow(SDL_Window* window);
// Whether the X window is one of them; without a lock, for any thread and
// for Xlib's handlers.
bool IsOwnWindow(unsigned long window);

} // namespace vell::ui

// What other X clients can send the program's window. Any client on the
// display may send any event to any window (XSendEvent) and change its
// properties; SDL's X11 driver trusts some of what arrives so: a drag-and-drop
// offer naming atoms that do not exist makes it compare the NULL name Xlib
// gives for them, and ends the program.
#pragma once

struct SDL_Window;

namespace vell::ui {

// The program takes no drops: SDL's drop events are off, so the windows made
// afterwards do not say they take them (XdndAware). Called once SDL's video
// subsystem is up, before the first window.
void TakeNoDrops();

// Before SDL's X11 driver reads the events of the window's display (once per
// display; windows of other drivers are left alone), Xlib's conversion of
// them leaves out what only another client can send and SDL mishandles:
//
// - drag-and-drop messages (XdndEnter, XdndPosition, XdndLeave, XdndDrop),
//   whatever atoms or windows they name;
// - a selection's answer to one of the program's own windows (only a drop
//   asks for one there; SDL's clipboard has a window of its own);
// - a property change sent as an event: the display sends the true ones, and
//   SDL looks up the name of the atom a forged one names.
//
// Everything else reaches SDL as before, through the conversion that was
// there.
void FilterOtherClientsEvents(SDL_Window* window);

} // namespace vell::ui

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
//   SDL looks up the name of the atom a forged one names;
// - the size in a ConfigureNotify sent as an event (a window manager's word
//   that the window moved): SDL would take any size as the window's, and the
//   game would draw for it; the size the display last told is put in.
//
// Changes of the window's state and frame extents (_NET_WM_STATE,
// _NET_FRAME_EXTENTS), which SDL reads as 32-bit items whatever their format,
// are held back for PassCheckedPropertyChanges. Everything else reaches SDL
// as before, through the conversion that was there.
void FilterOtherClientsEvents(SDL_Window* window);

// On the UI thread, before SDL's events are read: the held changes of
// properties in 32-bit items (or none) are handed to SDL, which reads them
// while no other client can change them (the display grabbed for that
// while); a property written in items of another size is taken away from the
// window instead, with a warning.
void PassCheckedPropertyChanges();

// Before the window is destroyed: its held changes go.
void ForgetHeldChanges(SDL_Window* window);

} // namespace vell::ui

#include "runtime/ui/other_clients.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
// Last: XESetWireToEvent, and macros of its own.
#include <X11/Xlibint.h>

#include <array>
#include <atomic>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/ui/display_loss.h"

namespace vell::ui {
namespace {

using Converter = Bool (*)(Display*, XEvent*, xEvent*);

// The event types whose conversion is filtered.
constexpr std::array<int, 3> kFiltered = {ClientMessage, SelectionNotify, PropertyNotify};

// The conversion that was there before this one, by event type. Set while
// the display is locked, before an event reaches the filter.
std::array<std::atomic<Converter>, LASTEvent> g_converters_before{};

// The drag-and-drop messages a drop target is sent, interned once beforehand
// (an interned atom stays for as long as the display runs).
constexpr std::array<const char*, 4> kDropMessageNames = {"XdndEnter", "XdndPosition",
                                                          "XdndLeave", "XdndDrop"};
std::array<std::atomic<Atom>, kDropMessageNames.size()> g_drop_messages{};

bool IsDropMessage(Atom type)
{
    for (const std::atomic<Atom>& atom : g_drop_messages)
        if (type != None && atom.load() == type)
            return true;
    return false;
}

// Whether SDL's X11 driver is to see the event, once the conversion that was
// there has made it.
bool ReachesSDL(const XEvent& event)
{
    switch (event.type) {
    case ClientMessage:
        return !IsDropMessage(event.xclient.message_type);
    case SelectionNotify:
        return !IsOwnWindow(event.xselection.requestor);
    case PropertyNotify:
        return !event.xproperty.send_event;
    default:
        return true;
    }
}

// Runs under the display's lock, on whichever thread reads the connection:
// makes no request.
Bool FilterConversion(Display* display, XEvent* event, xEvent* wire)
{
    const int type = wire->u.u.type & 0x7f;
    const Converter previous = type < LASTEvent ? g_converters_before[type].load() : nullptr;
    if (!previous || !previous(display, event, wire))
        return False;
    return ReachesSDL(*event) ? True : False;
}

} // namespace

void TakeNoDrops()
{
    for (const uint32_t type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
        SDL_EventState(type, SDL_DISABLE);
}

void FilterOtherClientsEvents(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    for (size_t i = 0; i < kDropMessageNames.size(); ++i)
        g_drop_messages[i].store(XInternAtom(display, kDropMessageNames[i], False));
    // No event is converted on another thread while the conversions change.
    XLockDisplay(display);
    for (const int type : kFiltered) {
        const Converter previous = XESetWireToEvent(display, type, &FilterConversion);
        // A second window on the same display finds the filter in place.
        if (previous != &FilterConversion)
            g_converters_before[type].store(previous);
    }
    XUnlockDisplay(display);
    Log(logcat::Ui(), spdlog::level::debug,
        "Drag-and-drop messages and forged events of other X clients are left out");
}

} // namespace vell::ui

#include "runtime/ui/other_clients.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Last: XESetWireToEvent, and macros of its own.
#include <X11/Xlibint.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/ui/display_loss.h"

namespace vell::ui {
namespace {

using Converter = Bool (*)(Display*, XEvent*, xEvent*);

// The event types whose conversion is filtered.
constexpr std::array<int, 4> kFiltered = {ClientMessage, SelectionNotify, PropertyNotify,
                                          ConfigureNotify};

// The conversion that was there before this one, by event type. Set while
// the display is locked, before an event reaches the filter.
std::array<std::atomic<Converter>, LASTEvent> g_converters_before{};

// The drag-and-drop messages a drop target is sent, interned once beforehand
// (an interned atom stays for as long as the display runs).
constexpr std::array<const char*, 4> kDropMessageNames = {"XdndEnter", "XdndPosition", "XdndLeave",
                                                          "XdndDrop"};
std::array<std::atomic<Atom>, kDropMessageNames.size()> g_drop_messages{};

bool IsDropMessage(Atom type)
{
    for (const std::atomic<Atom>& atom : g_drop_messages)
        if (type != None && atom.load() == type)
            return true;
    return false;
}

// Properties of the program's windows that SDL reads as items of 32 bits of
// the type asked for, whatever format they are in: written by another client
// in items of 8 or 16 bits, SDL would read past what Xlib hands it.
struct ReadProperty {
    const char* name;
    Atom type;
    long length; // in items of 32 bits, as SDL asks for it
};
constexpr std::array<ReadProperty, 2> kReadProperties = {{
    {"_NET_WM_STATE", XA_ATOM, 1024},
    {"_NET_FRAME_EXTENTS", XA_CARDINAL, 16},
}};
std::array<std::atomic<Atom>, kReadProperties.size()> g_read_properties{};

const ReadProperty* ReadPropertyOf(Atom atom)
{
    for (size_t i = 0; i < kReadProperties.size(); ++i)
        if (atom != None && g_read_properties[i].load() == atom)
            return &kReadProperties[i];
    return nullptr;
}

// The changes of those properties, held back until the UI thread has checked
// them; one a window and property, the latest (SDL reads the property anew).
std::mutex g_held_mutex;
std::vector<XEvent> g_held;

// Changes found in a wrong format that were logged; past the bound a client
// writing one over and over is not.
constexpr int kMostMisformatsLogged = 20;
int g_misformats = 0; // on the UI thread

void Hold(const XEvent& event)
{
    std::lock_guard lock(g_held_mutex);
    for (XEvent& held : g_held)
        if (held.xproperty.window == event.xproperty.window &&
            held.xproperty.atom == event.xproperty.atom) {
            held = event;
            return;
        }
    g_held.push_back(event);
}

// The size of each of the program's windows as the display last told it,
// for sizes other clients claim. Read and written by the filter alone, which
// runs under the display's lock.
struct KnownSize {
    ::Window window = 0;
    int width = 0;
    int height = 0;
};
std::array<KnownSize, 4> g_known_sizes{};

// A window manager tells a window it moved by a ConfigureNotify of its own
// (the window's place on the screen, its size unchanged); any client can send
// one, of any size, which SDL would take as the window's. The size is the
// display's; a claim before the display has told one is left out. False when
// the event is left out.
bool SizeFromTheDisplay(XConfigureEvent& event)
{
    // SDL takes the event for the window it was sent to.
    if (!IsOwnWindow(event.event))
        return true;
    KnownSize* known = nullptr;
    for (KnownSize& size : g_known_sizes)
        if (size.window == event.event) {
            known = &size;
            break;
        }
    if (!event.send_event) {
        if (event.window != event.event)
            return true;
        // A new window takes the place of one that has gone.
        for (KnownSize& size : g_known_sizes)
            if (!known && !IsOwnWindow(size.window))
                known = &size;
        if (known)
            *known = {event.window, event.width, event.height};
        return true;
    }
    if (!known)
        return false;
    event.width = known->width;
    event.height = known->height;
    return true;
}

// Whether SDL's X11 driver is to see the event, once the conversion that was
// there has made it.
bool ReachesSDL(XEvent& event)
{
    switch (event.type) {
    case ClientMessage:
        return !IsDropMessage(event.xclient.message_type);
    case SelectionNotify:
        return !IsOwnWindow(event.xselection.requestor);
    case PropertyNotify:
        if (event.xproperty.send_event)
            return false;
        if (IsOwnWindow(event.xproperty.window) && ReadPropertyOf(event.xproperty.atom)) {
            Hold(event);
            return false;
        }
        return true;
    case ConfigureNotify:
        return SizeFromTheDisplay(event.xconfigure);
    default:
        return true;
    }
}

// Whether SDL may read the property as it does: absent, of another type (the
// display then gives no items), or in items of 32 bits.
bool SafeToRead(Display* display, ::Window window, const ReadProperty& property, Atom atom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, atom, 0, property.length, False,
                                          property.type, &type, &format, &count, &left, &data);
    if (data)
        XFree(data);
    return status != Success || type != property.type || format == 32 || count == 0;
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
    Display* display = XWindowOf(window).display;
    if (!display)
        return;
    for (size_t i = 0; i < kDropMessageNames.size(); ++i)
        g_drop_messages[i].store(XInternAtom(display, kDropMessageNames[i], False));
    for (size_t i = 0; i < kReadProperties.size(); ++i)
        g_read_properties[i].store(XInternAtom(display, kReadProperties[i].name, False));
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

void ForgetHeldChanges(SDL_Window* window)
{
    const unsigned long id = XWindowOf(window).window;
    std::lock_guard lock(g_held_mutex);
    std::erase_if(g_held, [id](const XEvent& event) { return event.xproperty.window == id; });
}

void PassCheckedPropertyChanges()
{
    std::vector<XEvent> held;
    {
        std::lock_guard lock(g_held_mutex);
        held.swap(g_held);
    }
    if (held.empty())
        return;
    // SDL's one display (the changes of a window go before the window
    // does). While it is grabbed no other client changes a property between
    // the check and SDL's reading.
    Display* display = held.front().xproperty.display;
    XGrabServer(display);
    for (XEvent& event : held) {
        const XPropertyEvent& change = event.xproperty;
        const ReadProperty* property = ReadPropertyOf(change.atom);
        if (!property)
            continue;
        if (SafeToRead(display, change.window, *property, change.atom)) {
            XPutBackEvent(display, &event);
            continue;
        }
        if (g_misformats++ < kMostMisformatsLogged)
            Log(logcat::Ui(), spdlog::level::warn,
                "Another X client wrote the window's {} in items of another size than 32 bits; "
                "it is taken away.{}",
                property->name,
                g_misformats == kMostMisformatsLogged ? " Further ones are not logged." : "");
        XDeleteProperty(display, change.window, change.atom);
    }
    SDL_PumpEvents();
    XUngrabServer(display);
    XFlush(display);
}

} // namespace vell::ui

#include "runtime/ui/display_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <string>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell::ui {
namespace {

std::atomic<bool> g_ending{false};

// The handler that was there before this program's, when it is not Xlib's own.
std::atomic<XErrorHandler> g_previous{nullptr};

// The program's own windows; 0 marks a free slot. Read by the handlers on any
// thread, so without a lock.
std::array<std::atomic<unsigned long>, 4> g_own_windows{};

// Refused requests logged; past the bound a run of them (one a frame) is not.
constexpr int kMostRefusalsLogged = 100;
std::atomic<int> g_refusals{0};

[[noreturn]] void EndTheProgram(const std::string& text)
{
    // Two threads may lose the display at once: the first one ends the
    // process, the others wait for that.
    if (g_ending.exchange(true))
        for (;;)
            pause();
    // Should logging block, the alarm's default action ends the process.
    alarm(2);
    Log(logcat::Ui(), spdlog::level::critical, "{}", text);
    FlushLogging();
    _exit(1);
}

// What the display refused: the error's name and the core request's as
// Xlib's error database gives them ("BadLength (poly request too large or
// internal Xlib length error)", "X_ChangeProperty"; an extension's request by
// its numbers), and what the error names, as Xlib's own handler tells it: a
// resource, an atom or a value. Makes no request: a handler must not.
std::string DescribeRefusal(Display* display, const XErrorEvent& event)
{
    char error[160] = "?";
    XGetErrorText(display, event.error_code, error, sizeof(error));
    char request[160] = "";
    if (event.request_code < 128)
        XGetErrorDatabaseText(display, "XRequest", std::to_string(event.request_code).c_str(), "",
                              request, sizeof(request));
    const std::string request_text =
        fmt::format("{}request {}.{}",
                    request[0]                  ? fmt::format("{}, ", request)
                    : event.request_code >= 128 ? std::string("an extension's ")
                                                : std::string("unknown "),
                    unsigned(event.request_code), unsigned(event.minor_code));
    const char* named = nullptr;
    switch (event.error_code) {
    case BadValue:
        named = "value";
        break;
    case BadAtom:
        named = "atom";
        break;
    case BadWindow:
    case BadPixmap:
    case BadCursor:
    case BadFont:
    case BadDrawable:
    case BadColor:
    case BadGC:
    case BadIDChoice:
        named = "resource";
        break;
    default:
        // An extension's error names a resource of its own or nothing.
        if (event.error_code >= FirstExtensionError)
            named = "resource";
    }
    return named ? fmt::format("{}, {}, {} {:#x}", error, request_text, named, event.resourceid)
                 : fmt::format("{}, {}", error, request_text);
}

int OnXError(Display* display, XErrorEvent* event)
{
    const bool window_gone = (event->error_code == BadWindow || event->error_code == BadDrawable) &&
                             IsOwnWindow(event->resourceid);
    if (window_gone)
        EndTheProgram(fmt::format(
            "The display refused a request of this program on its window ({}): the window "
            "was destroyed by another program or the display is going away. The program ends.",
            DescribeRefusal(display, *event)));
    const int refusal = g_refusals.fetch_add(1);
    if (refusal < kMostRefusalsLogged)
        Log(logcat::Ui(), spdlog::level::err,
            "The display refused a request of this program ({}); the game goes on without "
            "it.{}",
            DescribeRefusal(display, *event),
            refusal + 1 == kMostRefusalsLogged ? " Further refused requests are not logged." : "");
    if (const XErrorHandler previous = g_previous.load())
        return previous(display, event);
    return 0;
}

int OnXIOError(Display* display)
{
    const char* name = display ? XDisplayString(display) : nullptr;
    EndTheProgram(fmt::format(
        "The connection to the display {} was lost (the X server stopped, or another program "
        "closed this program's connection). The program ends.",
        name && *name ? name : "?"));
}

} // namespace

bool IsOwnWindow(unsigned long window)
{
    if (window == 0)
        return false;
    for (const std::atomic<unsigned long>& own : g_own_windows)
        if (own.load() == window)
            return true;
    return false;
}

void EndOnDisplayLoss()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    // Xlib hands out its own handler when asked to put it back.
    const XErrorHandler before = XSetErrorHandler(nullptr);
    const XErrorHandler xlib_own = XSetErrorHandler(before);
    // SDL's X11 driver, when it is up already, has its handler there, which
    // hands every error on to Xlib's: then that one is not called either.
    if (before != xlib_own && SDL_WasInit(SDL_INIT_VIDEO) == 0)
        g_previous.store(before);
    XSetErrorHandler(&OnXError);
    XSetIOErrorHandler(&OnXIOError);
}

XWindow XWindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

void WatchOwnWindow(SDL_Window* window)
{
    const unsigned long id = XWindowOf(window).window;
    if (id == 0)
        return;
    for (std::atomic<unsigned long>& slot : g_own_windows) {
        unsigned long free = 0;
        if (slot.compare_exchange_strong(free, id))
            return;
    }
    Log(logcat::Ui(), spdlog::level::warn,
        "X window {:#x} is not watched: an error on it is taken as one the program survives", id);
}

void ForgetOwnWindow(SDL_Window* window)
{
    const unsigned long id = XWindowOf(window).window;
    for (std::atomic<unsigned long>& slot : g_own_windows) {
        unsigned long expected = id;
        if (id != 0 && slot.compare_exchange_strong(expected, 0))
            return;
    }
}

} // namespace vell::ui

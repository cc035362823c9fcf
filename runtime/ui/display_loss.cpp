#include "runtime/ui/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell::ui {
namespace {

std::atomic<bool> g_ending{false};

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

int OnXError(Display* display, XErrorEvent* event)
{
    char name[160] = "?";
    XGetErrorText(display, event->error_code, name, sizeof(name));
    EndTheProgram(fmt::format(
        "The display refused a request of this program ({}, request {}.{}, resource {:#x}): its "
        "window was destroyed by another program or the display is going away. The program ends.",
        name, unsigned(event->request_code), unsigned(event->minor_code), event->resourceid));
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

void EndOnDisplayLoss()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    XSetErrorHandler(&OnXError);
    XSetIOErrorHandler(&OnXIOError);
}

} // namespace vell::ui

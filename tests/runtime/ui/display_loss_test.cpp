// The program's X error handlers as they stand among others: an error the
// program survives reaches the handler that was there before (another
// library's), and the program goes on.
#include <cstdio>
#include <cstdlib>

#include <gmock/gmock.h>

#include "runtime/log/logging.h"
#include "runtime/ui/display_loss.h"

// Last: Xlib's macros would change the names above.
#include <X11/Xlib.h>

namespace vell::ui {
namespace {

int g_heard = 0;

int CountingHandler(Display*, XErrorEvent* event)
{
    if (event->error_code == BadWindow)
        ++g_heard;
    return 0;
}

TEST(DisplayLossHandlers, AnErrorTheProgramSurvivesReachesTheHandlerThatWasThere)
{
    Display* probe = XOpenDisplay(nullptr);
    if (!probe)
        GTEST_SKIP() << "needs a display (the gl tests run under xvfb-run)";
    XCloseDisplay(probe);
    // The handlers are the process's: a process of the test's own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InitLoggingEarly();
            XSetErrorHandler(&CountingHandler);
            EndOnDisplayLoss();
            Display* display = XOpenDisplay(nullptr);
            if (!display)
                std::exit(3);
            // A window of this connection's own, gone: no window of anyone's.
            const Window gone =
                XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
            XDestroyWindow(display, gone);
            XSync(display, False);
            XMapWindow(display, gone);
            XSync(display, False);
            std::fprintf(stderr, "heard %d\n", g_heard);
            XCloseDisplay(display);
            std::exit(g_heard == 1 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0),
        ::testing::AllOf(::testing::HasSubstr("The display refused a request of this program "
                                              "(BadWindow (invalid Window parameter), "
                                              "X_MapWindow, request 8.0, resource 0x"),
                         ::testing::HasSubstr("heard 1")));
}

} // namespace
} // namespace vell::ui

#include "runtime/ui/sdl_windowed_app_context.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/ui/display_loss.h"
#include "runtime/ui/other_clients.h"
#include "runtime/ui/sdl_window.h"

namespace vell::ui {
namespace {

// A hang-up (the terminal closed, the user logged out) asks the program to end
// as a termination signal does: SDL turns that one into a request to quit, and
// while a message box the program waits for shows, the box's own handler takes
// the box down. Without a handler for it the signal ends the program as it
// would have.
void HangUpAsTermination(int)
{
    struct sigaction term {};
    sigaction(SIGTERM, nullptr, &term);
    if (term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN) {
        raise(SIGTERM);
        return;
    }
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
}

// A driver SDL takes when no display opens, which shows nothing. It counts as
// chosen only when SDL_VIDEODRIVER names it (tests and tools run so).
bool WindowlessStandIn(const char* driver)
{
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)
        return false;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return !asked || std::strstr(asked, driver) == nullptr;
}

void HangUpEndsLikeTermination()
{
    struct sigaction previous {};
    sigaction(SIGHUP, nullptr, &previous);
    // A hang-up ignored by whoever started the program (nohup) stays ignored.
    if (previous.sa_handler != SIG_DFL)
        return;
    struct sigaction action {};
    action.sa_handler = &HangUpAsTermination;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

} // namespace

SDLWindowedAppContext::~SDLWindowedAppContext()
{
    if (initialized_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SDLWindowedAppContext::Initialize()
{
    // Before SDL's X11 driver opens the display and puts its own error
    // handler in front of the one there.
    EndOnDisplayLoss();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log(logcat::Ui(), spdlog::level::err, "SDL could not start its video subsystem: {}",
            SDL_GetError());
        return false;
    }
    initialized_ = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || WindowlessStandIn(driver)) {
        // SDL falls back to a driver without any window when no display
        // opens: the game would run on, unseen, for ever.
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        Log(logcat::Ui(), spdlog::level::err,
            "No display could be opened (DISPLAY {}, WAYLAND_DISPLAY {}), so the game has "
            "no window to show. The program ends. Start it where a display is open.",
            display && *display ? fmt::format("is {}", display) : std::string("is not set"),
            wayland && *wayland ? fmt::format("is {}", wayland) : std::string("is not set"));
        return false;
    }
    HangUpEndsLikeTermination();
    TakeNoDrops();
    // Work handed over from other threads wakes the loop through an event of its own.
    wake_event_ = SDL_RegisterEvents(1);
    if (wake_event_ == uint32_t(-1)) {
        Log(logcat::Ui(), spdlog::level::err,
            "SDL has no user event left for the UI thread's queue");
        return false;
    }
    Log(logcat::Ui(), spdlog::level::debug, "UI thread on SDL video driver '{}'", driver);
    return true;
}

int SDLWindowedAppContext::RunMainMessageLoop()
{
    using Clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kTickRate));
    auto next_tick = Clock::now();
    while (!quit_) {
        const auto now = Clock::now();
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - now);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, int(std::clamp<int64_t>(wait.count(), 0, 100))) == 1)
            DispatchEvent(event);
        PumpOnce();
        if (quit_)
            break;
        FlushLoggingWhenDue();
        if (Clock::now() >= next_tick) {
            TickWindows();
            next_tick += period;
            // A turn that ran long starts a new schedule instead of catching up.
            if (Clock::now() > next_tick + period)
                next_tick = Clock::now() + period;
        }
    }
    return 0;
}

void SDLWindowedAppContext::PumpOnce()
{
    PassCheckedPropertyChanges();
    SDL_Event event;
    while (!quit_ && SDL_PollEvent(&event) == 1)
        DispatchEvent(event);
    std::deque<std::function<void()>> immediate;
    {
        std::lock_guard lock(queue_mutex_);
        immediate.swap(queue_);
    }
    RunQueue(immediate);
    std::deque<std::function<void()>> deferred;
    {
        std::lock_guard lock(queue_mutex_);
        deferred.swap(deferred_);
    }
    RunQueue(deferred);
}

void SDLWindowedAppContext::DispatchEvent(const SDL_Event& event)
{
    if (event.type == wake_event_) {
        wake_pending_.store(false);
        return;
    }
    if (event.type == SDL_QUIT) {
        // The system asks the program to end (the last window closed, a signal):
        // that is the same as closing the window; without one the loop ends.
        if (windows_.empty()) {
            QuitFromUIThread();
            return;
        }
        windows_.front()->RequestClose();
        return;
    }
    // A window may go away while an event is handled (its listener deletes it).
    const std::vector<SDLWindow*> windows = windows_;
    for (SDLWindow* window : windows)
        if (std::find(windows_.begin(), windows_.end(), window) != windows_.end())
            window->HandleEvent(event);
}

void SDLWindowedAppContext::RunQueue(std::deque<std::function<void()>>& queue)
{
    while (!queue.empty()) {
        std::function<void()> function = std::move(queue.front());
        queue.pop_front();
        function();
    }
}

void SDLWindowedAppContext::TickWindows()
{
    const std::vector<SDLWindow*> windows = windows_;
    for (SDLWindow* window : windows)
        if (std::find(windows_.begin(), windows_.end(), window) != windows_.end())
            window->Tick();
}

void SDLWindowedAppContext::CallInUIThread(std::function<void()> function)
{
    {
        std::lock_guard lock(queue_mutex_);
        queue_.push_back(std::move(function));
    }
    WakeLoop();
}

void SDLWindowedAppContext::CallInUIThreadDeferred(std::function<void()> function)
{
    {
        std::lock_guard lock(queue_mutex_);
        deferred_.push_back(std::move(function));
    }
    WakeLoop();
}

void SDLWindowedAppContext::ExecutePendingFunctionsFromUIThread(bool)
{
    // Functions queued by the functions run here run too, until nothing is left.
    for (;;) {
        std::deque<std::function<void()>> immediate;
        std::deque<std::function<void()>> deferred;
        {
            std::lock_guard lock(queue_mutex_);
            immediate.swap(queue_);
            deferred.swap(deferred_);
        }
        if (immediate.empty() && deferred.empty())
            return;
        RunQueue(immediate);
        RunQueue(deferred);
    }
}

void SDLWindowedAppContext::QuitFromUIThread()
{
    quit_ = true;
}

void SDLWindowedAppContext::WakeLoop()
{
    if (!initialized_ || wake_pending_.exchange(true))
        return;
    SDL_Event event{};
    event.type = wake_event_;
    if (SDL_PushEvent(&event) != 1)
        wake_pending_.store(false);
}

void SDLWindowedAppContext::AddWindow(SDLWindow* window)
{
    windows_.push_back(window);
}

void SDLWindowedAppContext::RemoveWindow(SDLWindow* window)
{
    std::erase(windows_, window);
}

} // namespace vell::ui

// The UI thread's context on SDL2: the event loop of the program's windows and
// the queues through which other threads hand the UI thread work.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "runtime/ui/windowed_app_context.h"

union SDL_Event;

namespace vell::ui {

class SDLWindow;

class SDLWindowedAppContext : public WindowedAppContext {
  public:
    // The thread that constructs the context is the UI thread.
    SDLWindowedAppContext() = default;
    ~SDLWindowedAppContext() override;

    // Starts SDL's video and event subsystems; false (with the reason logged)
    // when there is no display to show anything on.
    bool Initialize() override;
    int RunMainMessageLoop() override;
    void CallInUIThread(std::function<void()> function) override;
    void CallInUIThreadDeferred(std::function<void()> function) override;
    void ExecutePendingFunctionsFromUIThread(bool is_final) override;
    void QuitFromUIThread() override;

    // Handles the SDL events that are waiting and runs the queued functions
    // once, without waiting; the loop does the same every turn. Tests drive
    // the context with it after pushing synthetic events.
    void PumpOnce();
    // Hands one event to the windows, as the loop does.
    void DispatchEvent(const SDL_Event& event);

    // The loop ticks every window about this often (its overlays build a frame).
    static constexpr double kTickRate = 60.0;

  private:
    friend class SDLWindow;
    void AddWindow(SDLWindow* window);
    void RemoveWindow(SDLWindow* window);
    void RunQueue(std::deque<std::function<void()>>& queue);
    void TickWindows();
    void WakeLoop();

    bool initialized_ = false;
    bool quit_ = false;
    uint32_t wake_event_ = 0;
    std::mutex queue_mutex_;
    std::deque<std::function<void()>> queue_;
    std::deque<std::function<void()>> deferred_;
    std::atomic<bool> wake_pending_{false};
    std::vector<SDLWindow*> windows_;
};

} // namespace vell::ui

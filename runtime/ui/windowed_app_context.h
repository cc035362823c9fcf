// The UI thread's context: its message loop and the queues through which other
// threads hand it work. The thread that constructs the context is the UI thread.
#pragma once

#include <functional>

namespace vell::ui {

class WindowedAppContext {
  public:
    virtual ~WindowedAppContext() = default;

    // Prepares the loop (the windowing toolkit, its event source); false when
    // the program cannot show anything.
    virtual bool Initialize() = 0;
    // Runs until QuitFromUIThread; returns the process exit code.
    virtual int RunMainMessageLoop() = 0;

    // Queue a function to run on the UI thread; callable from any thread.
    // Deferred functions run after the functions queued before them and after
    // the current event has been handled.
    virtual void CallInUIThread(std::function<void()> function) = 0;
    virtual void CallInUIThreadDeferred(std::function<void()> function) = 0;
    // Runs what is queued; after the loop has ended, once more with
    // is_final false so that late work still runs.
    virtual void ExecutePendingFunctionsFromUIThread(bool is_final) = 0;
    // Ends the message loop; UI thread only.
    virtual void QuitFromUIThread() = 0;
};

} // namespace vell::ui

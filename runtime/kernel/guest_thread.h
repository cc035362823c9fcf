// A guest thread: a host thread wrapped as a kernel object. It is created
// suspended, runs its body once resumed, and is signalled when the body has
// returned, with the body's result as its exit code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/kernel/kernel_object.h"

namespace vell::kernel {

class GuestThread : public KernelObject {
  public:
    using Body = std::function<uint32_t()>;

    GuestThread(std::string name, Body body);

    const std::string& name() const { return name_; }
    // Starts the thread on its first call; later calls do nothing.
    void Resume();
    bool started() const { return started_.load(); }
    // Valid once the thread is signalled.
    uint32_t exit_code() const { return exit_code_.load(); }

    // Waits for the host thread to end when its body has returned. A thread
    // still running cannot be stopped from outside: it keeps itself alive
    // until its body returns.
    void Reap();

  protected:
    ~GuestThread() override;

  private:
    void Run();

    std::string name_;
    Body body_;
    std::mutex start_mutex_;
    std::atomic<bool> started_{false};
    std::atomic<uint32_t> exit_code_{0};
    std::thread host_;
};

} // namespace vell::kernel

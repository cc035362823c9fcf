// The console kernel's state: the running title (its id and command line),
// its guest threads and the achievement manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/kernel/achievement_manager.h"
#include "runtime/kernel/guest_thread.h"

namespace vell::kernel {

class KernelState {
  public:
    KernelState() = default;
    // Joins the threads whose bodies have returned.
    virtual ~KernelState();
    KernelState(const KernelState&) = delete;
    KernelState& operator=(const KernelState&) = delete;

    virtual AchievementManager* achievement_manager() { return &achievements_; }

    // Asks the title to stop: from now on title_terminating() is true, which
    // the title's loops and waits observe. Host threads cannot be stopped from
    // outside, so whoever terminates the title then ends the process: the
    // first call runs the services' program-end steps (program_end.h) before
    // it returns, each within its short bound.
    virtual void TerminateTitle();
    bool title_terminating() const { return terminating_.load(); }

    // The running title: its id (from the image's execution information, 0
    // when it has none) and the command line its start-up code splits.
    void SetTitle(uint32_t title_id, std::string command_line);
    uint32_t title_id() const;
    std::string command_line() const;

    // A suspended guest thread of the title; the kernel state keeps a
    // reference until it is destroyed.
    ObjectRef<GuestThread> CreateThread(std::string name, GuestThread::Body body);

  private:
    AchievementManager achievements_;
    std::atomic<bool> terminating_{false};
    mutable std::mutex mutex_;
    uint32_t title_id_ = 0;
    std::string command_line_;
    std::vector<ObjectRef<GuestThread>> threads_;
};

// The kernel state the platform layer reaches; null until InitializeKernel.
KernelState* CurrentKernelState();

// Brings up the kernel services on a new kernel state and makes it the
// current one (the runtime calls it from Setup).
void InitializeKernel(KernelState& kernel_state);
// Undoes InitializeKernel when that state goes away.
void ShutdownKernel(KernelState& kernel_state);

} // namespace vell::kernel

// Steps kept under an owner's key and run together, for the registries of
// steps services leave with the runtime (a title's teardown, the program's
// end).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vell::kernel {

class KeyedSteps {
  public:
    // One step per owner key; a second one under the same key replaces the
    // first. Any thread.
    void set(const void* owner, std::function<void()> step);
    void remove(const void* owner);
    // Runs every step on the calling thread, in the order their keys were
    // first set, without the lock held (a step may set or remove steps).
    void run();

  private:
    std::mutex mutex_;
    std::vector<std::pair<const void*, std::shared_ptr<std::function<void()>>>> steps_;
};

} // namespace vell::kernel

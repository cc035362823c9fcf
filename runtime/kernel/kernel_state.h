// The console kernel's state as the launcher reaches it: the running title and
// its achievement manager.
#pragma once

#include <cstdint>

namespace vell::kernel {

class AchievementManager {
  public:
    virtual ~AchievementManager() = default;
    virtual void UnregisterCallback(uint64_t id) = 0;
};

class KernelState {
  public:
    virtual ~KernelState() = default;
    virtual AchievementManager* achievement_manager() = 0;
    // Stops every guest thread of the running title.
    virtual void TerminateTitle() = 0;
};

} // namespace vell::kernel

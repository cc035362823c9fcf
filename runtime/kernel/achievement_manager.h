// Awards of the signed-in profile, and the notification of each award the
// title unlocks (the overlay's toast listens to it). The system services
// publish the profile and unlock awards; the overlay dialogs read them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vell::kernel {

struct Achievement {
    uint32_t id = 0;
    std::string name;
    std::string description;
    uint32_t points = 0;
    bool unlocked = false;
    int64_t unlock_time = 0; // seconds since 1970, when unlocked
};

struct AchievementEvent {
    uint32_t user = 0;
    std::string profile;
    Achievement achievement;
};

// The local date and time of an unlock ("2026-12-17 18:40"), as the
// overlays show it.
std::string FormatUnlockTime(int64_t seconds);

class AchievementManager {
  public:
    using Callback = std::function<void(const AchievementEvent&)>;

    struct ProfileAwards {
        bool signed_in = false;
        uint32_t user = 0;
        std::string profile;
        std::vector<Achievement> awards;
    };

    virtual ~AchievementManager() = default;

    // Callbacks run on the thread that unlocks an award, outside the
    // manager's lock. Ids start at 1.
    uint64_t RegisterNotificationCallback(Callback callback);
    virtual void UnregisterCallback(uint64_t id);

    // The signed-in profile and its awards; replaces what was there.
    void SetProfile(uint32_t user, std::string profile, std::vector<Achievement> awards);
    void ClearProfile();
    ProfileAwards Current() const;

    // Marks an award of the profile unlocked at the time and notifies every
    // callback. False (and no notification) when there is no such award or it
    // was unlocked already.
    bool Unlock(uint32_t id, int64_t time);

  private:
    mutable std::mutex mutex_;
    ProfileAwards profile_;
    std::map<uint64_t, Callback> callbacks_;
    uint64_t next_id_ = 1;
};

} // namespace vell::kernel

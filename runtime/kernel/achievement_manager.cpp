/*
 * Holds one profile with its awards, and the callbacks to notify, under one mutex. Unlock marks
 * the award in place and then runs the callbacks with the lock released; Current hands out a copy,
 * which later unlocks do not change.
 */
#include "runtime/kernel/achievement_manager.h"

#include <algorithm>
#include <ctime>

namespace vell::kernel {

std::string FormatUnlockTime(int64_t seconds)
{
    const std::time_t time = std::time_t(seconds);
    std::tm local{};
    // Fills a buffer of our own, where localtime would share a static one between threads. The
    // time is in the host's time zone.
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

uint64_t AchievementManager::RegisterNotificationCallback(Callback callback)
{
    std::lock_guard lock(mutex_);
    const uint64_t id = next_id_++;
    callbacks_.emplace(id, std::move(callback));
    return id;
}

void AchievementManager::UnregisterCallback(uint64_t id)
{
    std::lock_guard lock(mutex_);
    callbacks_.erase(id);
}

void AchievementManager::SetProfile(uint32_t user, std::string profile,
                                    std::vector<Achievement> awards)
{
    std::lock_guard lock(mutex_);
    profile_ = {true, user, std::move(profile), std::move(awards)};
}

void AchievementManager::ClearProfile()
{
    std::lock_guard lock(mutex_);
    profile_ = {};
}

AchievementManager::ProfileAwards AchievementManager::Current() const
{
    std::lock_guard lock(mutex_);
    return profile_;
}

bool AchievementManager::Unlock(uint32_t id, int64_t time)
{
    AchievementEvent event;
    std::vector<Callback> callbacks;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(profile_.awards.begin(), profile_.awards.end(),
                               [id](const Achievement& a) { return a.id == id; });
        // The end test must come before the look at the award, as there is none to read when the
        // id is unknown.
        if (!profile_.signed_in || it == profile_.awards.end() || it->unlocked)
            return false;
        it->unlocked = true;
        it->unlock_time = time;
        // The event and the callbacks are copied here and used after the lock is released, so a
        // callback can call the manager without deadlocking. Ids only rise, so the map yields
        // callbacks in order of registration.
        event = {profile_.user, profile_.profile, *it};
        for (const auto& [unused, callback] : callbacks_)
            callbacks.push_back(callback);
    }
    for (const Callback& callback : callbacks)
        callback(event);
    return true;
}

} // namespace vell::kernel

/*
 * Fans system notifications out to per-listener queues. Creating a listener records a weak pointer
 * in a process-wide registry. Posting turns the id into an area bit, collects the live listeners
 * whose mask has that bit under the registry lock, then pushes to each under the listener's own
 * lock, and next drains the queue. The pop-up position is a separate atomic with no tie to the
 * queues.
 */
#include "runtime/kernel/notifications.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace vell::kernel {

namespace {

std::atomic<uint32_t> g_position{0};

struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<NotificationListener>> listeners;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

uint32_t NotificationArea(uint32_t id)
{
    // The five bits are a bit number: 0x0A000001 >> 25 is 5, which gives 1 << 5 = 0x20, while 0x0A
    // gives 0 and so 0x01.
    return 1u << ((id >> 25) & 0x1F);
}

bool NotificationListener::next(uint32_t wantedId, Notification& out)
{
    std::lock_guard lock(mutex_);
    // On an empty queue begin() equals end(), so the one check below covers both ways of choosing.
    auto it = wantedId == 0 ? queue_.begin()
                            : std::find_if(queue_.begin(), queue_.end(),
                                           [&](const Notification& n) { return n.id == wantedId; });
    if (it == queue_.end())
        return false;
    out = *it;
    queue_.erase(it);
    return true;
}

size_t NotificationListener::pending() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void NotificationListener::push(Notification n)
{
    std::lock_guard lock(mutex_);
    queue_.push_back(n);
}

std::shared_ptr<NotificationListener> CreateNotificationListener(uint32_t areaMask)
{
    auto listener = std::make_shared<NotificationListener>(areaMask);
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // Listeners that have ended are dropped here, so the list stays as long as
    // the set of live listeners.
    std::erase_if(registry.listeners, [](const auto& weak) { return weak.expired(); });
    registry.listeners.push_back(listener);
    return listener;
}

void PostNotification(uint32_t id, uint32_t param)
{
    const uint32_t area = NotificationArea(id);
    // Strong references keep each listener alive until its push, even if its last owner lets go
    // once the registry lock is released.
    std::vector<std::shared_ptr<NotificationListener>> targets;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        for (const auto& weak : registry.listeners)
            if (auto listener = weak.lock(); listener && (listener->areaMask() & area))
                targets.push_back(std::move(listener));
    }
    for (const auto& listener : targets)
        listener->push({id, param});
}

void SetNotificationPosition(uint32_t position)
{
    // Relaxed order is enough, as the value stands alone and publishes no other data.
    g_position.store(position, std::memory_order_relaxed);
}

uint32_t NotificationPosition()
{
    return g_position.load(std::memory_order_relaxed);
}

} // namespace vell::kernel

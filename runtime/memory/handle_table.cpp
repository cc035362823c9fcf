/*
 * Maps 32-bit handles to shared objects under one mutex. Lookups return a shared_ptr copied under
 * the lock, so an object stays alive for its user even if another thread removes the handle
 * meanwhile. Removal moves the object out of the map first and lets it be destroyed after the lock
 * is released.
 */
#include "runtime/memory/handle_table.h"

namespace vell {

uint64_t HandleTable::NextId()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

uint32_t HandleTable::add(std::shared_ptr<HandleObject> object)
{
    std::lock_guard lock(mutex_);
    for (;;) {
        uint32_t handle = next_;
        // Handles step by 4 from 0x1000 to 0xFFFFEFFC and then start over; the loop passes over
        // those still open.
        next_ += 4;
        if (next_ < 0x1000 || next_ >= 0xFFFFF000)
            next_ = 0x1000;
        if (!objects_.count(handle)) {
            objects_.emplace(handle, std::move(object));
            return handle;
        }
    }
}

std::shared_ptr<HandleObject> HandleTable::find(uint32_t handle) const
{
    std::lock_guard lock(mutex_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
}

bool HandleTable::remove(uint32_t handle)
{
    return take(handle) != nullptr; // released here, outside the lock
}

std::shared_ptr<HandleObject> HandleTable::take(uint32_t handle)
{
    std::lock_guard lock(mutex_);
    auto it = objects_.find(handle);
    if (it == objects_.end())
        return nullptr;
    std::shared_ptr<HandleObject> object = std::move(it->second);
    objects_.erase(it);
    // Counted under the lock that add also takes, so the count has moved before the handle can be
    // issued again.
    removals_.fetch_add(1, std::memory_order_release);
    return object;
}

void HandleTable::clear()
{
    std::unordered_map<uint32_t, std::shared_ptr<HandleObject>> doomed;
    {
        std::lock_guard lock(mutex_);
        doomed.swap(objects_);
        // Adds one per handle closed. next_ is not reset, so later handles continue the sequence.
        removals_.fetch_add(doomed.size(), std::memory_order_release);
    }
    doomed.clear();
}

size_t HandleTable::count() const
{
    std::lock_guard lock(mutex_);
    return objects_.size();
}

} // namespace vell

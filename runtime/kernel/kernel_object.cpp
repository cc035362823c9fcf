/*
 * Deletes a kernel object with its last reference, and lets threads block until its one-way
 * signalled flag, guarded by the mutex, is set.
 */
#include "runtime/kernel/kernel_object.h"

namespace vell::kernel {

void KernelObject::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference; the
    // acquire-release order makes other holders' earlier writes visible to the destructor.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

uint32_t KernelObject::Wait(uint32_t, uint32_t, uint32_t,
                            std::optional<std::chrono::milliseconds> timeout)
{
    std::unique_lock lock(mutex_);
    if (!timeout) {
        signalled_changed_.wait(lock, [this] { return signalled_; });
        return kStatusSuccess;
    }
    return signalled_changed_.wait_for(lock, *timeout, [this] { return signalled_; })
               ? kStatusSuccess
               : kStatusTimeout;
}

bool KernelObject::signalled() const
{
    std::lock_guard lock(mutex_);
    return signalled_;
}

void KernelObject::Signal()
{
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    signalled_changed_.notify_all();
}

} // namespace vell::kernel

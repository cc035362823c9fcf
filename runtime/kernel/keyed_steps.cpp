/*
 * Keeps one callable per owner key in a mutex-guarded vector and runs them in insertion order. The
 * callables sit behind shared pointers, so run can copy the list under the lock and call from the
 * copy.
 */
#include "runtime/kernel/keyed_steps.h"

#include <algorithm>

namespace vell::kernel {

void KeyedSteps::set(const void* owner, std::function<void()> step)
{
    auto shared = std::make_shared<std::function<void()>>(std::move(step));
    std::lock_guard lock(mutex_);
    auto it = std::find_if(steps_.begin(), steps_.end(),
                           [owner](const auto& entry) { return entry.first == owner; });
    // Replacing in place keeps the key's position; a key removed and set again goes to the end.
    if (it != steps_.end())
        it->second = std::move(shared);
    else
        steps_.emplace_back(owner, std::move(shared));
}

void KeyedSteps::remove(const void* owner)
{
    // Declared before the lock, so it is destroyed after the unlock: destroying a callable can run
    // code that calls back into this object.
    std::shared_ptr<std::function<void()>> removed; // released without the lock
    std::lock_guard lock(mutex_);
    auto it = std::find_if(steps_.begin(), steps_.end(),
                           [owner](const auto& entry) { return entry.first == owner; });
    if (it == steps_.end())
        return;
    removed = std::move(it->second);
    steps_.erase(it);
}

void KeyedSteps::run()
{
    // A step removed while this run is under way still runs, as the copy holds it; one set
    // meanwhile waits for the next run.
    std::vector<std::shared_ptr<std::function<void()>>> run;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : steps_)
            run.push_back(entry.second);
    }
    for (const auto& step : run)
        (*step)();
}

} // namespace vell::kernel

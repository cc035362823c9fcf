#include "runtime/kernel/title_teardown.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vell::kernel {
namespace {

struct Steps {
    std::mutex mutex;
    std::vector<std::pair<const void*, std::shared_ptr<std::function<void()>>>> steps;
};

Steps& TheSteps()
{
    static Steps steps;
    return steps;
}

} // namespace

void SetTitleTeardownStep(const void* owner, std::function<void()> step)
{
    auto shared = std::make_shared<std::function<void()>>(std::move(step));
    Steps& s = TheSteps();
    std::lock_guard lock(s.mutex);
    auto it = std::find_if(s.steps.begin(), s.steps.end(),
                           [owner](const auto& entry) { return entry.first == owner; });
    if (it != s.steps.end())
        it->second = std::move(shared);
    else
        s.steps.emplace_back(owner, std::move(shared));
}

void RemoveTitleTeardownStep(const void* owner)
{
    std::shared_ptr<std::function<void()>> removed; // released without the lock
    Steps& s = TheSteps();
    std::lock_guard lock(s.mutex);
    auto it = std::find_if(s.steps.begin(), s.steps.end(),
                           [owner](const auto& entry) { return entry.first == owner; });
    if (it == s.steps.end())
        return;
    removed = std::move(it->second);
    s.steps.erase(it);
}

void RunTitleTeardownSteps()
{
    std::vector<std::shared_ptr<std::function<void()>>> run;
    {
        Steps& s = TheSteps();
        std::lock_guard lock(s.mutex);
        for (const auto& entry : s.steps)
            run.push_back(entry.second);
    }
    for (const auto& step : run)
        (*step)();
}

} // namespace vell::kernel

/*
 * Queues asynchronous requests and completes them on a step counter instead of a clock.
 * StartRequest marks the record pending and queues the work with the step it is due on;
 * StepRequests advances the counter, runs what is due and fills the records, then runs the hooks.
 * One mutex guards the shared state, and work and hooks are called with it released.
 */
#include "platform/sys/sys_requests.h"

#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/sys/sys_input.h"
#include "platform/sys/sys_overlapped.h"
#include "runtime/kernel/title_teardown.h"

namespace vell::sys {

namespace {

struct Pending {
    GuestAddr record;
    // Absolute step number, fixed at the start, so a later SetRequestDelay leaves waiting requests
    // alone.
    uint64_t dueStep;
    RequestWork work;
};

struct Requests {
    std::mutex mutex;
    std::deque<Pending> pending;
    uint64_t step = 0;
    uint32_t delay = 1;
    std::map<uint64_t, std::function<void()>> hooks;
    uint64_t nextHook = 1;
};

Requests& TheRequests()
{
    static Requests requests;
    return requests;
}

} // namespace

uint32_t StartRequest(GuestAddr record, RequestWork work)
{
    if (!BeginOverlapped(record))
        return kErrorBadArguments;
    Requests& r = TheRequests();
    // A title may end with requests waiting: their work and records belong to
    // its memory, so its teardown drops them before the next title steps.
    kernel::SetTitleTeardownStep(&r, &CancelRequests);
    std::lock_guard lock(r.mutex);
    // With step 5 and delay 1 the request is due on step 6, the next one.
    r.pending.push_back({record, r.step + r.delay, std::move(work)});
    return kErrorIoPending;
}

uint32_t RunRequest(GuestAddr record, RequestWork work)
{
    if (record != 0)
        return StartRequest(record, std::move(work));
    // Without a record, the outcome's count and extended error are discarded.
    return work().status;
}

void StepRequests()
{
    Requests& r = TheRequests();
    std::vector<Pending> due;
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(r.mutex);
        ++r.step;
        // Scanning from the front keeps requests due on the same step in their starting order.
        for (auto it = r.pending.begin(); it != r.pending.end();) {
            if (it->dueStep <= r.step) {
                due.push_back(std::move(*it));
                it = r.pending.erase(it);
            } else {
                ++it;
            }
        }
        // Hooks are copied so that one may add or remove hooks while running; the change shows
        // from the next step.
        for (const auto& [id, hook] : r.hooks)
            hooks.push_back(hook);
    }
    // The work runs outside the lock: it may start further requests.
    for (Pending& p : due) {
        const RequestOutcome outcome = p.work();
        CompleteOverlapped(p.record, outcome.status, outcome.count, outcome.extendedError);
    }
    for (const auto& hook : hooks)
        hook();
}

void SetRequestDelay(uint32_t steps)
{
    Requests& r = TheRequests();
    std::lock_guard lock(r.mutex);
    r.delay = steps < 1 ? 1 : steps;
}

uint32_t RequestDelay()
{
    Requests& r = TheRequests();
    std::lock_guard lock(r.mutex);
    return r.delay;
}

size_t PendingRequestCount()
{
    Requests& r = TheRequests();
    std::lock_guard lock(r.mutex);
    return r.pending.size();
}

void CancelRequests()
{
    Requests& r = TheRequests();
    // Declared before the lock so it is destroyed after the unlock: destroying the work can run
    // destructors of captured objects, which must not meet a held mutex.
    std::deque<Pending> dropped;
    std::lock_guard lock(r.mutex);
    dropped.swap(r.pending);
}

uint64_t AddStepHook(std::function<void()> hook)
{
    Requests& r = TheRequests();
    std::lock_guard lock(r.mutex);
    const uint64_t id = r.nextHook++;
    r.hooks.emplace(id, std::move(hook));
    return id;
}

void RemoveStepHook(uint64_t id)
{
    Requests& r = TheRequests();
    std::lock_guard lock(r.mutex);
    r.hooks.erase(id);
}

} // namespace vell::sys

// Requests of the system services that complete later: a service step runs
// once per frame on the game's thread (at present) and completes each request
// whose delay has passed. A request made in one frame therefore answers 997 to
// its caller and reads finished in a later frame, in the order of the requests,
// the same way on every run.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/sys/sys_results.h"
#include "runtime/memory/be.h"

namespace vell::sys {

// What a finished request writes into its completion record: the status word
// (0 success, else the error code), the item count and the extended error
// (HRESULT-style, negative for a failure).
struct RequestOutcome {
    uint32_t status = 0;
    uint32_t count = 0;
    uint32_t extendedError = 0;
};

// The work of a request: runs on the service step that completes it (or at
// once for a synchronous call) and gives the outcome.
using RequestWork = std::function<RequestOutcome()>;

// Starts a request on a completion record: marks the record pending and runs
// the work on the service step after the delay, then completes the record
// (its status word last). Returns 997, or 87 when the record is not in guest
// memory (then nothing runs).
uint32_t StartRequest(GuestAddr record, RequestWork work);

// The common form of the system calls: with a record the request completes
// later (997); without one the work runs now and its status is the answer.
uint32_t RunRequest(GuestAddr record, RequestWork work);

// Runs one service step: completes the requests whose delay has passed, then
// runs the step hooks. Called once per frame by the frame's present.
void StepRequests();

// Service steps a request waits before it completes (at least 1, the
// default): the caller always sees 997 first.
void SetRequestDelay(uint32_t steps);
uint32_t RequestDelay();

// Requests started and not yet completed.
size_t PendingRequestCount();
// Drops every pending request without completing it (the services shut down).
void CancelRequests();

// Functions every service step runs after the completions (system dialogs
// closing, profile changes). Returns an id for RemoveStepHook.
uint64_t AddStepHook(std::function<void()> hook);
void RemoveStepHook(uint64_t id);

} // namespace vell::sys

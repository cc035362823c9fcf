// Completion records of asynchronous requests. A request answers 997 (pending)
// and completes later into the caller's record; the game polls the record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys/sys_results.h"
#include "runtime/memory/be.h"

namespace vell::sys {

// The completion record (seven words). The status word is 997 while the request
// is pending and is written last when it completes.
struct GuestOverlapped {
    be<uint32_t> status;  // 997 pending, else the completion's error code (0 success)
    be<uint32_t> count;   // items or bytes the request produced
    be<uint32_t> context; // a word of the request
    be<uint32_t> event;   // event handle (not signalled on this system)
    be<uint32_t> completionRoutine;
    be<uint32_t> completionContext;
    be<uint32_t> extendedError; // the request's HRESULT-style result
};
static_assert(sizeof(GuestOverlapped) == 28);
static_assert(offsetof(GuestOverlapped, extendedError) == 24);

// For the services that run requests: marks a record pending (before the
// request call returns 997), and completes it later from any thread, the
// status word last. False when the record lies outside guest memory.
bool BeginOverlapped(GuestAddr record);
bool CompleteOverlapped(GuestAddr record, uint32_t status, uint32_t count, uint32_t extendedError);

} // namespace vell::sys

// The outcome of a request: 996 while it is pending (with wait 0; a non-zero
// wait blocks until it completes), else its status word (0 success), with its
// count stored through outCount when given. 87 for a record outside guest
// memory.
uint32_t Sys_GetOverlappedResult(vell::GuestAddr record, vell::GuestAddr outCount, uint32_t wait);

// 996 while the request is pending, else its extended error word (its result).
// 87 for a record outside guest memory.
uint32_t Sys_GetOverlappedExtendedError(vell::GuestAddr record);

#include "platform/sys/sys_overlapped.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sys/sys_input.h"
#include "runtime/memory/guest_memory.h"

namespace vell::sys {

namespace {

GuestOverlapped* Record(GuestAddr record)
{
    return Memory().as<GuestOverlapped>(record);
}

uint32_t Status(const GuestOverlapped& r)
{
    // Pairs with the release fence of CompleteOverlapped: once the status is
    // seen complete, the words written before it are seen too.
    uint32_t status = r.status;
    std::atomic_thread_fence(std::memory_order_acquire);
    return status;
}

} // namespace

bool BeginOverlapped(GuestAddr record)
{
    GuestOverlapped* r = Record(record);
    if (!r)
        return false;
    r->count = 0;
    r->extendedError = 0;
    std::atomic_thread_fence(std::memory_order_release);
    r->status = kErrorIoPending;
    return true;
}

bool CompleteOverlapped(GuestAddr record, uint32_t status, uint32_t count, uint32_t extendedError)
{
    GuestOverlapped* r = Record(record);
    if (!r)
        return false;
    r->count = count;
    r->extendedError = extendedError;
    std::atomic_thread_fence(std::memory_order_release);
    r->status = status;
    return true;
}

} // namespace vell::sys

using namespace vell::sys;

uint32_t Sys_GetOverlappedResult(vell::GuestAddr record, vell::GuestAddr outCount, uint32_t wait)
{
    GuestOverlapped* r = Record(record);
    if (!r)
        return kErrorBadArguments;
    uint32_t status = Status(*r);
    while (status == kErrorIoPending) {
        if (!wait)
            return kErrorIoIncomplete;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        status = Status(*r);
    }
    if (outCount)
        vell::Memory().write<uint32_t>(outCount, r->count);
    return status;
}

uint32_t Sys_GetOverlappedExtendedError(vell::GuestAddr record)
{
    GuestOverlapped* r = Record(record);
    if (!r)
        return kErrorBadArguments;
    if (Status(*r) == kErrorIoPending)
        return kErrorIoIncomplete;
    return r->extendedError;
}

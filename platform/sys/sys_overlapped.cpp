#include "platform/sys/sys_overlapped.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/sys/sys_input.h"
#include "runtime/memory/guest_memory.h"

namespace vell::sys {

namespace {

GuestOverlapped* Record(GuestAddr record)
{
    return Memory().as<GuestOverlapped>(record);
}

// The status word is the record's flag between the thread that completes a
// request and the one that polls it: it is written last with release order and
// read with acquire order, so once it reads complete, the words written before
// it are seen too. Records are word-aligned in guest memory; a misaligned one
// (which no caller makes) is read and written plainly.
uint32_t Status(const GuestOverlapped& r)
{
    const uint8_t* raw = r.status.raw;
    if (reinterpret_cast<uintptr_t>(raw) % alignof(uint32_t) != 0)
        return r.status;
    uint32_t stored = __atomic_load_n(reinterpret_cast<const uint32_t*>(raw), __ATOMIC_ACQUIRE);
    be<uint32_t> value;
    std::memcpy(value.raw, &stored, sizeof stored);
    return value;
}

void PublishStatus(GuestOverlapped& r, uint32_t status)
{
    uint8_t* raw = r.status.raw;
    if (reinterpret_cast<uintptr_t>(raw) % alignof(uint32_t) != 0) {
        r.status = status;
        return;
    }
    const be<uint32_t> value(status);
    uint32_t stored = 0;
    std::memcpy(&stored, value.raw, sizeof stored);
    __atomic_store_n(reinterpret_cast<uint32_t*>(raw), stored, __ATOMIC_RELEASE);
}

} // namespace

bool BeginOverlapped(GuestAddr record)
{
    GuestOverlapped* r = Record(record);
    if (!r)
        return false;
    r->count = 0;
    r->extendedError = 0;
    PublishStatus(*r, kErrorIoPending);
    return true;
}

bool CompleteOverlapped(GuestAddr record, uint32_t status, uint32_t count, uint32_t extendedError)
{
    GuestOverlapped* r = Record(record);
    if (!r)
        return false;
    r->count = count;
    r->extendedError = extendedError;
    PublishStatus(*r, status);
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

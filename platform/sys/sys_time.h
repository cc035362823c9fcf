// The system library's clock calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/be.h"

namespace vell::sys {

// The local date and time record Sys_GetLocalTime fills (16 bytes).
struct GuestLocalTime {
    be<uint16_t> year;
    be<uint16_t> month;     // 1..12
    be<uint16_t> dayOfWeek; // 0 Sunday .. 6 Saturday
    be<uint16_t> day;       // 1..31
    be<uint16_t> hour;
    be<uint16_t> minute;
    be<uint16_t> second;
    be<uint16_t> milliseconds;
};
static_assert(sizeof(GuestLocalTime) == 16);
static_assert(offsetof(GuestLocalTime, hour) == 8);

} // namespace vell::sys

// Milliseconds since an arbitrary start, wrapping at 2^32 (about 49.7 days):
// callers compare ticks by unsigned difference.
uint32_t Sys_GetTickCount();

// Suspends the calling thread for at least the given milliseconds; 0 only
// yields the rest of the time slice.
void Sys_Sleep(uint32_t milliseconds);

// Fills the local date and time record; a record outside guest memory is left
// alone.
void Sys_GetLocalTime(vell::GuestAddr localTime);

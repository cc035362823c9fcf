// Enumerations of the system services (content packages, leaderboard rows,
// player lists): one handle type that Sys_Enumerate serves, closed with
// Sys_CloseHandle.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"
#include "runtime/memory/handle_table.h"

namespace vell::sys {

class Enumerator : public HandleObject {
  public:
    // Fills the buffer (size bytes) with the next items. With a record the
    // items arrive when the request completes (997); without one the answer is
    // 0 with the item count stored through outCount, or 18 when nothing is
    // left.
    virtual uint32_t Enumerate(GuestAddr buffer, uint32_t size, GuestAddr outCount,
                               GuestAddr record) = 0;
};

} // namespace vell::sys

// Reads the next items of an enumeration handle into the buffer: 997 with a
// completion record (the record's count word gets the items; an enumeration
// with nothing left completes with 18 and the extended error 0x80070012), 0 or
// 18 without one, 6 for a handle that is not an enumeration.
uint32_t Sys_Enumerate(uint32_t handle, vell::GuestAddr buffer, uint32_t size,
                       vell::GuestAddr outCount, vell::GuestAddr record);

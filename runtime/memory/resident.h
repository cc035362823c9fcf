// Where the process's resident memory goes: its peak, and the pages of guest
// memory that were touched (committed pages cost nothing until written or read).
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

namespace vell {

// The highest resident set of the process so far, in bytes.
uint64_t PeakResidentBytes();
// The process's resident set now, in bytes (0 when it cannot be read).
uint64_t CurrentResidentBytes();
// The bytes of guest memory resident now.
uint64_t GuestResidentBytes(const GuestMemory& memory);

} // namespace vell

// The heap of the guest C runtime, for titles whose image asks for one: a
// range of the guest heap set aside at start-up.
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

namespace vell::kernel::crt {

struct HeapRange {
    GuestAddr base = 0;
    uint32_t size = 0;
};

// Sets aside size_mb MiB of the memory's guest heap (committed) for the C
// runtime. False when the size is 0 or does not fit; a second call for the
// same memory keeps the first range.
bool InitHeap(uint32_t size_mb, GuestMemory& memory);
// The range set aside; empty before InitHeap.
HeapRange Heap();

} // namespace vell::kernel::crt

// Helpers of the text tests: byte strings placed in the guest heap.
#pragma once

#include <cstring>
#include <string>

#include "runtime/memory/guest_memory.h"

namespace text_test {

// A copy of the bytes in the guest heap, followed by `padding` zero bytes.
inline vell::GuestAddr Place(vell::GuestMemory& memory, const std::string& bytes,
                             uint32_t padding = 1)
{
    vell::GuestAddr addr = memory.heap().alloc(uint32_t(bytes.size()) + padding);
    uint8_t* host = memory.translate(addr);
    std::memcpy(host, bytes.data(), bytes.size());
    std::memset(host + bytes.size(), 0, padding);
    return addr;
}

// The NUL-terminated text at a guest address ("<null>" for 0).
inline std::string At(vell::GuestMemory& memory, vell::GuestAddr addr)
{
    return addr == 0 ? std::string("<null>") : memory.readString(addr, 4096);
}

} // namespace text_test

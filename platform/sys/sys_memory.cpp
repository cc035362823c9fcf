/*
 * Serves the system library's memory calls from two guest allocators, one for the process heap and
 * one for physical memory. The heap calls first check the handle against the one constant that
 * exists.
 */
#include "platform/sys/sys_memory.h"

#include <cstring>

#include "runtime/memory/guest_memory.h"

namespace {
constexpr uint32_t kProcessHeap = 0x00010000;
constexpr uint32_t kZeroMemoryFlag = 0x8;
} // namespace

uint32_t Sys_GetProcessHeap()
{
    return kProcessHeap;
}

vell::GuestAddr Sys_HeapAlloc(uint32_t heap, uint32_t flags, uint32_t size)
{
    if (heap != kProcessHeap)
        return 0;
    vell::GuestMemory& memory = vell::Memory();
    vell::GuestAddr block = memory.heap().alloc(size, 16);
    // A failed allocation gives 0, which must not be translated and cleared.
    if (block && (flags & kZeroMemoryFlag))
        std::memset(memory.translate(block), 0, size);
    return block;
}

uint32_t Sys_HeapFree(uint32_t heap, uint32_t /*flags*/, vell::GuestAddr block)
{
    if (heap != kProcessHeap)
        return 0;
    return vell::Memory().heap().free(block) ? 1 : 0;
}

vell::GuestAddr Sys_PhysicalAlloc(uint32_t size, uint32_t /*physicalAddress*/, uint32_t alignment,
                                  uint32_t /*protection*/)
{
    // A power of two shares no bit with its predecessor: 0x3000 & 0x2FFF leaves 0x2000, so 0x3000
    // is refused.
    if (alignment != 0 && (alignment & (alignment - 1)) != 0)
        return 0;
    return vell::Memory().physical().alloc(size, alignment);
}

void Sys_PhysicalFree(vell::GuestAddr block)
{
    vell::Memory().physical().free(block);
}

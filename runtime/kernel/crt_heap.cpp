#include "runtime/kernel/crt_heap.h"

#include <mutex>

namespace vell::kernel::crt {
namespace {

std::mutex g_mutex;
const GuestMemory* g_memory = nullptr;
HeapRange g_heap;

} // namespace

bool InitHeap(uint32_t size_mb, GuestMemory& memory)
{
    std::lock_guard lock(g_mutex);
    // A memory made at the same address as an earlier one holds no such block.
    if (g_memory == &memory && g_heap.size != 0 &&
        memory.heap().blockSize(g_heap.base) == g_heap.size)
        return true;
    if (size_mb == 0 || size_mb > 0xFFFFFFFFu >> 20)
        return false;
    const uint32_t size = size_mb << 20;
    const GuestAddr base = memory.heap().alloc(size, 4096);
    if (base == 0)
        return false;
    g_memory = &memory;
    g_heap = {base, size};
    return true;
}

HeapRange Heap()
{
    std::lock_guard lock(g_mutex);
    return g_heap;
}

} // namespace vell::kernel::crt

/*
 * Hands out guest address ranges first-fit from a map of free ranges keyed by start address, with
 * a second map recording live blocks. Allocation moves a range from the first map to the second,
 * and freeing moves it back and merges it with adjacent free ranges. One mutex guards both maps
 * and the byte count.
 */
#include "runtime/memory/guest_heap.h"

#include "runtime/memory/guest_memory.h"

namespace vell {

GuestHeap::GuestHeap(GuestMemory& memory, uint32_t begin, uint32_t end, uint32_t minAlign)
    : memory_(memory), begin_(begin), end_(end), minAlign_(minAlign)
{
    free_[begin] = uint64_t(end) - begin;
}

uint32_t GuestHeap::alloc(uint32_t size, uint32_t align)
{
    // Zero passes this test and is then raised to the minimum alignment.
    if ((align & (align - 1)) != 0)
        return 0;
    if (align < minAlign_)
        align = minAlign_;
    // A zero-size request still takes one minimum unit, so its address is unique among live
    // blocks; 64-bit sums keep the rounding from wrapping.
    uint64_t need = size ? size : 1;
    need = (need + minAlign_ - 1) & ~uint64_t(minAlign_ - 1);

    std::lock_guard lock(mutex_);
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        uint64_t start = it->first;
        uint64_t length = it->second;
        uint64_t aligned = (start + align - 1) & ~uint64_t(align - 1);
        if (aligned + need > start + length)
            continue;
        // Committing before either map changes means a failure leaves the heap as it was.
        if (!memory_.commit(uint32_t(aligned), need))
            return 0;
        uint64_t tailStart = aligned + need;
        uint64_t tailLength = start + length - tailStart;
        free_.erase(it);
        // Alignment padding in front stays with the block, so that freeing gives it back.
        if (tailLength)
            free_[uint32_t(tailStart)] = tailLength;
        // With minimum alignment 16, 20 bytes aligned to 0x100 from a range at 0x40000010 give
        // address 0x40000100 and span 0x110, padding included.
        live_[uint32_t(aligned)] = Live{uint32_t(start), uint32_t(tailStart - start), size};
        inUse_ += size;
        return uint32_t(aligned);
    }
    return 0;
}

// Accepts only the exact address alloc returned; null succeeds as a no-op.
bool GuestHeap::free(uint32_t addr)
{
    if (addr == 0)
        return true;
    std::lock_guard lock(mutex_);
    auto it = live_.find(addr);
    if (it == live_.end())
        return false;
    uint64_t start = it->second.start;
    uint64_t length = it->second.span;
    inUse_ -= it->second.size;
    live_.erase(it);

    // Merge with the free neighbours on both sides.
    auto next = free_.lower_bound(uint32_t(start));
    if (next != free_.end() && next->first == start + length) {
        length += next->second;
        next = free_.erase(next);
    }
    if (next != free_.begin()) {
        auto prev = std::prev(next);
        if (uint64_t(prev->first) + prev->second == start) {
            prev->second += length;
            return true;
        }
    }
    free_[uint32_t(start)] = length;
    return true;
}

uint32_t GuestHeap::blockSize(uint32_t addr) const
{
    std::lock_guard lock(mutex_);
    auto it = live_.find(addr);
    return it == live_.end() ? 0 : it->second.size;
}

uint64_t GuestHeap::bytesInUse() const
{
    std::lock_guard lock(mutex_);
    return inUse_;
}

} // namespace vell

// A block allocator over one guest address range. The bookkeeping lives on the
// host, so a guest that scribbles over its memory cannot corrupt the heap.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

namespace vell {

class GuestMemory;

class GuestHeap {
  public:
    GuestHeap(GuestMemory& memory, uint32_t begin, uint32_t end, uint32_t minAlign);

    // A block of at least size bytes aligned to max(align, the heap's minimum)
    // (a power of two), or 0 when the range is exhausted. The block's pages are
    // committed; their content is whatever the range held before (zero when new).
    uint32_t alloc(uint32_t size, uint32_t align = 0);
    // False (and nothing changes) when addr is not a live block of this heap; 0 is
    // accepted and ignored.
    bool free(uint32_t addr);
    // Size of a live block (as requested), or 0.
    uint32_t blockSize(uint32_t addr) const;
    bool owns(uint32_t addr) const { return addr >= begin_ && addr < end_; }

    uint64_t bytesInUse() const;
    uint32_t begin() const { return begin_; }
    uint32_t end() const { return end_; }

  private:
    struct Live {
        uint32_t start; // start of the carved range (before alignment padding)
        uint32_t span;  // carved length
        uint32_t size;  // requested size
    };

    GuestMemory& memory_;
    uint32_t begin_;
    uint32_t end_;
    uint32_t minAlign_;
    mutable std::mutex mutex_;
    std::map<uint32_t, uint64_t> free_;       // start -> length
    std::unordered_map<uint32_t, Live> live_; // block address -> carve
    uint64_t inUse_ = 0;
};

} // namespace vell

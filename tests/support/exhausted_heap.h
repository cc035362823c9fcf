// Takes every block of 4 KiB and up that the guest process heap can still give,
// so the game's next heap allocation of that size fails; gives them back when
// it goes out of scope. Pooled blocks of pools that already exist stay
// available.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/memory/guest_memory.h"

namespace vell::test {

class ExhaustedHeap {
  public:
    explicit ExhaustedHeap(GuestMemory& memory) : memory_(memory)
    {
        for (uint32_t size = 1u << 30; size >= GuestMemory::kPageSize;) {
            if (const uint32_t block = memory_.heap().alloc(size))
                blocks_.push_back(block);
            else
                size /= 2;
        }
    }
    ~ExhaustedHeap() { release(); }
    ExhaustedHeap(const ExhaustedHeap&) = delete;
    ExhaustedHeap& operator=(const ExhaustedHeap&) = delete;

    void release()
    {
        for (uint32_t block : blocks_)
            memory_.heap().free(block);
        blocks_.clear();
    }

  private:
    GuestMemory& memory_;
    std::vector<uint32_t> blocks_;
};

} // namespace vell::test

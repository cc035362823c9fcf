/*
 * Asks InitHeap for heaps of several sizes in megabytes, each in a fresh GuestMemory, and checks
 * that the range set aside is committed and lies inside the guest heap.
 */
#include <gtest/gtest.h>

#include "runtime/kernel/crt_heap.h"
#include "runtime/memory/address_map.h"

namespace vell::kernel::crt {
namespace {

TEST(CrtHeap, SetsAsideWhatFitsInTheGuestHeap)
{
    struct Case {
        uint32_t size_mb;
        bool fits;
    };
    // 4096 MB is 2^32 bytes, which a 32-bit byte count would show as 0.
    const Case cases[] = {
        {0, false},    {1, true},
        {256, true},   {1025, false}, // more than the whole heap range
        {4096, false}, {0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        GuestMemory memory;
        EXPECT_EQ(InitHeap(c.size_mb, memory), c.fits) << c.size_mb;
        if (!c.fits)
            continue;
        const HeapRange range = Heap();
        EXPECT_EQ(range.size, c.size_mb << 20);
        EXPECT_GE(range.base, guest_map::kHeapBegin);
        // Added in 64 bits, so that a range reaching past 2^32 cannot wrap round and pass.
        EXPECT_LE(uint64_t(range.base) + range.size, guest_map::kHeapEnd);
        EXPECT_TRUE(memory.isCommitted(range.base, range.size));
        EXPECT_TRUE(InitHeap(1, memory)) << "a second call keeps the first range";
        EXPECT_EQ(Heap().size, range.size);
    }
}

} // namespace
} // namespace vell::kernel::crt

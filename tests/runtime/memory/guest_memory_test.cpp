/*
 * Exercises guest memory from the bottom up: address translation and page commits, big-endian
 * values, records laid over guest memory, the heap that hands out guest addresses, and the handle
 * table. Most tests build a GuestMemory of their own, so pages, blocks and handles do not carry
 * over between them. Code that takes a guest address without naming a memory works on the current
 * one, so such tests call MakeCurrent first. The last test covers the order of teardown, where
 * objects behind handles must go before the memory they use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "runtime/memory/address_map.h"
#include "runtime/memory/guest_memory.h"

namespace vell {
namespace {

TEST(GuestMemory, TranslateAddsAPageAboveTheHighBoundary)
{
    GuestMemory memory;
    struct Case {
        GuestAddr addr;
        // Sixty-four bits, because the last guest address lands past 4 GiB: 0xFFFFFFFF + 0x1000 =
        // 0x100000FFF.
        uint64_t offset;
    };
    const Case cases[] = {
        {0x00000000, 0x00000000}, {0x82000000, 0x82000000},     {0xDFFFFFFF, 0xDFFFFFFF},
        {0xE0000000, 0xE0001000}, {0xFFFFFFFF, 0x100000FFFull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(memory.translate(c.addr) - memory.base(), ptrdiff_t(c.offset))
            << std::hex << c.addr;
}

TEST(GuestMemory, SpanRefusesRangesOutsideCommittedMemory)
{
    GuestMemory memory;
    ASSERT_TRUE(memory.commit(0x82000000, 0x2000));
    // Both sides of the 0xE0000000 boundary are committed, so the crossing case below can fail
    // only for the boundary itself. The two guest bytes are neighbours, but their host offsets are
    // 0xDFFFFFFF and 0xE0001000, a page apart, and one span cannot cover both.
    ASSERT_TRUE(memory.commit(0xDFFFF000, 0x1000));
    ASSERT_TRUE(memory.commit(0xE0000000, 0x1000));

    struct Case {
        GuestAddr addr;
        uint64_t len;
        bool ok;
    };
    const Case cases[] = {
        {0x82000000, 0x2000, true}, {0x82001FFF, 1, true},
        {0x82001FFF, 2, false},                             // runs off the committed range
        {0x81FFFFFF, 2, false},                             // starts before it
        {0x82002000, 0, false},                             // zero length at an uncommitted address
        {0x82000000, 0, true},      {0xDFFFFFFF, 2, false}, // crosses the 0xE0000000 boundary
        {0xE0000000, 0x1000, true}, {0xFFFFFFFF, 2, false}, // wraps
        {0x00000000, 4, false},                             // the null guard
    };
    for (const Case& c : cases) {
        auto s = memory.span(c.addr, c.len);
        // A null data pointer is the refusal. The length cannot serve for this, as an accepted
        // span of zero length has to be told from a refused one.
        EXPECT_EQ(s.data() != nullptr, c.ok) << std::hex << c.addr << " +" << c.len;
    }
    EXPECT_FALSE(memory.commit(0x00001000, 16)) << "the null guard is never committed";
}

TEST(GuestMemory, CommittedMemoryReadsAndWritesThroughItsMapping)
{
    GuestMemory memory;
    ASSERT_TRUE(memory.commit(0xE0000000, 0x1000));
    ASSERT_TRUE(memory.write<uint32_t>(0xE0000010, 0x11223344));
    // The raw byte at the translated address is the most significant one, which shows that write
    // stores in guest order and not the host's.
    EXPECT_EQ(memory.translate(0xE0000010)[0], 0x11);
    EXPECT_EQ(memory.read<uint32_t>(0xE0000010), 0x11223344u);
    uint32_t v = 7;
    EXPECT_FALSE(memory.read<uint32_t>(0x70000000, v));

    memory.decommit(0xE0000000, 0x1000);
    EXPECT_FALSE(memory.isCommitted(0xE0000000, 1));
    // The page held 0x11223344 before it was given back, so a zero read after this second commit
    // proves the old contents were dropped.
    ASSERT_TRUE(memory.commit(0xE0000000, 0x1000));
    EXPECT_EQ(memory.read<uint32_t>(0xE0000010), 0u) << "decommitted pages come back as zeros";
}

TEST(GuestMemory, LongRangesAreCommittedOnlyWhenEveryPageIs)
{
    // 200 pages from 0x40000000 (their bits span four words), with one page in
    // the middle of the third word given back.
    GuestMemory memory;
    ASSERT_TRUE(memory.commit(0x40000000, 200 * 0x1000));
    // The range starts at page number 0x40000, a multiple of 64, so page indexes here count from
    // the start of a 64-bit word. Page 150 is then bit 22 of the third word (150 - 128), and pages
    // 63 and 64 lie on either side of a word boundary.
    memory.decommit(0x40000000 + 150 * 0x1000, 0x1000);
    struct Case {
        uint32_t firstPage, pages;
        bool committed;
    };
    const Case cases[] = {
        {0, 150, true},   // up to the gap, across two word boundaries
        {0, 151, false},  // the gap at the end
        {150, 1, false},  // the gap alone
        {151, 49, true},  // after it to the end
        {63, 2, true},    // across one word boundary
        {140, 20, false}, // around the gap
        {151, 50, false}, // one page past the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(memory.isCommitted(0x40000000 + c.firstPage * 0x1000, uint64_t(c.pages) * 0x1000),
                  c.committed)
            << c.firstPage << " +" << c.pages;
}

TEST(BigEndian, ValuesRoundTripInGuestByteOrder)
{
    be<uint16_t> u16 = uint16_t(0x1234);
    be<int32_t> i32 = -2;
    be<uint64_t> u64 = 0x0102030405060708ull;
    be<float> f = 1.0f;
    be<double> d = -2.5;
    EXPECT_EQ(u16.raw[0], 0x12);
    EXPECT_EQ(uint16_t(u16), 0x1234);
    // -2 is 0xFFFFFFFE, and its lowest byte comes last.
    EXPECT_EQ(i32.raw[3], 0xFE);
    EXPECT_EQ(int32_t(i32), -2);
    EXPECT_EQ(u64.raw[0], 1);
    EXPECT_EQ(u64.raw[7], 8);
    EXPECT_EQ(uint64_t(u64), 0x0102030405060708ull);
    // 1.0f has the bit pattern 0x3F800000, so the first two bytes are 0x3F and 0x80.
    EXPECT_EQ(f.raw[0], 0x3F);
    EXPECT_EQ(f.raw[1], 0x80);
    EXPECT_EQ(float(f), 1.0f);
    EXPECT_EQ(d.raw[0], 0xC0);
    EXPECT_EQ(double(d), -2.5);

    be<float> nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN compares unequal even to itself, so EXPECT_EQ could not check this round trip.
    EXPECT_TRUE(std::isnan(float(nan)));
    i32 += 5;
    EXPECT_EQ(int32_t(i32), 3);
    // Post-increment gives back the old value: -2 + 5 = 3 is returned and 4 is stored.
    EXPECT_EQ(i32++, 3);
    EXPECT_EQ(int32_t(i32), 4);
}

// A record as the game keeps it, placed over guest memory.
struct SampleRecord {
    be<uint32_t> handle;
    be<uint16_t> width;
    be<uint16_t> height;
    be<float> scale;
    GuestPtr<SampleRecord> next;
};
// 4 + 2 + 2 + 4 + 4 = 16 holds only while GuestPtr is a four-byte guest address. A host pointer
// would take eight and shift the layout the guest expects.
static_assert(sizeof(SampleRecord) == 16);
static_assert(offsetof(SampleRecord, next) == 12);

TEST(GuestRecords, FieldsAndPointersUseGuestLayout)
{
    GuestMemory memory;
    // Following ra->next and calling GuestBlock::At below name no memory, so they need this one to
    // be current.
    memory.MakeCurrent();
    GuestAddr a = memory.heap().alloc(sizeof(SampleRecord));
    GuestAddr b = memory.heap().alloc(sizeof(SampleRecord));
    SampleRecord* ra = memory.as<SampleRecord>(a);
    ra->width = 1280;
    // Stores the guest address itself, which the raw read at a + 12 finds again.
    ra->next = b;
    memory.as<SampleRecord>(b)->height = 720;
    EXPECT_EQ(memory.read<uint16_t>(a + 4), 1280);
    EXPECT_EQ(memory.read<uint32_t>(a + 12), b);
    EXPECT_EQ(uint16_t(ra->next->height), 720);
    EXPECT_EQ(GuestPtr<SampleRecord>().get(), nullptr);

    constexpr Field<int32_t> Phase{0x8};
    constexpr Array<float, 4> Values{0x10};
    GuestAddr blockAddr = memory.heap().alloc(0x20);
    GuestBlock block = GuestBlock::At(blockAddr, 0x20);
    ASSERT_TRUE(block);
    block[Phase] = 999;
    // Element 3 lies at 0x10 + 3 * 4 = 0x1C, the last four bytes of the 0x20-byte block.
    block[Values][3] = 0.5f;
    EXPECT_EQ(memory.read<int32_t>(blockAddr + 8), 999);
    EXPECT_EQ(memory.read<float>(blockAddr + 0x1C), 0.5f);
    EXPECT_EQ(block.addressOf(Values), blockAddr + 0x10);
    EXPECT_FALSE(GuestBlock::At(0x7FFFFF00, 0x20)) << "a block outside committed memory";
}

TEST(GuestHeap, BlocksAreAlignedDistinctAndReusable)
{
    GuestMemory memory;
    GuestHeap& heap = memory.heap();
    GuestAddr a = heap.alloc(1);
    GuestAddr b = heap.alloc(100);
    GuestAddr c = heap.alloc(64, 256);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(a % 16, 0u);
    EXPECT_EQ(b % 16, 0u);
    EXPECT_EQ(c % 256, 0u);
    // Even a one-byte block takes up a full 16-byte step.
    EXPECT_GE(b, a + 16);
    EXPECT_TRUE(heap.owns(a));
    EXPECT_GE(a, guest_map::kHeapBegin);
    EXPECT_TRUE(memory.span(b, 100).data());
    // The size reported is the one asked for, not one rounded up to the alignment (112).
    EXPECT_EQ(heap.blockSize(b), 100u);

    EXPECT_TRUE(heap.free(b));
    EXPECT_FALSE(heap.free(b)) << "double free is refused";
    EXPECT_FALSE(heap.free(b + 16)) << "an address inside no block is refused";
    // Freeing address 0 succeeds and does nothing, as free does with a null pointer.
    EXPECT_TRUE(heap.free(0));
    EXPECT_EQ(heap.alloc(100), b) << "the freed block is found again";
    EXPECT_EQ(heap.alloc(3, 3), 0u) << "alignment must be a power of two";
}

TEST(GuestHeap, ExhaustionReturnsZeroAndFreeingMerges)
{
    GuestMemory memory;
    // The range holds 0x10000 bytes, exactly the two blocks of 0x8000 below. That they fit shows
    // the heap keeps its bookkeeping outside the range.
    GuestHeap small(memory, 0x50000000, 0x50010000, 16);
    GuestAddr a = small.alloc(0x8000);
    GuestAddr b = small.alloc(0x8000);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(small.alloc(16), 0u);
    EXPECT_EQ(small.bytesInUse(), 0x10000u);
    small.free(a);
    small.free(b);
    // Neither freed half is large enough alone, so this succeeds only if the two were joined.
    EXPECT_EQ(small.alloc(0x10000), 0x50000000u) << "neighbours merge into one free range";
    EXPECT_EQ(memory.physical().alloc(100) % 4096, 0u);
}

// Two unrelated object types, so that a lookup can name the wrong one.
struct Thing : HandleObject {
    int value = 0;
};
struct Other : HandleObject {};

TEST(HandleTable, HandlesFindTheirObjectsOfTheRightType)
{
    HandleTable table;
    auto thing = std::make_shared<Thing>();
    thing->value = 42;
    uint32_t h = table.add(thing);
    uint32_t h2 = table.add(std::make_shared<Other>());
    EXPECT_NE(h, 0u);
    EXPECT_NE(h, HandleTable::kInvalid);
    EXPECT_NE(h, h2);
    ASSERT_TRUE(table.get<Thing>(h));
    EXPECT_EQ(table.get<Thing>(h)->value, 42);
    EXPECT_FALSE(table.get<Thing>(h2)) << "wrong type";
    EXPECT_TRUE(table.remove(h));
    EXPECT_FALSE(table.remove(h));
    EXPECT_FALSE(table.get<Thing>(h));
    // Only the handle of the Other object is left; the second, refused removal did not count it
    // out.
    EXPECT_EQ(table.count(), 1u);
}

// What an object behind a handle saw of its memory as it was released.
struct Witness : HandleObject {
    // These pointers lead to the memory under test and to locals of the test. The locals are
    // declared outside the memory's scope, so the destructor can still write its findings to them.
    GuestMemory* own = nullptr;
    GuestAddr word = 0;
    bool* current = nullptr;
    uint32_t* read = nullptr;
    // A releasing object may still call into the table.
    ~Witness() override
    {
        *current = GuestMemory::HasCurrent() && &Memory() == own;
        if (*current) {
            *read = Memory().read<uint32_t>(word);
            // The result does not matter, only that the call returns. It would hang if the table
            // released its objects while holding a lock that count also takes.
            own->handles().count();
        }
    }
};

// The objects behind a memory's handles (a voice whose effect runs guest code
// on the audio thread) are released before the memory goes, while it is still
// mapped and current; clearing a table closes every handle.
TEST(HandleTable, ObjectsAreReleasedBeforeTheirMemoryGoes)
{
    bool current = false;
    uint32_t read = 0;
    {
        auto memory = std::make_unique<GuestMemory>();
        memory->MakeCurrent();
        const GuestAddr word = memory->heap().alloc(4, 4);
        memory->write<uint32_t>(word, 0xC0FFEE);
        auto witness = std::make_shared<Witness>();
        witness->own = memory.get();
        witness->word = word;
        witness->current = &current;
        witness->read = &read;
        // Moved, so that the test keeps no reference. One left here would put off the destructor
        // until after the reset, when own would dangle.
        memory->handles().add(std::move(witness));
        memory.reset();
    }
    EXPECT_TRUE(current) << "released while the memory was current";
    EXPECT_EQ(read, 0xC0FFEEu) << "and still mapped";
    EXPECT_FALSE(GuestMemory::HasCurrent());

    HandleTable table;
    const uint32_t a = table.add(std::make_shared<Thing>());
    // Taken after the first add and before the second, so the difference of two below comes from
    // clear alone.
    const uint64_t removals = table.removals();
    table.add(std::make_shared<Other>());
    table.clear();
    EXPECT_EQ(table.count(), 0u);
    EXPECT_FALSE(table.get<Thing>(a));
    EXPECT_EQ(table.removals(), removals + 2) << "each closed handle counts as removed";
}

} // namespace
} // namespace vell

/*
 * Follows an overlapped record in guest memory from pending to completed, using the service side
 * (begin, complete) and the game side (the two queries). The record is the only link between them:
 * completion stores a status, a count and an extended error there, and the queries read them back,
 * at once or after waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sys/sys_overlapped.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace vell;

TEST(SysOverlapped, PendingThenCompleted)
{
    test::MemoryFixture f;
    GuestAddr record = f.memory.heap().alloc(28);
    GuestAddr count = f.memory.heap().alloc(4);
    f.memory.write<uint32_t>(count, 0xAAAA);
    ASSERT_TRUE(sys::BeginOverlapped(record));
    // The record itself holds 997 while pending, but both queries answer 996.
    EXPECT_EQ(f.memory.read<uint32_t>(record), 997u);
    EXPECT_EQ(Sys_GetOverlappedExtendedError(record), 996u);
    EXPECT_EQ(Sys_GetOverlappedResult(record, count, 0), 996u);
    EXPECT_EQ(f.memory.read<uint32_t>(count), 0xAAAAu) << "no count while pending";

    struct Case {
        uint32_t status, count, extended;
    };
    const Case cases[] = {
        {0, 5, 0},
        {0, 0, 0x80070012}, // an enumeration that found no more items
        {1627, 0, 0x8007065B},
    };
    // One record is completed three times, each result replacing the last. Status and extended
    // error are separate values: the second case pairs status 0 with a failing extended error,
    // while in the third 1627 is 0x65B, the low half of 0x8007065B.
    for (const Case& c : cases) {
        ASSERT_TRUE(sys::CompleteOverlapped(record, c.status, c.count, c.extended));
        EXPECT_EQ(Sys_GetOverlappedExtendedError(record), c.extended);
        EXPECT_EQ(Sys_GetOverlappedResult(record, count, 0), c.status);
        EXPECT_EQ(f.memory.read<uint32_t>(count), c.count);
        EXPECT_EQ(Sys_GetOverlappedResult(record, 0, 0), c.status)
            << "the count pointer may be null";
    }
}

TEST(SysOverlapped, WaitingBlocksUntilAnotherThreadCompletes)
{
    test::MemoryFixture f;
    GuestAddr record = f.memory.heap().alloc(28);
    GuestAddr count = f.memory.heap().alloc(4);
    // The record is made pending before the thread starts, so the result is 42 whichever thread
    // gets ahead.
    sys::BeginOverlapped(record);
    std::thread service([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sys::CompleteOverlapped(record, 0, 42, 0);
    });
    EXPECT_EQ(Sys_GetOverlappedResult(record, count, 1), 0u);
    EXPECT_EQ(f.memory.read<uint32_t>(count), 42u);
    // A std::thread must be joined before it is destroyed, or the program terminates.
    service.join();
}

TEST(SysOverlapped, RecordsOutsideGuestMemory)
{
    test::MemoryFixture f;
    EXPECT_EQ(Sys_GetOverlappedResult(0, 0, 0), 87u);
    EXPECT_EQ(Sys_GetOverlappedExtendedError(0x20000000), 87u);
    EXPECT_FALSE(sys::BeginOverlapped(0));
    EXPECT_FALSE(sys::CompleteOverlapped(0, 0, 0, 0));
}

} // namespace

/*
 * Pins down results of the C runtime layer that guest code relies on: random sequences, saturating
 * float conversion, division by zero and heap calls. The expected values are written out by hand,
 * so a change in behaviour shows up here even if it looks reasonable. Tests of traps and the heap
 * make their own GuestMemory current before they call into the layer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "generated/default/quorvandelle_pch.h"
#include "platform/crt/crt.h"
#include "platform/sys/sys_memory.h"

namespace {

TEST(CrtRand, SequencesFromKnownSeeds)
{
    struct Case {
        uint32_t seed;
        int32_t expected[4];
    };
    // The values fit the recurrence state = state * 214013 + 2531011 with bits 16 to 30 as the
    // result. Seed 1 gives 2745024, and shifted right by 16 that is 41.
    const Case cases[] = {
        {1, {41, 18467, 6334, 26500}},
        {0, {38, 7719, 21238, 2437}},
    };
    for (const Case& c : cases) {
        crt::srand(c.seed);
        for (int32_t e : c.expected)
            EXPECT_EQ(crt::rand(), e) << "seed " << c.seed;
    }
}

TEST(CrtRand, EachThreadHasItsOwnState)
{
    crt::srand(1);
    int32_t other = -1;
    std::thread([&] {
        crt::srand(0);
        other = crt::rand();
    }).join();
    EXPECT_EQ(other, 38);
    // Still the first value of seed 1. With shared state it would be 7719, the second value of
    // seed 0.
    EXPECT_EQ(crt::rand(), 41);
}

TEST(CrtConversions, TruncSatAtTheLimits)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        int32_t out;
    };
    // Values out of range clamp, NaN gives INT32_MIN and fractions drop towards zero. 2147483520
    // is the largest float below 2^31, so it must convert exactly and not clamp.
    const Case cases[] = {
        {std::nanf(""), INT32_MIN},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {3.0e9f, INT32_MAX},
        {-3.0e9f, INT32_MIN},
        {2147483520.0f, 2147483520},
        {-2147483648.0f, INT32_MIN},
        {1.9f, 1},
        {-1.9f, -1},
        {-0.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crt::trunc_sat(c.in), c.out) << c.in;
    EXPECT_EQ(crt::trunc_sat_u32(-5.0f), 0u);
    EXPECT_EQ(crt::trunc_sat_u32(5e9f), UINT32_MAX);
    EXPECT_EQ(crt::trunc_sat(std::nan("")), INT32_MIN);
}

int g_traps = 0;
int16_t g_lastTrap = -1;
void CountTrap(GuestContext&, uint8_t*, int16_t type)
{
    ++g_traps;
    g_lastTrap = type;
}

TEST(CrtDivision, ZeroDivisorTrapsAndYieldsZero)
{
    vell::GuestMemory memory;
    memory.MakeCurrent();
    vell::SetTrapHandler(&CountTrap);
    g_traps = 0;
    EXPECT_EQ(crt::div(7, 0), 0);
    EXPECT_EQ(crt::divu(7, 0), 0u);
    EXPECT_EQ(crt::mod(7, 0), 0);
    EXPECT_EQ(g_traps, 3);
    EXPECT_EQ(g_lastTrap, 0);
    EXPECT_EQ(crt::div(-7, 2), -3);
    // The true quotient 2^31 doesn't fit, and plain C++ leaves this division undefined, so the
    // result is fixed here. It must not trap, which the unchanged count of 3 confirms.
    EXPECT_EQ(crt::div(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(crt::mod(INT32_MIN, -1), 0);
    EXPECT_EQ(g_traps, 3);
    // The handler outlives the test unless it is cleared, and later tests would then reach
    // CountTrap.
    vell::SetTrapHandler(nullptr);
}

TEST(CrtHeap, MallocAndProcessHeapGiveGuestBlocks)
{
    vell::GuestMemory memory;
    memory.MakeCurrent();
    vell::GuestAddr m = crt::malloc(40);
    vell::GuestAddr h = Sys_HeapAlloc(Sys_GetProcessHeap(), 0, 1'400'064);
    vell::GuestAddr z = Sys_HeapAlloc(Sys_GetProcessHeap(), 0x8, 64);
    ASSERT_NE(m, 0u);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(m % 16, 0u);
    EXPECT_EQ(h % 16, 0u);
    // Writes the last word of the 1,400,064-byte block, showing that its far end is usable.
    memory.write<uint32_t>(h + 1'400'060, 0xCAFEF00D);
    EXPECT_EQ(memory.read<uint32_t>(h + 1'400'060), 0xCAFEF00Du);
    EXPECT_EQ(memory.read<uint64_t>(z + 56), 0u);
    EXPECT_EQ(Sys_HeapFree(Sys_GetProcessHeap(), 0, h), 1u);
    // A second free of the same block reports 0, while freeing address 0 counts as success.
    EXPECT_EQ(Sys_HeapFree(Sys_GetProcessHeap(), 0, h), 0u);
    EXPECT_EQ(Sys_HeapFree(Sys_GetProcessHeap(), 0, 0), 1u);
    EXPECT_EQ(Sys_HeapAlloc(Sys_GetProcessHeap(), 0, 0xFFFFFFF0u), 0u) << "exhaustion gives 0";
    crt::free(m);
    // The product is 0x100010000, which wraps in 32 bits to 0x10000. Without an overflow check,
    // calloc would return a block far smaller than requested.
    vell::GuestAddr c = crt::calloc(0x10000, 0x10001);
    EXPECT_EQ(c, 0u) << "count x size overflow";
    vell::GuestAddr p = Sys_PhysicalAlloc(0x3000, 0xFFFFFFFF, 0x1000, 4);
    EXPECT_GE(p, 0xA0000000u);
    EXPECT_EQ(p % 0x1000, 0u);
    Sys_PhysicalFree(p);
}

} // namespace

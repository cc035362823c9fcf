/*
 * Checks the game's allocator, six pools of fixed-size blocks in front of the guest heap. The
 * first allocation after a reset creates the pools; a request then goes to the first pool whose
 * blocks are large enough and which has one free, and otherwise to the heap. A header before each
 * block tells GameMem_Free where it belongs, and free bitmaps in the state block track the pools.
 * The tests follow blocks through headers, bitmaps, heap usage and the error slot.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/core/error.h"
#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_core.h"
#include "tests/support/game_state_fixture.h"

namespace {

using vell::GuestAddr;
using vell::test::GameStateFixture;

// The pool index and bit of the block's header.
struct Header {
    // Pools count from 0 to 5; -1 marks a block that came from the heap.
    int32_t pool;
    // One bit, 1 << the block's index in its pool, or 0 for a heap block.
    uint32_t mask;
};

// The header takes the eight bytes before the address the caller gets, so the block must be one
// that was really handed out.
Header HeaderOf(GameStateFixture& game, GuestAddr block)
{
    return {game.memory.read<int32_t>(block - 8), game.memory.read<uint32_t>(block - 4)};
}

// A set bit means a free block. The copy lets a test compare all six pools before and after a
// call.
std::vector<uint32_t> Bitmaps(GameStateFixture& game)
{
    std::vector<uint32_t> bitmaps;
    for (uint32_t p = 0; p < 6; ++p)
        bitmaps.push_back(game.state[gs::PoolFreeBitmaps][p]);
    return bitmaps;
}

// Reads the size table in the guest image, so a fixture must be alive when this is called.
int32_t BlockSize(uint32_t pool)
{
    return img::PoolBlockSizes[pool];
}

TEST(GameMem, FirstFittingPoolServesTheRequest)
{
    GameStateFixture sizes; // the block sizes come from the image
    struct Case {
        int32_t size;
        int32_t pool;
    };
    // Sizes are compared as signed numbers, so 0 and -5 still fit pool 0. A request of exactly the
    // block size fits too, because the header is not taken out of it; one byte more moves on to
    // the next pool.
    const Case cases[] = {
        {0, 0},
        {1, 0},
        {-5, 0},
        {BlockSize(0), 0},
        {BlockSize(0) + 1, 1},
        {BlockSize(1), 1},
        {BlockSize(2), 2},
        {BlockSize(4) + 1, 5},
        {BlockSize(5), 5},
        {BlockSize(5) + 1, -1},
    };
    for (const Case& c : cases) {
        GameStateFixture game;
        GuestAddr block = GameMem_Alloc(c.size);
        ASSERT_NE(block, 0u) << c.size;
        EXPECT_EQ(HeaderOf(game, block).pool, c.pool) << c.size;
        EXPECT_EQ(HeaderOf(game, block).mask, c.pool < 0 ? 0u : 1u) << c.size;
    }
}

TEST(GameMem, BlocksAreHandedOutLowestIndexFirst)
{
    GameStateFixture game;
    GuestAddr first = GameMem_Alloc(8);
    GuestAddr second = GameMem_Alloc(8);
    GuestAddr base = game.state[gs::PoolBases][0];
    EXPECT_EQ(first, base + 8);
    // Blocks lie one header plus one block size apart: the second header starts at base + size +
    // 8, and its block 8 bytes later.
    EXPECT_EQ(second, base + uint32_t(BlockSize(0)) + 16);
    EXPECT_EQ(HeaderOf(game, second).mask, 2u);
    // Pool 0 has 14 blocks, so its full bitmap is 0x3FFF; taking bits 0 and 1 leaves 0x3FFC.
    EXPECT_EQ(game.state[gs::PoolFreeBitmaps][0], 0x3FFCu);

    // A freed block is the lowest free one again.
    GameMem_Free(first);
    EXPECT_EQ(GameMem_Alloc(8), first);
    EXPECT_EQ(game.state[gs::ErrorCode], 0);
}

TEST(GameMem, ExhaustedPoolPassesToTheNextFittingPoolThenTheHeap)
{
    GameStateFixture game;
    // A request pool 0 could serve: 14 blocks from pool 0, then pool 1 (32), pool
    // 2 (32), ... and finally the heap.
    const int32_t counts[] = {14, 32, 32, 10, 12, 4};
    for (uint32_t p = 0; p < 6; ++p)
        for (int32_t i = 0; i < counts[p]; ++i) {
            // The same small size is asked for 104 times. Each pool has to be drained, lowest bit
            // first, before the next larger one is touched.
            GuestAddr block = GameMem_Alloc(16);
            ASSERT_NE(block, 0u);
            ASSERT_EQ(HeaderOf(game, block).pool, int32_t(p)) << "block " << i;
            ASSERT_EQ(HeaderOf(game, block).mask, 1u << i);
        }
    EXPECT_EQ(Bitmaps(game), std::vector<uint32_t>(6, 0));
    GuestAddr heapBlock = GameMem_Alloc(16);
    ASSERT_NE(heapBlock, 0u);
    EXPECT_EQ(HeaderOf(game, heapBlock).pool, -1);
    EXPECT_EQ(HeaderOf(game, heapBlock).mask, 0u);
}

TEST(GameMem, HeapBlocksGoBackToTheHeap)
{
    GameStateFixture game;
    // Creating the pools takes heap memory itself, so it must happen before the usage is noted, or
    // the final comparison would fail.
    GameMem_Alloc(1); // arms the pools
    const uint64_t before = game.memory.heap().bytesInUse();
    GuestAddr block = GameMem_Alloc(BlockSize(5) + 100);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(game.memory.heap().blockSize(block - 8), uint32_t(BlockSize(5) + 108));
    GameMem_Free(block);
    EXPECT_EQ(game.memory.heap().bytesInUse(), before);
    EXPECT_EQ(game.state[gs::ErrorCode], 0);
}

TEST(GameMem, HeapFailureGivesNullWithoutAnError)
{
    GameStateFixture game;
    GameMem_Alloc(1);
    // Even with the 8 header bytes this size stays below 2^31, so the request fails for lack of
    // room and not through a sign change.
    EXPECT_EQ(GameMem_Alloc(0x7FFFFFF0), 0u);
    EXPECT_EQ(game.state[gs::ErrorCode], 0);
}

TEST(GameMem, FreeOfNullRecordsError32OnlyAsFirstError)
{
    {
        GameStateFixture game;
        GameMem_Free(0);
        EXPECT_EQ(game.state[gs::ErrorCode], kErrorFreeOfNothing);
        EXPECT_EQ(game.state[gs::ErrorDetail], 0);
        EXPECT_EQ(game.TextAt(game.state.addressOf(gs::ErrorText)), img::FreeOfNothingText());
    }
    {
        GameStateFixture game;
        // An earlier error holds the slot, so the free of null must leave its code and detail in
        // place.
        Game_SetError(4, game.Text("target"), 2);
        GameMem_Free(0);
        EXPECT_EQ(game.state[gs::ErrorCode], 4);
        EXPECT_EQ(game.state[gs::ErrorDetail], 2);
    }
}

TEST(GameMem, FreeOfAForeignOrBrokenBlockLeavesThePoolsAlone)
{
    struct Case {
        const char* name;
        // Turns a live pool-1 block (block 2 of the pool) into the address handed to GameMem_Free.
        GuestAddr (*prepare)(GameStateFixture& game, GuestAddr block);
    };
    // Each row breaks one thing a valid free relies on: a pool index from -1 to 5, exactly one
    // bit, a bit within the pool's count, and an address that matches the block the header names.
    const Case cases[] = {
        {"header names pool 6",
         [](GameStateFixture& g, GuestAddr b) {
             g.memory.write<int32_t>(b - 8, 6);
             return b;
         }},
        {"header names pool -2",
         [](GameStateFixture& g, GuestAddr b) {
             g.memory.write<int32_t>(b - 8, -2);
             return b;
         }},
        {"no bit",
         [](GameStateFixture& g, GuestAddr b) {
             g.memory.write<uint32_t>(b - 4, 0);
             return b;
         }},
        {"two bits",
         [](GameStateFixture& g, GuestAddr b) {
             // 0x6 still contains the block's own bit, 4, so testing that bit alone would not be
             // enough to refuse it.
             g.memory.write<uint32_t>(b - 4, 0x6);
             return b;
         }},
        {"bit of another block",
         [](GameStateFixture& g, GuestAddr b) {
             g.memory.write<uint32_t>(b - 4, 0x8);
             return b;
         }},
        {"bit past pool 0's blocks",
         [](GameStateFixture& g, GuestAddr b) {
             g.memory.write<int32_t>(b - 8, 0);
             g.memory.write<uint32_t>(b - 4, 1u << 20);
             return b;
         }},
        {"address inside the block",
         [](GameStateFixture& g, GuestAddr b) {
             // Forges a header for b + 16 that equals the real one, pool 1 and bit 4. Only
             // comparing the address with the place of block 2 can expose it.
             g.memory.write<int32_t>(b + 8, 1);
             g.memory.write<uint32_t>(b + 12, 4);
             return b + 16;
         }},
        {"block freed twice",
         [](GameStateFixture&, GuestAddr b) {
             GameMem_Free(b);
             return b;
         }},
        {"heap block freed twice",
         [](GameStateFixture&, GuestAddr) {
             GuestAddr h = GameMem_Alloc(BlockSize(5) + 1);
             GameMem_Free(h);
             return h;
         }},
        {"heap header on a pool block",
         [](GameStateFixture& g, GuestAddr b) {
             // The heap marker alone must not send an address inside a pool to the heap.
             g.memory.write<int32_t>(b - 8, -1);
             return b;
         }},
        {"address in no memory",
         [](GameStateFixture&, GuestAddr) { return GuestAddr(0x20000008); }},
    };
    for (const Case& c : cases) {
        GameStateFixture game;
        // One byte more than pool 0 can serve puts all three blocks into pool 1; the third is
        // block 2, with mask 4.
        GameMem_Alloc(BlockSize(0) + 1);
        GameMem_Alloc(BlockSize(0) + 1);
        GuestAddr block = GameMem_Alloc(BlockSize(0) + 1);
        ASSERT_EQ(HeaderOf(game, block).mask, 4u);
        GuestAddr address = c.prepare(game, block);
        // Taken after the preparation, since the row that frees twice changes the bitmap rightly
        // with its first free.
        const std::vector<uint32_t> before = Bitmaps(game);
        // Clears the code so that the error checked below can only come from the free under test.
        game.state[gs::ErrorCode] = 0;
        GameMem_Free(address);
        EXPECT_EQ(Bitmaps(game), before) << c.name;
        EXPECT_EQ(game.state[gs::ErrorCode], kErrorFreeOfNothing) << c.name;
    }
}

TEST(GameMem, DestroyReturnsToTheResetState)
{
    GameStateFixture game;
    GameMem_Alloc(1);
    GameMem_Alloc(BlockSize(3));
    const uint64_t pooled = game.memory.heap().bytesInUse();
    // Both blocks are still in use here. Destroying the pools does not wait for them, and their
    // bits return to free as well.
    GameMem_DestroyPools();
    EXPECT_LT(game.memory.heap().bytesInUse(), pooled);
    EXPECT_EQ(Bitmaps(game),
              (std::vector<uint32_t>{0x3FFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x3FF, 0xFFF, 0xF}));
    // The set flag is what makes the next allocation create the pools again.
    EXPECT_EQ(game.state[gs::PoolCreateFlag], 1u);

    // The next allocation creates fresh pools, every block free.
    GuestAddr block = GameMem_Alloc(1);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(block, game.state[gs::PoolBases][0] + 8);
    EXPECT_EQ(game.state[gs::PoolFreeBitmaps][3], 0x3FFu);
    EXPECT_EQ(game.state[gs::ErrorCode], 0);
}

TEST(GameMem, ErrorBeforeTheFirstAllocationGivesNullOnce)
{
    GameStateFixture game;
    // The allocation that creates the pools returns null when an error code is set by then. Later
    // ones do not look at it: the second call succeeds although code 2 still stands.
    Game_SetError(2, 0, 0);
    EXPECT_EQ(GameMem_Alloc(1), 0u);
    EXPECT_NE(game.state[gs::PoolBases][5], 0u); // the pools were created all the same
    GuestAddr block = GameMem_Alloc(1);
    EXPECT_EQ(block, game.state[gs::PoolBases][0] + 8);
}

TEST(GameMem, FailedPoolCreationRecordsError1AndHandsOutNothingFromMissingPools)
{
    GameStateFixture game;
    // Room for pools 0..3 (about 330 KB) but not for pool 4 (about 786 KB).
    vell::GuestHeap& heap = game.memory.heap();
    uint32_t free = heap.end() - heap.begin() - uint32_t(heap.bytesInUse());
    // Leaves about 0x80000 bytes, 512 KB: enough for the first four pools together, but too little
    // for the fifth on top of them.
    ASSERT_NE(heap.alloc(free - 0x80000), 0u);

    EXPECT_EQ(GameMem_Alloc(1), 0u);
    EXPECT_EQ(game.state[gs::ErrorCode], kErrorOutOfMemory);
    EXPECT_EQ(game.state[gs::ErrorDetail], 12); // the failed pool's block count
    EXPECT_EQ(game.TextAt(game.state.addressOf(gs::ErrorText)), img::PoolCreateFailedText());
    EXPECT_EQ(game.state[gs::PoolBases][4], 0u);

    // Requests that only pools 4 and 5 could serve go to the heap.
    GuestAddr block = GameMem_Alloc(BlockSize(3) + 1);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(HeaderOf(game, block).pool, -1);
    // The recorded error does not block later requests; pool 0 was created before the failure and
    // still serves them.
    GuestAddr small = GameMem_Alloc(1);
    ASSERT_NE(small, 0u);
    EXPECT_EQ(HeaderOf(game, small).pool, 0);
}

TEST(GameMem, UnarmedAllocatorServesEverythingFromTheHeap)
{
    vell::test::GameFixture game;
    vell::GuestAddr out = game.memory.heap().alloc(4);
    vell::GuestAddr images = game.memory.heap().alloc(8);
    // The block is created and published without GameState_ResetDefaults, so the allocation below
    // creates no pools and pool 0's base stays 0.
    ASSERT_EQ(GameState_Create(out, 0, 0, 2, images, 0), S_OK);
    vell::GuestAddr stateBlock = game.memory.read<uint32_t>(out);
    game.memory.write<uint32_t>(img::g_GameState, stateBlock);
    vell::GuestBlock state = GameState_At(stateBlock);

    const uint64_t before = game.memory.heap().bytesInUse();
    GuestAddr block = GameMem_Alloc(1);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(game.memory.read<int32_t>(block - 8), -1);
    EXPECT_EQ(game.memory.read<uint32_t>(block - 4), 0u);
    EXPECT_EQ(state[gs::PoolBases][0], 0u);
    GameMem_Free(block);
    EXPECT_EQ(game.memory.heap().bytesInUse(), before);
    EXPECT_EQ(state[gs::ErrorCode], 0);
}

TEST(GameMem, ShorterCountInTheImageLimitsThePool)
{
    GameStateFixture game;
    // An image whose pool 0 has 3 blocks: the fourth small request goes to pool 1.
    game.memory.write<int32_t>(img::PoolBlockCounts.at(0), 3);
    // The first of these calls creates the pools, so the shorter count has to be in the image
    // before the loop.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(HeaderOf(game, GameMem_Alloc(1)).pool, 0);
    EXPECT_EQ(HeaderOf(game, GameMem_Alloc(1)).pool, 1);
}

TEST(GameMem, ShutdownWithoutAStateBlockIsHarmless)
{
    vell::test::GameFixture game;
    // Start-up failed before the block was created: nothing is published.
    GameMem_DestroyPools();
    // With no state block there are no pools to search and no slot for an error, so the result is
    // simply null.
    EXPECT_EQ(GameMem_Alloc(16), 0u);
    GameMem_Free(0);
    GameState_Destroy(0);
    EXPECT_FALSE(Game_State());
}

} // namespace

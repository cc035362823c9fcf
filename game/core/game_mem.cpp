#include "game/core/game_mem.h"

#include <bit>

#include "game/core/error.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_core.h"
#include "platform/sys/sys_memory.h"

namespace {

constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kInitialFreeBitmaps[kGameMemPoolCount] = {0x3FFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                                             0x3FF,  0xFFF,      0xF};

// The blocks a pool can hand out: its initial bitmap, limited to the block count
// of the image so that no block lies past the pool's storage.
uint32_t UsableBlocks(uint32_t pool)
{
    int32_t count = img::PoolBlockCounts[pool];
    if (count <= 0)
        return 0;
    uint32_t mask = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
    return kInitialFreeBitmaps[pool] & mask;
}

// Bytes of one pool's storage, or 0 when the image's size and count make no
// storage this address space can hold.
uint32_t PoolStorageBytes(uint32_t pool)
{
    int64_t size = img::PoolBlockSizes[pool];
    int64_t count = img::PoolBlockCounts[pool];
    if (size < 0 || count <= 0)
        return 0;
    int64_t bytes = count * (size + kHeaderSize);
    return bytes > 0xFFFFFFFF ? 0 : uint32_t(bytes);
}

void ResetPoolFields(vell::GuestBlock& state)
{
    auto bitmaps = state[gs::PoolFreeBitmaps];
    auto statistics = state[gs::PoolStatistics];
    for (uint32_t p = 0; p < kGameMemPoolCount; ++p) {
        bitmaps[p] = kInitialFreeBitmaps[p];
        statistics[p] = 0;
    }
    state[gs::PoolCreateFlag] = 1;
}

GuestAddr HeapAlloc(int32_t size)
{
    vell::GuestMemory& memory = vell::Memory();
    GuestAddr block = Sys_HeapAlloc(Sys_GetProcessHeap(), 0, uint32_t(size) + kHeaderSize);
    if (block == 0)
        return 0;
    memory.write<int32_t>(block, kGameMemHeapBlock);
    memory.write<uint32_t>(block + 4, 0);
    return block + kHeaderSize;
}

void RecordFreeOfNothing()
{
    Game_SetError(kErrorFreeOfNothing, img::FreeOfNothingText.addr, 0);
}

} // namespace

void GameMem_CreatePools()
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    auto bases = state[gs::PoolBases];
    auto bitmaps = state[gs::PoolFreeBitmaps];
    for (uint32_t p = 0; p < kGameMemPoolCount; ++p) {
        uint32_t bytes = PoolStorageBytes(p);
        GuestAddr base = bytes ? Sys_HeapAlloc(Sys_GetProcessHeap(), 0, bytes) : 0;
        bases[p] = base;
        if (base == 0) {
            Game_SetError(kErrorOutOfMemory, img::PoolCreateFailedText.addr,
                          img::PoolBlockCounts[p]);
            // This pool and the later ones have no storage: they hand out nothing,
            // and a header naming them is refused by GameMem_Free.
            for (uint32_t q = p; q < kGameMemPoolCount; ++q) {
                bases[q] = 0;
                bitmaps[q] = 0;
            }
            return;
        }
        bitmaps[p] = bitmaps[p] & UsableBlocks(p);
    }
}

GuestAddr GameMem_Alloc(int32_t size)
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return 0;
    if (state[gs::PoolCreateFlag] != 0) {
        state[gs::PoolCreateFlag] = 0;
        GameMem_CreatePools();
        if (state[gs::ErrorCode] != 0)
            return 0;
    }

    auto bitmaps = state[gs::PoolFreeBitmaps];
    for (uint32_t p = 0; p < kGameMemPoolCount; ++p) {
        int32_t blockSize = img::PoolBlockSizes[p];
        uint32_t free = bitmaps[p];
        if (blockSize < size || free == 0)
            continue;
        uint32_t index = uint32_t(std::countr_zero(free));
        uint32_t mask = 1u << index;
        bitmaps[p] = free & ~mask;
        GuestAddr block = state[gs::PoolBases][p] + index * (uint32_t(blockSize) + kHeaderSize);
        vell::GuestMemory& memory = vell::Memory();
        memory.write<int32_t>(block, int32_t(p));
        memory.write<uint32_t>(block + 4, mask);
        return block + kHeaderSize;
    }
    return HeapAlloc(size);
}

void GameMem_Free(GuestAddr address)
{
    if (address == 0) {
        RecordFreeOfNothing();
        return;
    }
    vell::GuestMemory& memory = vell::Memory();
    GuestAddr block = address - kHeaderSize;
    int32_t pool = 0;
    uint32_t mask = 0;
    if (address < kHeaderSize || !memory.read(block, pool) || !memory.read(block + 4, mask)) {
        RecordFreeOfNothing();
        return;
    }

    if (pool == kGameMemHeapBlock) {
        // The heap keeps its own books: a block it does not hold (freed before,
        // or never its own) is refused there.
        if (Sys_HeapFree(Sys_GetProcessHeap(), 0, block) == 0)
            RecordFreeOfNothing();
        return;
    }

    // A pooled block: the header must name a pool with storage, one block of it
    // by a single bit, the block must lie where that bit puts it, and it must be
    // in use. Anything else would hand out storage twice or outside the pool.
    vell::GuestBlock state = Game_State();
    if (!state || pool < 0 || pool >= int32_t(kGameMemPoolCount) || !std::has_single_bit(mask)) {
        RecordFreeOfNothing();
        return;
    }
    uint32_t p = uint32_t(pool);
    uint32_t index = uint32_t(std::countr_zero(mask));
    GuestAddr base = state[gs::PoolBases][p];
    uint32_t stride = uint32_t(img::PoolBlockSizes[p]) + kHeaderSize;
    bool inPool = base != 0 && (mask & UsableBlocks(p)) != 0 && block == base + index * stride;
    auto bitmaps = state[gs::PoolFreeBitmaps];
    if (!inPool || (bitmaps[p] & mask) != 0) {
        RecordFreeOfNothing();
        return;
    }
    bitmaps[p] = bitmaps[p] | mask;
}

void GameMem_DestroyPools()
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    auto bases = state[gs::PoolBases];
    for (uint32_t p = 0; p < kGameMemPoolCount; ++p)
        Sys_HeapFree(Sys_GetProcessHeap(), 0, bases[p]);
    ResetPoolFields(state);
}

// Pooled game memory: six pools of fixed-size blocks with an 8-byte header in
// front of every block, falling back to the process heap. The pools are created
// by the first allocation after a reset and torn down at shutdown.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

inline constexpr uint32_t kGameMemPoolCount = 6;
// Header word of a block that came from the process heap.
inline constexpr int32_t kGameMemHeapBlock = -1;

// A block of at least size usable bytes (not cleared), or 0.
vell::GuestAddr GameMem_Alloc(int32_t size);
// Returns a block to its pool or to the heap as its header says. A null block, a
// header naming no pool or a block that is already free records error 32 and
// changes nothing.
void GameMem_Free(vell::GuestAddr block);
// Creates the storage of the six pools (called by GameMem_Alloc).
void GameMem_CreatePools();
// Releases the pools' storage and returns the allocator to its reset state.
void GameMem_DestroyPools();

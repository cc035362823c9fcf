// GameState: the game's single state block (1,400,064 bytes from the process
// heap), reached through the global pointer g_GameState. Its fields are listed
// in game_state_fields.h.
#pragma once

#include <cstdint>

#include "game/core/game_state_fields.h"
#include "game/core/hresult.h"
#include "runtime/memory/guest_memory.h"

using vell::GuestAddr;

// The block that g_GameState points to, as a view; an empty view while no block
// is published (or the address does not hold a whole block).
vell::GuestBlock Game_State();
// A view of the block at addr (empty for 0 or an address that holds no block).
vell::GuestBlock GameState_At(GuestAddr addr);

// Allocates and zeroes the block, stamps it, copies the start-up data (size
// bytes at data, or none for 0) and binds the two start-up images (two texture
// handles at images) when mode is 2. The block's address goes to *out. Returns
// 0, E_OUTOFMEMORY or E_INVALIDARG (a mode other than 2).
int32_t GameState_Create(GuestAddr out, GuestAddr data, uint32_t size, int32_t mode,
                         GuestAddr images, int32_t lowRes);
// Writes every default of the block and of the FrontEndContext. g_GameState
// must already point to the block: the spawn template comes from GameMem_Alloc.
void GameState_ResetDefaults(GuestAddr block);
// Frees the start-up data copy and, when the block carries its stamp, the
// block. A block that was never created (0) is accepted.
void GameState_Destroy(GuestAddr block);

// 1 while the world idles (FrontEndContext worldReadyOverride), or when the
// surface, world and player elements (types 10, 14 and 13) are all registered;
// else 0. The world, its draw pass and the surface camera wait for it.
int32_t Game_WorldElementsReady();

// Incoming objects: announced targets that circle beyond the playfield until
// their turn, then fly in along their lane and land as targets.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

struct WorldObject;

inline constexpr int32_t kPromoteLaunch = 58;  // ':'
inline constexpr int32_t kPromoteLanding = 46; // '.'

// Releases one incoming object of a letter with the letter's 16-word parameter
// block (guest address); nothing when the incoming pool is exhausted.
void World_SpawnIncoming(vell::GuestAddr header, int32_t ignored, int32_t letter,
                         vell::GuestAddr block);
// One step of one incoming object (circling, launch test, flight, landing).
void World_UpdateIncoming(vell::GuestAddr object, vell::GuestAddr vertices,
                          vell::GuestAddr surfaceRecord);
// kPromoteLaunch launches the object, kPromoteLanding lands it; other modes do nothing.
void World_PromoteIncoming(vell::GuestAddr object, int32_t mode);
// The x of a random lane between the two lane bounds of the letter parameters.
float World_RandomLaneX(const uint8_t (&params)[16]);

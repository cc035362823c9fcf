// What destroyed targets pay: their points, the countdown to the next bonus
// pickup and a rising marker; and the pickups themselves, which the player
// collects for pickup levels, a life, homing shots and growing bonus points.
#pragma once

#include <cstdint>

#include "game/world/world_vec.h"
#include "runtime/memory/be.h"

// The award for one destroyed target (score by type, bonus countdown, marker).
void World_UpdateBonus(vell::GuestAddr target, vell::GuestAddr vertices,
                       vell::GuestAddr surfaceRecord, vell::GuestAddr header);
// Places one pickup of `type` near the x of `position` at the bonus start y.
void World_SpawnBonus(WorldVec position, int32_t type);
// One frame of one pickup; 1 when it is to go back to the free list.
int32_t World_CollectPickup(vell::GuestAddr pickup);

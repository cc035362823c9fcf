// Effect flashes in the projectile pool, the player contact tests and the
// horizontal step of an object under the playfield's edge rule.
#pragma once

#include <cstdint>

#include "game/world/world_vec.h"
#include "runtime/memory/be.h"

struct WorldObject;

// Each places one flash in the projectile pool of the published world (nothing
// when the pool is exhausted or no world exists). G1..G4 and G6 make type 1, G5
// type 4; onSurface non-zero: the position is in surface coordinates.
void World_SpawnPoolG1(WorldVec position, int32_t variant, int32_t onSurface);
void World_SpawnPoolG2(WorldVec position, int32_t variant, int32_t onSurface);
void World_SpawnPoolG3(WorldVec position, int32_t variant, int32_t onSurface);
void World_SpawnPoolG4(WorldVec position, int32_t variant, int32_t onSurface);
void World_SpawnPoolG5(WorldVec position, int32_t variant, int32_t onSurface);
// With the caller's colours, always on the surface; yOverride non-zero puts the
// flash at y = U.
void World_SpawnPoolG6(WorldVec position, int32_t variant, int32_t yOverride, uint32_t colourA,
                       uint32_t colourB);

// One horizontal step: x += vx, then wrap or bounce as the surface mode says.
void World_MoveObject(WorldObject& object);

// 1 when the object's contact position touches the player or one of its two
// points (a touched point's number goes to subState); ignoreEndFlag 0 also
// answers 0 once the level is cleared.
int32_t World_CheckPlayerContact(WorldObject& object, int32_t ignoreEndFlag);
// 1, with cue 11, when the object's contact position is in the player's hit box.
int32_t World_CheckPlayerHit(const WorldObject& object);

// Objects that targets put into the world: incoming objects thrown by splitting
// targets and projectiles launched by firing targets.
#pragma once

#include <cstdint>

#include "game/world/world_vec.h"
#include "runtime/memory/be.h"

struct WorldObject;

// Throws one incoming object of letter index `letter` from the target toward the
// lane `lanes` lanes away; it lands there as a target of that letter.
void World_SpawnPoolD(WorldObject& target, int32_t letter, int32_t lanes);
// The x `lanes` lanes from the object's x, wrapped or reflected at the edges as
// the surface mode says.
float World_LaneOffsetX(const WorldObject& object, int32_t lanes);
// Fills the head of projectilesFree as a projectile of `type` at `position`
// (facing (Z, facingY, Z), drawn with model 6, carrying 1 point) without moving
// it; null when the pool is empty. World_LaunchProjectile then files it as
// active with its cue and flash.
WorldObject* World_PrepareProjectile(vell::GuestAddr header, int32_t type, WorldVec position,
                                     float facingY);
void World_LaunchProjectile(vell::GuestAddr header, WorldObject& projectile);
// Launches one projectile of variant 0..3 from the target's contact position
// (useContact non-zero) or position.
void World_TargetFire(WorldObject& target, vell::GuestAddr header, int32_t useContact,
                      int32_t variant);
// World_TargetFire by chance: word g of the live spawn record in 32768 (100 more
// in the front end's variant), only from y at or above the lowest firing y.
void World_TargetFireChance(WorldObject& target, vell::GuestAddr header, int32_t useContact,
                            int32_t variant);

// The common frame of a target's step and the helpers its type behaviours share.
#pragma once

#include <cstdint>

#include "game/world/world_vec.h"
#include "runtime/memory/be.h"

struct WorldObject;

// One step of one target; always 0. The caller reads its health afterwards.
int32_t World_UpdateTarget(vell::GuestAddr target, vell::GuestAddr header);
// The lane (0..15) of a surface x.
int32_t World_LaneOf(float x);
// 1 when the point's y is below the unit and its lane's level is not above it.
int32_t World_LaneTest(WorldVec point);
// Horizontal distance from the object to the player, wrapped as the surface mode says.
float World_ObjectNearPlayer(const WorldObject& object);
// y += vy with a reflection at both edges.
void World_BounceY(WorldObject& object);
// Re-snaps the contact x to the lane; cue 6 when the target settles into a new lane.
void World_UpdateTargetLane(WorldObject& target);
// 1 when the contact position reaches one of the player's free points (noted in subState).
int32_t World_TouchPlayerPoint(WorldObject& target);
// 1 when the player or one of its points stands in the object's column.
int32_t World_ColumnHitsPlayer(const WorldObject& object, int32_t ignoreEnd);
// Appends a line to the world's line list; a line past the list's 256 is dropped.
void World_AppendLine(WorldVec start, WorldVec end, uint32_t lineStart, uint32_t lineEnd,
                      uint32_t dotStart, uint32_t dotEnd);

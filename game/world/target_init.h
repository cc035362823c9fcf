// Target initialisation at landing, and the lane snaps and player direction that
// the target behaviours share with it.
#pragma once

#include <cstdint>

struct WorldObject;

// Turns a landed target into a live one of the type its letter (the target's
// current type) gives, from the live spawn record and the letter parameters.
void World_InitTarget(WorldObject& target, const uint8_t (&params)[16]);
// The lane-snapped x of the object; writes the tilt into its spin. Wraps into 0..U.
float World_SnapToLaneTilt(WorldObject& object);
// The lane-snapped x without tilt and without wrap.
float World_SnapToLane(const WorldObject& object);
// +1 or -1: the direction along x from the object toward the player, the short
// way across the seam where the surface wraps. +1 when there is no player.
float World_ObjectPlayerOffset(const WorldObject& object);

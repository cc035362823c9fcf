// The player's shots: one frame of a shot in surface coordinates, its sideways
// step with the playfield's edge rule, and the steering of homing shots.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

struct WorldObject;

// One frame of a shot; 1 when the shot is to be released. The world step passes
// the surface buffers, which the step does not use.
int32_t World_UpdateShot(vell::GuestAddr shot, vell::GuestAddr vertices,
                         vell::GuestAddr surfaceRecord);
// x step with wrap or bounce by the surface mode.
void World_MoveObjectB(WorldObject& object);
// Steers the shot's x velocity toward the nearest unhit object ahead of it.
void World_SteerShot(WorldObject& shot, vell::GuestAddr first, int32_t usePoint);

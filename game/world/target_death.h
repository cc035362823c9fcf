// Death of a target: debris flung off the surface, or a fade in place.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// Moves a destroyed target to the dying list and starts its death animation.
void World_KillTarget(vell::GuestAddr target, vell::GuestAddr header, vell::GuestAddr vertices,
                      vell::GuestAddr surfaceRecord);
// One step of a dying target; non-zero when the target is to be released.
int32_t World_UpdateDyingTarget(vell::GuestAddr target);

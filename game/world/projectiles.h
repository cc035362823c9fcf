// The objects of the projectile pool: flashes (types 1 and 4) and the
// projectiles targets throw at the player (types 2 and 3).
#pragma once

#include "runtime/memory/be.h"

// One step of one object of the projectile pool; releasing moves it to the
// header's projectilesFree.
void World_UpdateProjectile(vell::GuestAddr object, vell::GuestAddr header);

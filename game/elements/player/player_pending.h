// World queries the player asks that the game world has not built yet; each is
// a named stand-in that the world's function replaces by name.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// Whether the surface wraps in x at y = v: none yet, so the narrow period holds.
int32_t Placeholder_World_SurfaceModeTest(float v);
// The target nearest the player: none yet, so a charge finds nothing.
vell::GuestAddr Placeholder_World_FindNearPlayer(vell::GuestAddr first, int32_t usePoint);

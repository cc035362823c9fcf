// Queries the player element puts to the world.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// 1 when the playfield is closed in x (wraps) at y = v under the current
// surface mode, else 0.
int32_t World_SurfaceModeTest(float v);
// Of the objects from `first` along next, the one nearest the player in x and y
// within the steering distance (contact positions when usePoint is non-zero);
// a type-3 object is taken at once. Objects hit this frame and gates are skipped.
vell::GuestAddr World_FindNearPlayer(vell::GuestAddr first, int32_t usePoint);

// Surface mapping: surface coordinates (x across the grid's columns, y along its
// rows; z unused) onto the playfield grid of the surface element.
#pragma once

#include "game/world/world_vec.h"
#include "runtime/memory/be.h"

// The 3-D point on the surface grid at the surface coordinates `in`, written to
// `out` (guest float triples; they may be the same). Beyond the front and far
// rows the grid is continued in a straight line.
void World_SurfacePoint(vell::GuestAddr in, vell::GuestAddr out, vell::GuestAddr vertices,
                        vell::GuestAddr surfaceRecord);
// The interpolated (not normalised) surface normal at `in`, written to `out`.
void World_SurfaceFrame(vell::GuestAddr in, vell::GuestAddr out, vell::GuestAddr vertices,
                        vell::GuestAddr surfaceRecord);

// The same on host values.
WorldVec World_SurfacePointOf(WorldVec in, vell::GuestAddr vertices, vell::GuestAddr surfaceRecord);
WorldVec World_SurfaceFrameOf(WorldVec in, vell::GuestAddr vertices, vell::GuestAddr surfaceRecord);

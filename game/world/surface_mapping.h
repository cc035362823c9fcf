// Surface mapping: surface coordinates (x across the grid's columns, y along its
// rows; z unused) onto the playfield grid of the surface element.
#pragma once

#include <cstdint>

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

// The grid cell under surface coordinates, as the mapping above finds it: the
// cell's column (0..63), its row counted from the front row (clamped so the
// cell's far corner stays in the grid; only meaningful on the playfield), and
// the fractions across and along it (the period remainders, which beyond the
// edges may lie outside the cell).
struct SurfaceCellOf {
    int32_t column = 0;
    int32_t row = 0;
    float fracX = 0.0f;
    float fracY = 0.0f;
};
SurfaceCellOf World_SurfaceCellOf(WorldVec in, vell::GuestAddr surfaceRecord);

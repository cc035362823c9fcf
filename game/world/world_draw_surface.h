// Models on the playfield surface: the grid cell under a surface position, the
// local frame of a grid vertex, and the placement matrix that stands a model on
// the surface leaning with it. The corner frames of the last cell asked for are
// kept, so repeated placements on one cell cost one blend each.
#pragma once

#include <cstdint>

#include "game/world/world_vec.h"
#include "runtime/memory/be.h"

// The cell under (x, y): its grid index (vertex of its near corner), the
// fractions across and along it, and the surface point there (the point the
// surface mapping gives for the same coordinates).
struct SurfaceCell {
    int32_t index = 0;
    float fracU = 0.0f;
    float fracV = 0.0f;
    WorldVec point;
};
SurfaceCell WorldDraw_SurfaceCell(vell::GuestAddr vertices, vell::GuestAddr surfaceRecord, float x,
                                  float y);

// The frame of grid vertex `index`: unit directions to its neighbour in the row
// and to the one `stride` further, its unit normal and its position. Indexes
// beyond the grid read its nearest vertex.
struct SurfaceFrame {
    WorldVec dirU, normal, dirV, origin;
};
SurfaceFrame WorldDraw_EdgeVectors(vell::GuestAddr vertices, int32_t index, int32_t stride);

// out = local x placement x post, the placement's axes following the surface at
// (x, y) and its origin the surface point, which goes to pointOut unless that is
// 0. Matrices are guest 4x4 row-major; out may be local or post.
void WorldDraw_SurfacePatch(int32_t stride, vell::GuestAddr local, vell::GuestAddr post,
                            vell::GuestAddr out, vell::GuestAddr vertices,
                            vell::GuestAddr surfaceRecord, float x, float y,
                            vell::GuestAddr pointOut);

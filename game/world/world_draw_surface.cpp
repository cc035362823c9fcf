/*
 * Places models on the playfield surface. WorldDraw_SurfacePatch asks WorldDraw_SurfaceCell for
 * the grid cell under a position, blends the frames of the cell's four corners by the cell
 * fractions, and builds the placement matrix from the result. WorldDraw_EdgeVectors makes the
 * corner frames, which stay in the world globals until a different cell is asked for. The matrices
 * worked on are globals too, so each placement overwrites the one before.
 */
#include "game/world/world_draw_surface.h"

#include <algorithm>
#include <cmath>

#include "game/core/surface_grid.h"
#include "game/render/matrix.h"
#include "game/world/image_layout_world.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_globals.h"
#include "game/world/world_vec.h"

using vell::GuestAddr;

namespace {

constexpr int32_t kRowLength = int32_t(kSurfaceColumns);
constexpr int32_t kFrontCell = int32_t(kSurfaceBandFirstRow) * kRowLength;        // row 32
constexpr int32_t kFarCell = (int32_t(kSurfaceLeadOutFirstRow) - 2) * kRowLength; // row 94

// The vertex at a grid index; an index beyond the grid (the smoothing reads one
// row and column past the cell's corners) reads the nearest vertex instead.
const SurfaceVertex& VertexAt(GuestAddr vertices, int32_t index)
{
    const int32_t i = std::clamp(index, 0, int32_t(kSurfaceVertexCount) - 1);
    return vell::Memory().as<SurfaceVertex>(vertices)[i];
}

// Unit length, except that a zero vector stays as it is.
WorldVec Normalised(WorldVec v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == img::RestValue())
        return v;
    const float s = img::UnitValue() / length;
    return {v.x * s, v.y * s, v.z * s};
}

// Bilinear mix: fu runs from corner 0 to 1 and from 2 to 3, fv from the first pair to the second.
// With fu 0.25 and fv 0.5 the weights are 0.375, 0.125, 0.375 and 0.125. The result is not brought
// back to unit length.
WorldVec Blend(const WorldVec (&c)[4], float fu, float fv)
{
    const float u = img::UnitValue();
    auto mix = [&](float WorldVec::*axis) {
        return (u - fv) * ((u - fu) * (c[0].*axis) + fu * (c[1].*axis)) +
               fv * ((u - fu) * (c[2].*axis) + fu * (c[3].*axis));
    };
    return {mix(&WorldVec::x), mix(&WorldVec::y), mix(&WorldVec::z)};
}

// The row order is a contract with WorldDraw_SurfacePatch, which reads rows 0 to 2 as the three
// axes and replaces row 1 with the smoothed normal.
void StoreFrame(vell::be<float> (&frame)[4][3], const SurfaceFrame& f)
{
    World_Store(frame[0], f.dirU);
    World_Store(frame[1], f.normal);
    World_Store(frame[2], f.dirV);
    World_Store(frame[3], f.origin);
}

} // namespace

SurfaceCell WorldDraw_SurfaceCell(GuestAddr vertices, GuestAddr surfaceRecord, float x, float y)
{
    SurfaceCell out;
    if (vertices == 0u || surfaceRecord == 0u)
        return out;
    const SurfaceCellOf cell = World_SurfaceCellOf({x, y, 0.0f}, surfaceRecord);
    out.fracU = cell.fracX;
    out.fracV = cell.fracY;
    // Outside the 0 to 1 range of y the row is pinned to the front or far cell. Inside it, row 3
    // and column 5 give grid row 35, column 5.
    if (y < img::RestValue())
        out.index = kFrontCell + cell.column;
    else if (y < img::UnitValue())
        out.index = kFrontCell + cell.column + kRowLength * cell.row;
    else
        out.index = kFarCell + cell.column;
    out.point = World_SurfacePointOf({x, y, 0.0f}, vertices, surfaceRecord);
    return out;
}

SurfaceFrame WorldDraw_EdgeVectors(GuestAddr vertices, int32_t index, int32_t stride)
{
    const SurfaceVertex& v = VertexAt(vertices, index);
    SurfaceFrame f;
    f.origin = World_Load(v.position);
    f.normal = World_Load(v.normal);
    // Where the clamp returns the same vertex again, as at the grid's last index, the difference
    // is zero and Normalised leaves it zero.
    f.dirU = World_Sub(World_Load(VertexAt(vertices, index + 1).position), f.origin);
    f.dirV = World_Sub(World_Load(VertexAt(vertices, index + stride).position), f.origin);
    f.dirU = Normalised(f.dirU);
    f.normal = Normalised(f.normal);
    f.dirV = Normalised(f.dirV);
    return f;
}

void WorldDraw_SurfacePatch(int32_t stride, GuestAddr local, GuestAddr post, GuestAddr out,
                            GuestAddr vertices, GuestAddr surfaceRecord, float x, float y,
                            GuestAddr pointOut)
{
    // Without a surface neither out nor pointOut is written, so the caller's values stay.
    if (vertices == 0u || surfaceRecord == 0u)
        return;
    WorldGlobals& g = World_Globals();
    const SurfaceCell cell = WorldDraw_SurfaceCell(vertices, surfaceRecord, x, y);
    const int32_t corners[4] = {cell.index, cell.index + 1, cell.index + stride,
                                cell.index + stride + 1};
    // The cell index alone is the key, so the kept frames rely on the vertices and stride staying
    // the same between calls for one cell.
    if (cell.index != g.surfaceFrameCell) {
        g.surfaceFrameCell = cell.index;
        for (int k = 0; k < 4; ++k)
            StoreFrame(g.surfaceCornerFrames[k],
                       WorldDraw_EdgeVectors(vertices, corners[k], stride));
        // Each corner's normal smoothed with its four neighbours'.
        for (int k = 0; k < 4; ++k) {
            const int32_t j = corners[k];
            WorldVec sum{};
            // The sum reads the grid's own normals, not the frames stored above, so the order in
            // which the corners are smoothed does not matter.
            for (int32_t n : {j, j - 1, j + 1, j - stride, j + stride}) {
                const WorldVec v = World_Load(VertexAt(vertices, n).normal);
                sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
            }
            World_Store(g.surfaceCornerFrames[k][1], Normalised(sum));
        }
    }
    WorldVec c[3][4];
    // Regroups the frames by axis, because Blend takes the four corner values of one axis. Row 3,
    // the origin, is left out: the position comes from cell.point.
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 4; ++k)
            c[a][k] = World_Load(g.surfaceCornerFrames[k][a]);
    const WorldVec ub = Blend(c[0], cell.fracU, cell.fracV);
    const WorldVec nb = Blend(c[1], cell.fracU, cell.fracV);
    const WorldVec vb = Blend(c[2], cell.fracU, cell.fracV);
    if (pointOut != 0u) {
        vell::GuestMemory& memory = vell::Memory();
        memory.write<float>(pointOut, cell.point.x);
        memory.write<float>(pointOut + 4, cell.point.y);
        memory.write<float>(pointOut + 8, cell.point.z);
    }

    // The placement: the blended vectors as the columns of the upper 3x3 block.
    vell::be<float>(&r)[16] = g.patchMatrices[0];
    const WorldVec* columns[3] = {&ub, &nb, &vb};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            // Starting from the identity keeps the fourth row and column neutral. In the 3x3
            // block, row 1 and column 2 receive vb.y, stored at r[6].
            float value = row == col ? img::UnitValue() : img::RestValue();
            if (row < 3 && col < 3) {
                const WorldVec& v = *columns[col];
                value = row == 0 ? v.x : row == 1 ? v.y : v.z;
            }
            r[4 * row + col] = value;
        }
    const GuestAddr placement = WorldBlock::AddressOf(g.patchMatrices[0]);
    const GuestAddr move = WorldBlock::AddressOf(g.patchMatrices[1]);
    Mat_Translation(move, cell.point.x, cell.point.y, cell.point.z);
    Mat_Multiply(placement, move, placement);
    // Both products are gathered in the scratch matrix and out is written by the last call alone,
    // which is why out may be the same matrix as local or post.
    Mat_Multiply(local, placement, placement);
    Mat_Multiply(placement, post, out);
}

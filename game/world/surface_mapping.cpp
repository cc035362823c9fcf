/*
 * Turns surface coordinates into points and normals by interpolating between grid vertices. CellOf
 * scales the coordinates by the surface record and picks a cell with its fractions; RowPoint then
 * blends across two columns and Lerp between two rows. Off the playfield, points follow a straight
 * line while normals stay those of a single row. SurfaceMode in the game state decides where
 * columns wrap, so the same input can land elsewhere when that mode changes. The guest-address
 * versions load the input, call the host versions and store the result.
 */
#include "game/world/surface_mapping.h"

#include <algorithm>
#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/surface_grid.h"
#include "game/world/image_layout_world.h"
#include "platform/crt/crt.h"

using vell::GuestAddr;

namespace {

// Cell rows count from here: cell row 5 blends grid rows 37 and 38.
constexpr int32_t kFrontRow = 32;
constexpr int32_t kFarRow = 96;
// Rows and columns a cell may start at so that its far corner stays in the grid.
constexpr int32_t kLastCellRow = int32_t(kSurfaceRows) - 2 - kFrontRow;
constexpr int32_t kLastCellColumn = int32_t(kSurfaceColumns) - 2;

struct Cell {
    int32_t column;
    int32_t row; // grid-branch row offset from the front row
    float fracX;
    float fracY;
};

// The grid cell and the fractions of a point. Coordinates outside the grid are
// held to its edge cells (the fractions then extrapolate), so no read leaves the
// vertex block.
Cell CellOf(WorldVec in, const SurfaceRecord& record)
{
    float fx = float(record.columnScale) * in.x;
    float fy = float(record.rowScale) * in.y;
    Cell cell;
    int32_t ix = crt::trunc_sat(fx);
    int32_t iy = crt::trunc_sat(fy);
    double period = img::SurfacePeriod();
    // fmod keeps the sign of its input, so a coordinate below zero gives a negative fraction and
    // extrapolates backwards from the cell.
    cell.fracX = float(std::fmod(double(fx), period));
    cell.fracY = float(std::fmod(double(fy), period));

    int32_t mode = Game_State()[gs::SurfaceMode];
    bool wraps = (mode == 1 && !(in.y > img::RestValue())) ||
                 (mode == 2 && double(in.y) > img::Mode2Threshold()) || mode == 3;
    // When the surface wraps, the mask turns column 64 into 0 and -1 into 63; otherwise the column
    // is clamped so that column + 1 still exists.
    cell.column = wraps ? (ix & 63) : std::clamp(ix, 0, kLastCellColumn);
    cell.row = std::clamp(iy, 0, kLastCellRow);
    return cell;
}

// t is not limited to 0..1: a 2, b 4 and t 1.5 give 5.
WorldVec Lerp(const WorldVec& a, const WorldVec& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Takes an absolute grid row and does not check it; callers add kFrontRow to a cell row
// themselves.
const SurfaceVertex& Vertex(const SurfaceVertex* grid, int32_t row, int32_t column)
{
    return grid[row * int32_t(kSurfaceColumns) + column];
}

// Position (or normal) of the row, interpolated across the cell's two columns.
WorldVec RowPoint(const SurfaceVertex* grid, int32_t row, const Cell& cell, bool normal)
{
    const SurfaceVertex& a = Vertex(grid, row, cell.column);
    const SurfaceVertex& b = Vertex(grid, row, cell.column + 1);
    WorldVec va = World_Load(normal ? a.normal : a.position);
    WorldVec vb = World_Load(normal ? b.normal : b.position);
    return Lerp(va, vb, cell.fracX);
}

struct Grid {
    const SurfaceVertex* vertices = nullptr;
    const SurfaceRecord* record = nullptr;
    explicit operator bool() const { return vertices != nullptr && record != nullptr; }
};

Grid GridAt(GuestAddr vertices, GuestAddr surfaceRecord)
{
    Grid grid;
    // A zero address leaves the grid empty, and the callers then return a default vector.
    if (vertices == 0 || surfaceRecord == 0)
        return grid;
    vell::GuestMemory& memory = vell::Memory();
    grid.vertices = reinterpret_cast<const SurfaceVertex*>(memory.translate(vertices));
    grid.record = memory.as<SurfaceRecord>(surfaceRecord);
    return grid;
}

} // namespace

SurfaceCellOf World_SurfaceCellOf(WorldVec in, GuestAddr surfaceRecord)
{
    if (surfaceRecord == 0)
        return {};
    const Cell cell = CellOf(in, *vell::Memory().as<SurfaceRecord>(surfaceRecord));
    return {cell.column, cell.row, cell.fracX, cell.fracY};
}

WorldVec World_SurfacePointOf(WorldVec in, GuestAddr vertices, GuestAddr surfaceRecord)
{
    Grid grid = GridAt(vertices, surfaceRecord);
    if (!grid)
        return {};
    // All three branches below use the column and fracX, but only the playfield branch uses row
    // and fracY.
    Cell cell = CellOf(in, *grid.record);
    const float unit = img::UnitValue();
    if (in.y < img::RestValue()) {
        WorldVec a = RowPoint(grid.vertices, kFrontRow, cell, false);
        WorldVec b = RowPoint(grid.vertices, kFarRow, cell, false);
        // Steps from the front row away from the far row: a.z 0, b.z 8 and t 0.25 give z -2.
        float t = -in.y * float(img::SurfaceFrontExtension());
        return {a.x + (a.x - b.x) * t, a.y + (a.y - b.y) * t, a.z + (a.z - b.z) * t};
    }
    if (!(in.y < unit)) {
        WorldVec a = RowPoint(grid.vertices, kFarRow - 2, cell, false);
        WorldVec b = RowPoint(grid.vertices, kFarRow - 1, cell, false);
        float t = float(grid.record->rowScale) * (in.y - unit);
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    WorldVec a = RowPoint(grid.vertices, kFrontRow + cell.row, cell, false);
    WorldVec b = RowPoint(grid.vertices, kFrontRow + cell.row + 1, cell, false);
    return Lerp(a, b, cell.fracY);
}

// Normals are not continued past the ends: one row is held there, and only the blend across
// columns remains.
WorldVec World_SurfaceFrameOf(WorldVec in, GuestAddr vertices, GuestAddr surfaceRecord)
{
    Grid grid = GridAt(vertices, surfaceRecord);
    if (!grid)
        return {};
    Cell cell = CellOf(in, *grid.record);
    if (in.y < img::RestValue())
        return RowPoint(grid.vertices, kFrontRow, cell, true);
    if (!(in.y < img::UnitValue()))
        return RowPoint(grid.vertices, kFarRow - 1, cell, true);
    WorldVec a = RowPoint(grid.vertices, kFrontRow + cell.row, cell, true);
    WorldVec b = RowPoint(grid.vertices, kFrontRow + cell.row + 1, cell, true);
    return Lerp(a, b, cell.fracY);
}

namespace {

WorldVec LoadVec(GuestAddr addr)
{
    vell::GuestMemory& memory = vell::Memory();
    return {memory.read<float>(addr), memory.read<float>(addr + 4), memory.read<float>(addr + 8)};
}

void StoreVec(GuestAddr addr, const WorldVec& v)
{
    vell::GuestMemory& memory = vell::Memory();
    memory.write<float>(addr, v.x);
    memory.write<float>(addr + 4, v.y);
    memory.write<float>(addr + 8, v.z);
}

} // namespace

// The whole input is read before the first write, which is what allows both addresses to be the
// same. Without a grid, out still receives the default vector.
void World_SurfacePoint(GuestAddr in, GuestAddr out, GuestAddr vertices, GuestAddr surfaceRecord)
{
    StoreVec(out, World_SurfacePointOf(LoadVec(in), vertices, surfaceRecord));
}

void World_SurfaceFrame(GuestAddr in, GuestAddr out, GuestAddr vertices, GuestAddr surfaceRecord)
{
    StoreVec(out, World_SurfaceFrameOf(LoadVec(in), vertices, surfaceRecord));
}

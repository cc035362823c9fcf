// Surface frames on the real playfield grid: the cell and point under a surface
// position, the placement matrix built from the cell's corner frames, and the
// one-cell memory of those frames.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/render/matrix.h"
#include "game/world/world_draw_surface.h"
#include "tests/game/world/draw_fixture.h"

namespace {

using namespace draw_test;
using vell::GuestAddr;

// Each test works on live guest memory: the record and vertices come back as references, so
// writing through V changes what the next surface call reads. The expected values are recomputed
// here from the raw vertices, so the tests compare the placement code with a separate calculation.
struct SurfaceTest : testing::Test, DrawFixture {
    const SurfaceRecord& R() { return *memory.as<SurfaceRecord>(Record()); }
    SurfaceVertex& V(int32_t i) { return memory.as<SurfaceVertex>(Vertices())[i]; }
    std::vector<float> Read(GuestAddr m)
    {
        std::vector<float> out(16);
        for (uint32_t i = 0; i < 16; ++i)
            out[i] = memory.read<float>(m + 4 * i);
        return out;
    }
    // The placement of (x, y) with identity local and post matrices.
    std::vector<float> Place(float x, float y, GuestAddr point = 0)
    {
        // The output starts as an identity matrix and is then overwritten by the call. With
        // identity local and post matrices the result is the bare surface frame. A point of 0 is
        // passed when the caller doesn't want the surface point back.
        const GuestAddr out = Identity();
        WorldDraw_SurfacePatch(65, Identity(), Identity(), out, Vertices(), Record(), x, y, point);
        return Read(out);
    }
    // Adds the normals of vertex j and its four direct neighbours, then scales the sum to unit
    // length. Rows are 65 vertices apart, so j - 65 and j + 65 are the same column one row away.
    // There is no bounds check: j needs a neighbour on all four sides.
    WorldVec Smoothed(int32_t j)
    {
        WorldVec s{};
        for (int32_t n : {j, j - 1, j + 1, j - 65, j + 65}) {
            s.x += float(V(n).normal[0]);
            s.y += float(V(n).normal[1]);
            s.z += float(V(n).normal[2]);
        }
        const float l = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
        return {s.x / l, s.y / l, s.z / l};
    }
};

void ExpectNear(WorldVec got, WorldVec want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST_F(SurfaceTest, TheCellAndPointFollowTheMappingOnAndBeyondThePlayfield)
{
    const float cs = R().columnScale, rs = R().rowScale;
    // The explicit indices pin the row limits: 2080 is 65 * 32, the row used for a y below 0, and
    // 6110 is 65 * 94, the row kept for any y from 1 up. That is why y = 1.0 and y = 1.7 expect
    // the same index.
    struct Case {
        float x, y;
        int32_t index; // -1: from the in-range formula
    } cases[] = {
        {0.5f, 0.5f, -1},
        {0.1f, 0.9f, -1},
        {0.0f, 0.0f, -1},
        {0.3f, -0.2f, 2080 + int32_t(0.3f * cs)},
        {0.3f, 1.0f, 6110 + int32_t(0.3f * cs)},
        {0.3f, 1.7f, 6110 + int32_t(0.3f * cs)},
    };
    for (const Case& c : cases) {
        const SurfaceCell cell = WorldDraw_SurfaceCell(Vertices(), Record(), c.x, c.y);
        const int32_t want =
            c.index >= 0 ? c.index : 2080 + int32_t(c.x * cs) + 65 * int32_t(c.y * rs);
        EXPECT_EQ(cell.index, want) << c.x << " " << c.y;
        ExpectNear(cell.point, World_SurfacePointOf({c.x, c.y, 0.0f}, Vertices(), Record()),
                   "point");
        // The fractions come from the unlimited products, even where the row is held. fmod keeps
        // the sign of its first argument, so y = -0.2 may give a negative fracV.
        EXPECT_FLOAT_EQ(cell.fracU, float(std::fmod(double(c.x * cs), 1.0)));
        EXPECT_FLOAT_EQ(cell.fracV, float(std::fmod(double(c.y * rs), 1.0)));
    }
    // Mode 3 wraps a column beyond the right edge; mode 0 holds it at the edge.
    state[gs::SurfaceMode] = 3;
    // Column 65 comes back as 1, so the wrap takes off 64 columns, not the 65 vertices of a row.
    EXPECT_EQ(WorldDraw_SurfaceCell(Vertices(), Record(), 65.5f / cs, 0.5f).index % 65, 1);
    state[gs::SurfaceMode] = 0;
    EXPECT_EQ(WorldDraw_SurfaceCell(Vertices(), Record(), 65.5f / cs, 0.5f).index % 65, 63);
}

TEST_F(SurfaceTest, OnACornerThePlacementIsTheCornersSmoothedFrameAtTheSurfacePoint)
{
    const float cs = R().columnScale, rs = R().rowScale;
    const float x = 20.0f / cs, y = 30.0f / rs;
    // The nines are placeholders that show whether the call really writes the point.
    const GuestAddr point = Floats({9.0f, 9.0f, 9.0f});
    const std::vector<float> m = Place(x, y, point);
    const SurfaceCell cell = WorldDraw_SurfaceCell(Vertices(), Record(), x, y);
    // Dividing by the scale and multiplying again could land just under 20 or 30 and truncate to
    // the cell before. This stops the test before it compares the wrong corner.
    ASSERT_EQ(cell.index, 2080 + 20 + 65 * 30);
    const SurfaceFrame f = WorldDraw_EdgeVectors(Vertices(), cell.index, 65);
    const WorldVec n = Smoothed(cell.index);
    ExpectNear({m[0], m[4], m[8]}, f.dirU, "column 0: dirU");
    ExpectNear({m[1], m[5], m[9]}, n, "column 1: smoothed normal");
    ExpectNear({m[2], m[6], m[10]}, f.dirV, "column 2: dirV");
    ExpectNear({m[12], m[13], m[14]}, cell.point, "row 3: the surface point");
    EXPECT_FLOAT_EQ(m[15], 1.0f);
    ExpectNear(
        {memory.read<float>(point), memory.read<float>(point + 4), memory.read<float>(point + 8)},
        cell.point, "the point out");
    // The composition order: a local scaling scales the frame's rows, a post
    // translation moves the result.
    const float s[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    const GuestAddr out = Identity();
    WorldDraw_SurfacePatch(65, Matrix(s), Matrix(t), out, Vertices(), Record(), x, y, 0);
    const std::vector<float> scaled = Read(out);
    // The local scale doubles the frame's rows but leaves the surface point alone, and the post
    // translation is added afterwards, unscaled: x gains exactly 5 and z exactly 7.
    EXPECT_NEAR(scaled[0], 2.0f * f.dirU.x, 1e-4f);
    EXPECT_NEAR(scaled[12], cell.point.x + 5.0f, 1e-4f);
    EXPECT_NEAR(scaled[14], cell.point.z + 7.0f, 1e-4f);
}

TEST_F(SurfaceTest, CornerFramesAreKeptUntilAnotherCellIsAskedFor)
{
    const float cs = R().columnScale, rs = R().rowScale;
    // Halfway into column 10 and row 12, which is grid row 44, so the small shift of 0.1 column
    // below stays in the same cell.
    const float x = 10.5f / cs, y = 12.5f / rs;
    const std::vector<float> first = Place(x, y);
    // Tilt every normal around the cell: the held frames do not see it.
    for (int32_t r = 42; r <= 47; ++r)
        for (int32_t c = 8; c <= 13; ++c) {
            // The corners are columns 10 and 11 on rows 44 and 45, and smoothing reaches one
            // vertex further. The loop covers all of those, so refreshed normals must come out as
            // exactly (1, 0, 0).
            V(65 * r + c).normal[0] = 5.0f;
            V(65 * r + c).normal[1] = 0.0f;
            V(65 * r + c).normal[2] = 0.0f;
        }
    EXPECT_EQ(Place(x + 0.1f / cs, y), Place(x + 0.1f / cs, y));
    EXPECT_EQ(Place(x, y)[1], first[1]) << "the same cell: frames held";
    // Three columns on is a different cell, which replaces the held frames.
    Place(x + 3.0f / cs, y);
    const std::vector<float> again = Place(x, y);
    EXPECT_NEAR(again[1], 1.0f, 1e-4f) << "another cell in between: frames refreshed";
}

TEST_F(SurfaceTest, PositionsFarOffTheGridStayInsideIt)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int mode : {0, 1, 2, 3}) {
        state[gs::SurfaceMode] = mode;
        for (float x : {-3.0f, -0.01f, 0.0f, 0.999f, 1.0f, 40.0f, 1e30f, nan})
            for (float y : {-1e30f, -0.5f, 0.0f, 0.5f, 0.999f, 1.0f, 3.0f, 1e30f, nan}) {
                const GuestAddr point = Floats({0.0f, 0.0f, 0.0f});
                Place(x, y, point);
                const SurfaceCell cell = WorldDraw_SurfaceCell(Vertices(), Record(), x, y);
                EXPECT_GE(cell.index, 2080) << x << " " << y;
                // The highest cell allowed is row 126, column 63, index 8253. Its opposite corner
                // is 8253 + 65 + 1 = 8319, the grid's last vertex, so all four corners exist. NaN
                // and huge values must end within the same limits.
                EXPECT_LE(cell.index, 65 * 126 + 63) << x << " " << y;
            }
    }
    // Vertex frames at the grid's last vertices read no further than the grid.
    const SurfaceFrame f = WorldDraw_EdgeVectors(Vertices(), 8319, 65);
    ExpectNear(f.origin, {V(8319).position[0], V(8319).position[1], V(8319).position[2]},
               "last vertex");
}

} // namespace

/*
 * Checks how surface coordinates become points and normals on the vertex grid, using a fixture
 * grid whose values reveal the column and row they came from. Point and Frame are asked for the
 * same kind of coordinates, inside the grid, on its extensions and far beyond it. SurfaceMode
 * decides whether x wraps or runs on past the edge, so it is set before the mapping is called.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/surface_grid.h"
#include "game/world/image_layout_world.h"
#include "game/world/surface_mapping.h"
#include "tests/game/world/grid_fixture.h"

namespace {

using vell::GuestAddr;

using world_test::GridFixture;

TEST(SurfaceMapping, PointsOnTheGridAndItsExtensions)
{
    world_test::WorldFixture image;
    const float ext = img::SurfaceFrontExtension();
    struct Case {
        const char* name;
        int32_t mode;
        float x, y;
        float px, py; // expected point x and y
    };
    // Column is 64 times x and row is 32 plus 62 times y: y 0.5 gives 32 + 31 = 63, y 1 gives 94.
    // In wrapping modes 64 columns are added or taken away, so column -1.25 becomes 62.75, while
    // mode 0 simply runs on to -0.5.
    const Case cases[] = {
        {"inside", 0, 0.5f, 0.5f, 32.0f, 32.0f + 31.0f},
        {"front row at y 0", 0, 0.25f, 0.0f, 16.0f, 32.0f},
        {"front extension", 0, 0.25f, -0.125f, 16.0f, 32.0f - 64.0f * 0.125f * ext},
        {"far row at y unit", 0, 0.25f, 1.0f, 16.0f, 94.0f},
        {"far extension", 0, 0.25f, 1.0f + 1.0f / 62.0f, 16.0f, 95.0f},
        {"column 64 wraps in mode 3", 3, 1.0f, 0.5f, 0.0f, 63.0f},
        {"column 65 wraps in mode 3", 3, 65.0f / 64.0f, 0.5f, 1.0f, 63.0f},
        {"negative x wraps to 63", 3, -1.25f / 64.0f, 0.5f, 62.75f, 63.0f},
        {"negative fraction before column 0", 0, -0.5f / 64.0f, 0.5f, -0.5f, 63.0f},
        {"mode 1 wraps at y 0", 1, 1.0f, 0.0f, 0.0f, 32.0f},
        {"mode 2 wraps beyond its line", 2, 1.0f, 0.875f, 0.0f, 32.0f + 54.25f},
    };
    for (const Case& c : cases) {
        GridFixture f;
        f.state[gs::SurfaceMode] = c.mode;
        WorldVec p = f.Point(c.x, c.y);
        EXPECT_NEAR(p.x, c.px, 1e-4) << c.name;
        EXPECT_NEAR(p.y, c.py, 1e-4) << c.name;
        // A height must not shift the point within this grid's x and y.
        WorldVec withZ = f.Point(c.x, c.y, 5.0f);
        EXPECT_EQ(withZ.x, p.x) << c.name;
        EXPECT_EQ(withZ.y, p.y) << c.name;
    }
}

TEST(SurfaceMapping, FrontExtensionIsContinuousWithTheFrontRow)
{
    GridFixture f;
    WorldVec at = f.Point(0.3f, 0.0f);
    WorldVec before = f.Point(0.3f, -1e-6f);
    EXPECT_NEAR(at.x, before.x, 1e-4);
    EXPECT_NEAR(at.y, before.y, 1e-3);
}

TEST(SurfaceMapping, FrameKeepsTheEdgeRowsNormals)
{
    struct Case {
        float y;
        float ny;
    };
    // The y of a normal tells its row. In front of the grid it is held to 32, and from y 1 on to
    // 95, although the point at y 1 lies on row 94.
    const Case cases[] = {
        {-0.5f, 32.0f}, {0.0f, 32.0f}, {0.5f, 63.0f}, {1.0f, 95.0f}, {2.0f, 95.0f}};
    for (const Case& c : cases) {
        GridFixture f;
        WorldVec n = f.Frame(0.5f, c.y);
        EXPECT_NEAR(n.y, c.ny, 1e-4) << c.y;
        EXPECT_FLOAT_EQ(n.z, 1.0f) << c.y;
    }
}

TEST(SurfaceMapping, CoordinatesOutsideTheGridStayInsideTheVertexBlock)
{
    // Far outside the domain the mapping holds to the edge cells instead of
    // reading beyond the grid.
    struct Case {
        int32_t mode;
        float x, y;
    };
    const Case cases[] = {{0, 50.0f, 0.5f}, {0, -50.0f, 0.5f},        {0, 0.5f, 0.99999f},
                          {2, 3.0f, 0.2f},  {0, std::nanf(""), 0.5f}, {0, 0.5f, std::nanf("")}};
    for (const Case& c : cases) {
        GridFixture f;
        f.state[gs::SurfaceMode] = c.mode;
        WorldVec p = f.Point(c.x, c.y);
        WorldVec n = f.Frame(c.x, c.y);
        (void)p;
        if (!std::isnan(c.x)) {
            // A z of 1 shows that the normal came from the grid. For a NaN x the calls merely have
            // to return.
            EXPECT_EQ(n.z, 1.0f) << c.x << " " << c.y;
        }
    }
    // Without the surface's buffers nothing is read.
    GridFixture f;
    WorldVec p = World_SurfacePointOf({0.5f, 0.5f, 0.0f}, 0, f.record);
    EXPECT_EQ(p.x, 0.0f);
}

TEST(SurfaceMapping, GuestFormMayMapInPlace)
{
    GridFixture f;
    GuestAddr v = f.Floats({0.5f, 0.5f, 0.0f});
    // Input and output are the same address, so the input has to be read in full before the first
    // result is stored.
    World_SurfacePoint(v, v, f.vertices, f.record);
    EXPECT_NEAR(f.FloatAt(v, 0), 32.0f, 1e-4);
    EXPECT_NEAR(f.FloatAt(v, 1), 63.0f, 1e-4);
}

} // namespace

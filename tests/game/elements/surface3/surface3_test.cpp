#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "game/display/element_record.h"
#include "game/elements/surface3/surface3.h"
#include "tests/support/render_fixture.h"

namespace {

using surface3::GridPoint;
using vell::GuestAddr;

// Sample constants: Ks 17, Pb 0.5, Pc 2 pi, Kc 0.25, Cb 0.5, Ch pi; grid
// coordinates 0, 1/32, ..; the plane (kind 0) spans -1..1 in u and v.
constexpr int kVerticesPerFrame = 29 * 29 * 4;

struct SurfaceFixture : vell::test::RenderFixture {
    GuestAddr elementAddr = 0;
    Element* element = nullptr;
    GuestAddr view = 0;

    SurfaceFixture()
    {
        elementAddr = memory.heap().alloc(kElementSize);
        std::memset(memory.translate(elementAddr), 0, kElementSize);
        element = Element_At(elementAddr);
        element->Type = 3;
        element->FloatValue[0] = 1.0f;
        element->FloatValue[1] = 1.0f;
        element->FloatValue[12] = 0.5f; // shape parameter 0
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        view = Matrix(identity);
    }
    // Selects shape kind k (selector value in (k, k + 1] / 17).
    void SelectKind(int kind) { element->FloatValue[9] = (float(kind) + 0.5f) / 17.0f; }
    const GridPoint& Point(int row, int column) const
    {
        return memory.as<GridPoint>(img::surface3_layout::kGrid)[row * 33 + column];
    }
    float Shape(int32_t kind, float u, float v, int axis)
    {
        float p[3];
        Element03_SurfacePointHost(p[0], p[1], p[2], kind, u, v);
        return p[axis];
    }
};

TEST(SurfaceShapes, FormulasAtKnownPoints)
{
    SurfaceFixture game;
    struct Case {
        int32_t kind;
        float u, v;
        float x, y, z;
    };
    const float c = std::cos(0.3f) * std::cos(0.4f);
    const Case cases[] = {
        {0, 0.25f, -0.5f, 0.25f, 0.0f, -0.5f},                                // plane
        {14, 0.3f, 0.4f, c, std::sin(0.3f) * std::cos(0.4f), std::sin(0.4f)}, // sphere
        {17, 2.0f, 3.0f, 2.0f, 0.5f * 2 * 3, 3.0f}, // beyond the kinds: saddle
        {-1, 2.0f, 3.0f, 2.0f, 0.5f * 2 * 3, 3.0f}, // negative kinds too
        {1, 1.0f, 1.0f, 1.0f, 0.3f - 0.5f, 1.0f},   // cubic graph
    };
    for (const Case& t : cases) {
        EXPECT_NEAR(game.Shape(t.kind, t.u, t.v, 0), t.x, 1e-6) << t.kind;
        EXPECT_NEAR(game.Shape(t.kind, t.u, t.v, 1), t.y, 1e-6) << t.kind;
        EXPECT_NEAR(game.Shape(t.kind, t.u, t.v, 2), t.z, 1e-6) << t.kind;
    }
    // Kind 6 with the shape parameter 0 is a catenoid.
    game.memory.write<float>(img::surface3_layout::kShapeParam, 0.0f);
    EXPECT_NEAR(game.Shape(6, 0.7f, 0.2f, 0), 0.25 * std::cos(0.7) * std::cosh(0.2), 1e-6);
    EXPECT_NEAR(game.Shape(6, 0.7f, 0.2f, 1), 0.5 * 0.2, 1e-6);
    // The Klein bottle's two branches: below Ch and from Ch on.
    const double r3 = 4.0 * (1.0 - 0.5 * std::cos(3.0));
    EXPECT_NEAR(game.Shape(13, 3.0f, 1.0f, 1),
                0.1 * (16 * std::sin(3.0) + r3 * std::sin(3.0) * std::cos(1.0)), 1e-5);
    EXPECT_NEAR(game.Shape(13, 4.0f, 1.0f, 1), 0.1 * 16 * std::sin(4.0), 1e-5);
    // Kuen's surface stays finite everywhere (its divisor is at least 1).
    EXPECT_TRUE(std::isfinite(game.Shape(2, 0.0f, 0.0f, 2)));
}

// A whole grid is the same points, bit for bit, as one point at a time: for
// the title's shape (whose sines and cosines the grid shares along rows and
// columns) on both sides of its seam at u = pi, and for every other kind.
TEST(SurfaceShapes, GridMatchesSinglePoints)
{
    SurfaceFixture game;
    const float us[] = {-2.5f, 0.0f, 1.0f, 3.1415925f, 3.1415927f, 4.0f, 6.2f};
    const float vs[] = {-1.0f, 0.5f, 2.0f, 5.9f};
    constexpr int kColumns = 7, kRows = 4;
    for (int32_t kind = -1; kind <= 17; ++kind) {
        SCOPED_TRACE(kind);
        float grid[3 * kColumns * kRows];
        surface3::SampleGrid(kind, us, kColumns, vs, kRows, grid);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                float p[3];
                Element03_SurfacePointHost(p[0], p[1], p[2], kind, us[c], vs[r]);
                EXPECT_EQ(std::memcmp(p, &grid[3 * (r * kColumns + c)], sizeof p), 0)
                    << r << " " << c;
            }
    }
}

TEST(SurfaceNormals, PlaneGivesUnitNormalsAndDegenerateGridsZero)
{
    SurfaceFixture game;
    game.SelectKind(0);
    Element03_Run(game.elementAddr, game.view);
    for (int row : {1, 15, 30})
        for (int column : {1, 15, 30}) {
            const GridPoint& p = game.Point(row, column);
            EXPECT_NEAR(std::fabs(float(p.ny)), 1.0f, 1e-5) << row << "," << column;
            EXPECT_NEAR(float(p.nx), 0.0f, 1e-6);
            EXPECT_NEAR(float(p.nz), 0.0f, 1e-6);
        }

    // A grid whose points coincide keeps the zero normal.
    GuestAddr flat = game.memory.heap().alloc(33 * 33 * sizeof(GridPoint));
    std::memset(game.memory.translate(flat), 0, 33 * 33 * sizeof(GridPoint));
    Element03_ComputeNormals(flat, 33, 33);
    const GridPoint& q = game.memory.as<GridPoint>(flat)[5 * 33 + 5];
    EXPECT_EQ(float(q.nx), 0.0f);
    EXPECT_EQ(float(q.ny), 0.0f);
    EXPECT_EQ(float(q.nz), 0.0f);
}

TEST(SurfaceElement, DrawsTheMeshEveryFrameAndFreezesOnMinusOne)
{
    SurfaceFixture game;
    game.SelectKind(14);
    game.element->SetupState = 1;
    Element03_Run(game.elementAddr, game.view);
    EXPECT_EQ(int32_t(game.element->SetupState), 0);
    ASSERT_EQ(game.Draws().size(), 1u);
    EXPECT_EQ(game.Draws()[0].vertexCount, uint32_t(kVerticesPerFrame));
    // The jitter values were drawn on this first frame and then kept.
    EXPECT_EQ(game.memory.read<uint32_t>(img::surface3_layout::kJitterFlag), 0u);
    const float jitter = game.memory.read<float>(img::surface3_layout::kJitterTable);
    const float sphereX = game.Point(10, 10).x;

    // Selector -1 keeps the grid while the mesh is still drawn.
    game.element->FloatValue[9] = -0.5f / 17.0f - 1.0f / 17.0f;
    Element03_Run(game.elementAddr, game.view);
    EXPECT_EQ(float(game.Point(10, 10).x), sphereX);
    EXPECT_EQ(game.Draws().size(), 2u);
    EXPECT_EQ(game.memory.read<float>(img::surface3_layout::kJitterTable), jitter);

    // Scales apply to x, and to y and z.
    game.SelectKind(0);
    game.element->FloatValue[0] = 2.0f;
    game.element->FloatValue[1] = 3.0f;
    Element03_Run(game.elementAddr, game.view);
    EXPECT_FLOAT_EQ(float(game.Point(0, 0).x), -2.0f);
    EXPECT_FLOAT_EQ(float(game.Point(0, 0).z), -3.0f);
}

} // namespace

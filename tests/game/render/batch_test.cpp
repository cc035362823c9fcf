// Batch kinds, vertex emission and carry-over, through the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/render/batch.h"
#include "game/render/batch_records.h"
#include "game/render/image_layout_render.h"
#include "game/render/render_globals.h"
#include "tests/support/render_fixture.h"

// A batch is opened with a kind's name only: a bare number does not compile.
static_assert(std::is_invocable_v<decltype(&Batch_Begin), render::BatchKind, int32_t, int32_t>);
static_assert(!std::is_invocable_v<decltype(&Batch_Begin), int32_t, int32_t, int32_t>);

namespace vell::test {
namespace {

using gpu::Topology;
using render::BatchVertex;

// A vertex with colour, both coordinate sets and a position that names it.
void EmitNumbered(int32_t i)
{
    Batch_Colour(0x10203000u | uint32_t(i & 0xFF));
    Batch_TexCoord(float(i), 0.5f);
    Batch_TexCoord(0.25f, float(i));
    Batch_Vertex(float(i), float(2 * i), 1.0f);
}

TEST(BatchKinds, EachKindDrawsItsWholePrimitives)
{
    struct Case {
        render::BatchKind kind;
        int32_t vertices;
        Topology topology;
        uint32_t drawn; // 0: nothing drawn
    };
    const Case cases[] = {
        {render::kTriangleList, 10, Topology::Triangles, 9},
        {render::kTriangleStrip, 5, Topology::TriangleStrip, 5},
        {render::kTriangleFan, 5, Topology::TriangleFan, 5},
        {render::kQuads, 8, Topology::Quads, 8},
        {render::kQuads, 3, Topology::Quads, 0},
        {render::kLineList, 5, Topology::Lines, 4},
        {render::kPoints, 1, Topology::Points, 1},
        {render::kTriangleList, 2, Topology::Triangles, 0},
    };
    for (const Case& c : cases) {
        RenderFixture game;
        Batch_Begin(c.kind, 1, 4);
        for (int32_t i = 0; i < c.vertices; ++i)
            EmitNumbered(i);
        Batch_End();
        SCOPED_TRACE(c.kind);
        if (c.drawn == 0) {
            EXPECT_TRUE(game.Draws().empty());
            continue;
        }
        ASSERT_EQ(game.Draws().size(), 1u);
        const gpu::RecordedDraw& draw = game.Draws()[0];
        EXPECT_EQ(draw.topology, c.topology);
        ASSERT_EQ(draw.vertexCount, c.drawn);
        uint32_t stride = c.kind == render::kPoints ? 16 : 76;
        EXPECT_EQ(draw.stride, stride);
        for (uint32_t v = 0; v < c.drawn; ++v) {
            EXPECT_EQ(draw.FloatAt(v, 0), float(v));
            EXPECT_EQ(draw.FloatAt(v, 4), float(2 * v));
        }
        EXPECT_EQ(game.state[gs::BatchOpen], 0);
    }
}

TEST(BatchKinds, KeepPreviousAndUnknownKindsKeepTheLastShape)
{
    RenderFixture game;
    Batch_Begin(render::kTriangleList, 1, 4);
    Batch_End();
    for (const render::BatchKind kind :
         {render::kKeepPrevious, render::BatchKind(12), render::BatchKind(-1)}) {
        Batch_Begin(kind, 1, 4);
        EXPECT_EQ(game.state[gs::PrimitiveType], 4);
        EXPECT_EQ(game.state[gs::VerticesPerPrimitive], 3);
        EXPECT_EQ(game.state[gs::LastIndex], 32765);
        Batch_End();
    }
}

TEST(BatchKinds, BeginWhileOpenIsIgnored)
{
    RenderFixture game;
    Batch_Begin(render::kTriangleList, 1, 4);
    EmitNumbered(0);
    Batch_Begin(render::kQuads, 1, 4);
    EmitNumbered(1);
    EmitNumbered(2);
    Batch_End();
    ASSERT_EQ(game.Draws().size(), 1u);
    EXPECT_EQ(game.Draws()[0].topology, Topology::Triangles);
    EXPECT_EQ(game.Draws()[0].vertexCount, 3u);
    Batch_End(); // a second end draws nothing
    EXPECT_EQ(game.Draws().size(), 1u);
}

TEST(BatchKinds, PrimitiveCounts)
{
    struct Case {
        int32_t type, n, expected;
    };
    const Case cases[] = {{13, 10, 2}, {6, 2, 0}, {3, 0, -1}, {9, 100, 0}, {1, 7, 7},
                          {2, 7, 3},   {4, 7, 2}, {5, 7, 5},  {0, 9, 0},   {0x7FFFFFFF, 9, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Batch_PrimitiveCount(c.type, c.n), c.expected) << c.type << " " << c.n;
}

TEST(VertexEmission, ColoursAreStoredAlphaFirst)
{
    RenderFixture game;
    Batch_Begin(render::kTriangleList, 1, 4);
    Batch_Colour(0x11223344u);
    Batch_Colour(0xFF000080u);
    EXPECT_EQ(uint32_t(game.Staged(0).colour), 0x44112233u);
    EXPECT_EQ(uint32_t(game.Staged(1).colour), 0x80FF0000u);
    Batch_End();

    Batch_Begin(render::kPoints, 1, 1);
    Batch_PointVertex(0xAABBCCDDu, 1, 2, 3);
    EXPECT_EQ(uint32_t(game.StagedPointAt(0).colour), 0xDDAABBCCu);
    Batch_End();
}

TEST(VertexEmission, AttributeCountersRunIndependently)
{
    RenderFixture game;
    Batch_Begin(render::kQuads, 1, 4);
    // One coordinate call per vertex: the second call fills set 1 of vertex 0.
    Batch_TexCoord(0.1f, 0.2f);
    Batch_Vertex(0, 0, 0);
    Batch_TexCoord(0.3f, 0.4f);
    Batch_Vertex(1, 0, 0);
    EXPECT_FLOAT_EQ(game.Staged(0).u0, 0.1f);
    EXPECT_FLOAT_EQ(game.Staged(0).u1, 0.3f);
    EXPECT_FLOAT_EQ(game.Staged(0).v1, 0.4f);
    EXPECT_EQ(game.state[gs::TexCoordCount], 1);
    // The normal and the attributes go to the vertex whose position comes next.
    Batch_Normal(1, 2, 3);
    Batch_Attribute4(1, 5, 6, 7, 8);
    EXPECT_FLOAT_EQ(game.Staged(2).ny, 2.0f);
    EXPECT_FLOAT_EQ(game.Staged(2).attribute1[3], 8.0f);
    Batch_End();
}

TEST(VertexEmission, TexelCoordinatesAreMaskedAndScaled)
{
    RenderFixture game;
    Batch_Begin(render::kQuads, 1, 4);
    Batch_TexCoordTexel(0x801, 5);
    Batch_TexCoordTexel(-1, 256);
    EXPECT_FLOAT_EQ(game.Staged(0).u0, 1.0f / 256);
    EXPECT_FLOAT_EQ(game.Staged(0).v0, 5.0f / 256);
    EXPECT_FLOAT_EQ(game.Staged(0).u1, 2047.0f / 256);
    EXPECT_FLOAT_EQ(game.Staged(0).v1, 1.0f);
    Batch_End();
}

TEST(VertexEmission, SpritesBecomeSquares)
{
    RenderFixture game;
    Batch_SetPointSize(4.0f); // half side 2
    Batch_Begin(render::kSprites, 1, 4);
    Batch_ColourVertex(0x01020304u, 10, 20, 5);
    struct Corner {
        float x, y, u, v;
    };
    const Corner corners[] = {{8, 22, 0, 0}, {12, 22, 1, 0}, {12, 18, 1, 1}, {8, 18, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        const BatchVertex& v = game.Staged(i);
        EXPECT_EQ(float(v.x), corners[i].x);
        EXPECT_EQ(float(v.y), corners[i].y);
        EXPECT_EQ(float(v.z), 5.0f);
        EXPECT_EQ(float(v.u0), corners[i].u);
        EXPECT_EQ(float(v.v0), corners[i].v);
        EXPECT_EQ(float(v.u1), corners[i].u);
        EXPECT_EQ(float(v.v1), corners[i].v);
        EXPECT_EQ(uint32_t(v.colour), 0x04010203u);
    }
    Batch_End();
    ASSERT_EQ(game.Draws().size(), 1u);
    EXPECT_EQ(game.Draws()[0].vertexCount, 4u);
}

struct SegmentCorner {
    float x, y, u, v;
    uint32_t colour;
};

void ExpectCorners(const RenderFixture& game, int32_t first, const SegmentCorner (&want)[4])
{
    for (int i = 0; i < 4; ++i) {
        const BatchVertex& v = game.Staged(first + i);
        SCOPED_TRACE(first + i);
        EXPECT_FLOAT_EQ(v.x, want[i].x);
        EXPECT_FLOAT_EQ(v.y, want[i].y);
        EXPECT_FLOAT_EQ(v.u0, want[i].u);
        EXPECT_FLOAT_EQ(v.v0, want[i].v);
        EXPECT_FLOAT_EQ(v.u1, want[i].u);
        EXPECT_EQ(uint32_t(v.colour), want[i].colour);
    }
}

void SegmentEnd(uint32_t colour, float v, float x, float y)
{
    Batch_Colour(colour);
    Batch_TexCoord(9.0f, v);
    Batch_TexCoord(9.0f, v);
    Batch_Vertex(x, y, 1.0f);
}

TEST(VertexEmission, SegmentsBecomeQuadsOfTheLineWidth)
{
    RenderFixture game;
    Batch_SetLineWidth(2.0f);
    Batch_Begin(render::kSegments, 1, 4);
    SegmentEnd(0xAA0000FFu, 0.25f, 0, 0);
    SegmentEnd(0x00BB00FFu, 0.75f, 10, 0);
    SegmentEnd(0x0000CCFFu, 0.5f, 20, 0); // waits for a partner
    EXPECT_EQ(game.state[gs::PositionCount], 4);
    // Perpendicular (0, 1), half width 1; corners 0 and 3 take A's colour and
    // B's v, corners 1 and 2 B's colour and A's v.
    ExpectCorners(game, 0,
                  {{0, 1, 0, 0.75f, 0xFFAA0000u},
                   {10, 1, 0, 0.25f, 0xFF00BB00u},
                   {10, -1, 1, 0.25f, 0xFF00BB00u},
                   {0, -1, 1, 0.75f, 0xFFAA0000u}});
    Batch_End();
}

TEST(VertexEmission, PolylineJoinsEachPointToThePrevious)
{
    RenderFixture game;
    Batch_SetLineWidth(2.0f);
    Batch_Begin(render::kPolyline, 1, 4);
    SegmentEnd(0x000000FFu, 0, 0, 0);
    SegmentEnd(0x000000FFu, 0, 10, 0);
    SegmentEnd(0x000000FFu, 0, 10, 10);
    EXPECT_EQ(game.state[gs::PositionCount], 8);
    // The second quad runs from the shared point (10, 0) up to (10, 10).
    EXPECT_FLOAT_EQ(game.Staged(4).x, 9.0f);
    EXPECT_FLOAT_EQ(game.Staged(4).y, 0.0f);
    EXPECT_FLOAT_EQ(game.Staged(5).x, 9.0f);
    EXPECT_FLOAT_EQ(game.Staged(5).y, 10.0f);
    Batch_End();
}

TEST(VertexEmission, ProjectedSegmentsAreProjectedThenWidened)
{
    RenderFixture game;
    // Slot 0 scales by 2, the screen matrix puts w = 2: projection halves again.
    const float slot[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const float screen[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
    for (int i = 0; i < 16; ++i) {
        game.state[gs::SlotMatrices][i] = slot[i];
        game.state[gs::ScreenMatrix][i] = screen[i];
    }
    game.state[gs::CurrentMatrixSlot] = 0;
    Batch_SetLineWidth(4.0f);
    Batch_Begin(render::kProjectedSegments, 1, 4);
    SegmentEnd(0x000000FFu, 0, 0, 0);
    SegmentEnd(0x000000FFu, 0, 10, 0);
    // Ends at (0, 0, 1) and (10, 0, 1); half width 4 x HalfScale x
    // ProjectedWidthScale.
    const float h = 4.0f * img::HalfScale() * img::ProjectedWidthScale();
    EXPECT_FLOAT_EQ(game.Staged(0).x, 0.0f);
    EXPECT_FLOAT_EQ(game.Staged(0).y, h);
    EXPECT_FLOAT_EQ(game.Staged(1).x, 10.0f);
    EXPECT_FLOAT_EQ(game.Staged(2).y, -h);
    EXPECT_FLOAT_EQ(game.Staged(0).z, 1.0f);
    Batch_End();
}

TEST(VertexEmission, SegmentWithSharedEndsCollapses)
{
    RenderFixture game;
    Batch_Begin(render::kSegments, 1, 4);
    SegmentEnd(0x000000FFu, 0, 3, 4);
    SegmentEnd(0x000000FFu, 0, 3, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(game.Staged(i).x, 3.0f);
        EXPECT_FLOAT_EQ(game.Staged(i).y, 4.0f);
    }
    Batch_End();
}

TEST(CarryOver, FullBufferFlushesAndCarriesTheStripOrFan)
{
    struct Case {
        render::BatchKind kind;
        int32_t firstDraw; // vertices of the first flush
        int32_t carried;   // staged vertices after the flush
        int32_t staged0;   // the vertex number now at index 0 (-1: none)
        int32_t staged1;   // the vertex number now at index 1
    };
    const Case cases[] = {
        {render::kTriangleStrip, 32767, 2, 32765, 32766},
        {render::kTriangleFan, 32767, 2, 0, 32766},
        {render::kQuads, 32764, 0, -1, -1},
        {render::kTriangleList, 32766, 0, -1, -1},
    };
    for (const Case& c : cases) {
        RenderFixture game;
        SCOPED_TRACE(c.kind);
        Batch_Begin(c.kind, 1, 4);
        for (int32_t i = 0; i < c.firstDraw; ++i)
            Batch_Vertex(float(i), 0, 0);
        ASSERT_EQ(game.Draws().size(), 1u);
        EXPECT_EQ(int32_t(game.Draws()[0].vertexCount), c.kind == 3   ? 32766
                                                        : c.kind == 6 ? 32764
                                                                      : 32767);
        EXPECT_EQ(game.state[gs::PositionCount], c.carried);
        EXPECT_EQ(game.state[gs::BatchOpen], 1);
        if (c.staged0 >= 0) {
            EXPECT_EQ(float(game.Staged(0).x), float(c.staged0));
            EXPECT_EQ(float(game.Staged(1).x), float(c.staged1));
        }
        Batch_Vertex(99999.0f, 0, 0);
        if (c.carried == 2) {
            EXPECT_EQ(float(game.Staged(2).x), 99999.0f);
        }
        Batch_End();
    }
}

// The flush of a point batch unbinds the point shader; the continuation of
// an overflowing batch binds it again instead of drawing without one.
TEST(CarryOver, PointsStartAgainAtZero)
{
    RenderFixture game;
    Batch_Begin(render::kPoints, 1, 1);
    for (int32_t i = 0; i < 32767; ++i)
        Batch_PointVertex(0xFFFFFFFFu, float(i), 0, 0);
    ASSERT_EQ(game.Draws().size(), 1u);
    EXPECT_EQ(game.Draws()[0].vertexCount, 32767u);
    EXPECT_EQ(game.state[gs::PositionCount], 0);
    Batch_PointVertex(0xFFFFFFFFu, 7, 0, 0);
    Batch_End();
    ASSERT_EQ(game.Draws().size(), 2u);
    EXPECT_EQ(game.Draws()[1].vertexCount, 1u);
    EXPECT_EQ(game.Draws()[1].pixelShader, game.Draws()[0].pixelShader);
    EXPECT_EQ(game.Draws()[1].FloatAt(0, 0), 7.0f);
}

TEST(CarryOver, RingBuffersAppendThenWrapWithAWaitingLock)
{
    RenderFixture game;
    render::RenderGlobals& globals =
        *game.memory.as<render::RenderGlobals>(img::render_layout::kGlobals);
    auto drawTriangles = [](int32_t n) {
        Batch_Begin(render::kTriangleList, 1, 4);
        for (int32_t i = 0; i < n; ++i)
            Batch_Vertex(float(i), 0, 0);
        Batch_End();
    };
    int32_t start = game.state[gs::BatchRingCurrent];
    drawTriangles(3);
    EXPECT_EQ(game.state[gs::BatchRingCurrent], (start + 1) % 3);
    EXPECT_EQ(uint32_t(globals.ringFill[3 + start]), 3u * 76u);

    // 1,000 vertices do not fit behind 0x250000: written at offset 0 with a waiting lock.
    int32_t current = game.state[gs::BatchRingCurrent];
    globals.ringFill[3 + current] = 0x250000;
    game.backend->ClearRecords();
    drawTriangles(999);
    auto locks = game.backend->CallsNamed("Gfx_LockVertexBuffer");
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0]->args.back(), 0.0);
    auto binds = game.backend->CallsNamed("Gfx_BindVertexBuffer");
    ASSERT_FALSE(binds.empty());
    EXPECT_EQ(binds[0]->args[3], 0.0); // offset
    EXPECT_EQ(uint32_t(globals.ringFill[3 + current]), 999u * 76u);
    EXPECT_EQ(game.state[gs::BatchRingCurrent], (current + 1) % 3);

    // An appending flush uses the no-overwrite lock.
    game.backend->ClearRecords();
    drawTriangles(3);
    locks = game.backend->CallsNamed("Gfx_LockVertexBuffer");
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0]->args.back(), double(0x1000));

    // A flush appends anywhere it fits in the whole buffer, and wraps only
    // when it does not.
    constexpr uint32_t kThree = 3u * 76u;
    struct Fill {
        uint32_t fill;
        bool wraps;
    };
    for (const Fill& c : {Fill{0x40000, false}, Fill{0x100000, false},
                          Fill{render::kBatchBufferBytes - kThree, false},
                          Fill{render::kBatchBufferBytes - kThree + 1, true}}) {
        SCOPED_TRACE(c.fill);
        current = game.state[gs::BatchRingCurrent];
        globals.ringFill[3 + current] = c.fill;
        game.backend->ClearRecords();
        drawTriangles(3);
        locks = game.backend->CallsNamed("Gfx_LockVertexBuffer");
        ASSERT_EQ(locks.size(), 1u);
        EXPECT_EQ(locks[0]->args.back(), c.wraps ? 0.0 : double(0x1000));
        binds = game.backend->CallsNamed("Gfx_BindVertexBuffer");
        ASSERT_FALSE(binds.empty());
        EXPECT_EQ(binds[0]->args[3], c.wraps ? 0.0 : double(c.fill));
        EXPECT_EQ(uint32_t(globals.ringFill[3 + current]), (c.wraps ? 0u : c.fill) + kThree);
    }
}

} // namespace
} // namespace vell::test

namespace vell::test {
namespace {

// Attribute calls run on counters of their own: a caller that gives more
// colours or coordinates than the staging buffer holds loses the surplus
// instead of writing past the buffer.
TEST(VertexEmission, AttributeCountersNeverWritePastTheStagingBuffer)
{
    struct Case {
        const char* name;
        render::BatchKind kind;
        std::function<void()> call;
        Field<int32_t> counter;
    };
    const Case cases[] = {
        {"colours", render::kTriangleList, [] { Batch_Colour(0x12345678u); }, gs::ColourCount},
        {"point colours", render::kPoints, [] { Batch_Colour(0x12345678u); }, gs::ColourCount},
        {"coordinates", render::kQuads, [] { Batch_TexCoord(0.5f, 0.5f); }, gs::TexCoordCount},
        {"combined", render::kQuads,
         [] { Batch_VertexColourTex(0x12345678u, 1, 2, 3, 4, 0, 0, 0); }, gs::TexCoordCount},
    };
    for (const Case& c : cases) {
        RenderFixture game;
        SCOPED_TRACE(c.name);
        uint32_t staging =
            c.kind == render::kPoints ? game.state[gs::PointStaging] : game.state[gs::BatchStaging];
        uint32_t bytes = c.kind == 8 ? render::kPointBufferBytes : render::kBatchBufferBytes;
        auto after = game.memory.span(staging + bytes, 256);
        ASSERT_TRUE(after.data());
        std::vector<uint8_t> before(after.begin(), after.end());
        Batch_Begin(c.kind, 1, 4);
        for (int i = 0; i < 2 * 32768 + 10; ++i)
            c.call();
        EXPECT_LE(int32_t(game.state[c.counter]), 32768);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
        game.state[gs::PositionCount] = 0;
        Batch_End();
    }
}

// Normals and attributes go to the vertex at the position counter: only
// attributes 0 and 1 exist, and nothing is written while no vertex can take them.
TEST(VertexEmission, NormalsAndAttributesStayInsideTheirVertex)
{
    RenderFixture game;
    Batch_Begin(render::kTriangleList, 1, 4);
    Batch_Vertex(0, 0, 0);
    BatchVertex next = game.Staged(2);
    Batch_Attribute4(2, 9, 9, 9, 9);
    Batch_Attribute4(-1, 9, 9, 9, 9);
    EXPECT_EQ(std::memcmp(&next, &game.Staged(2), sizeof next), 0);
    EXPECT_NE(float(game.Staged(1).attribute1[0]), 9.0f);
    Batch_End();
    uint32_t staging = game.state[gs::BatchStaging];
    auto around = [&] {
        auto below = game.memory.span(staging - 76, 76);
        auto above = game.memory.span(staging + render::kBatchBufferBytes, 76);
        std::vector<uint8_t> bytes(below.begin(), below.end());
        bytes.insert(bytes.end(), above.begin(), above.end());
        return bytes;
    };
    std::vector<uint8_t> before = around();
    ASSERT_EQ(before.size(), 152u);
    for (int32_t index : {-1, 32768, 40000}) {
        game.state[gs::PositionCount] = index;
        Batch_Normal(1, 2, 3);
        Batch_Attribute4(0, 1, 2, 3, 4);
        Batch_Attribute4(1, 1, 2, 3, 4);
    }
    EXPECT_EQ(around(), before);
}

// Whole vertex number i: colour, both coordinate sets and a position that name it.
void PutNumbered(BatchVertex& v, int32_t i)
{
    Batch_PutVertex(v, 0x10203000u | uint32_t(i & 0xFF), float(i), 0.5f, 0.25f, float(i), float(i),
                    float(2 * i), 1.0f);
}

// Vertices first..first+n-1 as one span where the batcher hands one out, else
// one by one through the single call; true when the span was taken.
bool EmitSpan(int32_t first, int32_t n)
{
    if (BatchVertex* v = Batch_Reserve(n)) {
        for (int32_t i = 0; i < n; ++i)
            PutNumbered(v[i], first + i);
        Batch_Commit(n);
        return true;
    }
    for (int32_t i = 0; i < n; ++i)
        Batch_VertexColourTex(0x10203000u | uint32_t((first + i) & 0xFF), float(first + i), 0.5f,
                              0.25f, float(first + i), float(first + i), float(2 * (first + i)),
                              1.0f);
    return false;
}

// What the device was given: each draw's topology, count and vertex bytes.
std::vector<std::tuple<Topology, uint32_t, std::vector<uint8_t>>> Given(RenderFixture& game)
{
    std::vector<std::tuple<Topology, uint32_t, std::vector<uint8_t>>> out;
    for (const gpu::RecordedDraw& d : game.Draws())
        out.emplace_back(d.topology, d.vertexCount, d.vertices);
    return out;
}

// Spans of whole vertices draw exactly what the single calls draw, also across
// the flush of a full buffer (where the span that would reach the flushing
// index is refused and the single calls flush and carry over as they do).
TEST(VertexSpans, DrawWhatTheSingleCallsDraw)
{
    for (const render::BatchKind kind :
         {render::kTriangleList, render::kTriangleStrip, render::kTriangleFan, render::kQuads}) {
        SCOPED_TRACE(kind);
        constexpr int32_t kTotal = 32767 + 40, kSpan = 13;
        std::vector<std::tuple<Topology, uint32_t, std::vector<uint8_t>>> single, spans;
        int32_t taken = 0, refused = 0;
        {
            RenderFixture game;
            Batch_Begin(kind, 1, 4);
            for (int32_t i = 0; i < kTotal; ++i)
                EmitNumbered(i);
            Batch_End();
            single = Given(game);
        }
        {
            RenderFixture game;
            Batch_Begin(kind, 1, 4);
            // Spans of 1 to kSpan vertices in turn, so that they end at
            // every distance from the flushing index.
            for (int32_t i = 0, n = 1; i < kTotal; i += n, n = n % kSpan + 1)
                (EmitSpan(i, std::min(n, kTotal - i)) ? taken : refused) += 1;
            Batch_End();
            spans = Given(game);
        }
        EXPECT_GT(taken, 0);
        EXPECT_GT(refused, 0) << "a span reached the flushing index";
        ASSERT_EQ(spans.size(), single.size());
        EXPECT_TRUE(spans == single);
    }
}

// The batcher hands out no span where the single calls would do more than
// store whole vertices: no open batch, an empty span, points, sprites and
// segments, a half-given coordinate pair, counters apart, or a span beyond the
// flushing index. Nothing is written when it refuses.
TEST(VertexSpans, NoSpanWhereTheSingleCallsDoMore)
{
    struct Case {
        const char* what;
        int32_t kind; // -1: no batch opened
        int32_t count;
        std::function<void()> before;
    };
    const Case cases[] = {
        {"closed", -1, 4, [] {}},
        {"empty", render::kQuads, 0, [] {}},
        {"points", render::kPoints, 4, [] {}},
        {"sprites", render::kSprites, 4, [] {}},
        {"segments", render::kSegments, 4, [] {}},
        {"half a coordinate pair", render::kQuads, 4, [] { Batch_TexCoord(1.0f, 2.0f); }},
        {"colour ahead of the position", render::kQuads, 4, [] { Batch_Colour(0xFFFFFFFFu); }},
        {"beyond the flush", render::kTriangleList, 32767, [] {}},
        {"one past the flushing index", render::kTriangleList, 5,
         [] {
             GuestBlock state = Game_State();
             for (int32_t i = 0; state[gs::PositionCount] < state[gs::LastIndex] - 4; ++i)
                 EmitNumbered(i);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderFixture game;
        if (c.kind >= 0)
            Batch_Begin(render::BatchKind(c.kind), 1, 4);
        c.before();
        const int32_t before = game.state[gs::PositionCount];
        EXPECT_EQ(Batch_Reserve(c.count), nullptr);
        EXPECT_EQ(game.state[gs::PositionCount], before);
        if (c.count == 5) {
            EXPECT_NE(Batch_Reserve(4), nullptr) << "a span may end just before the flushing index";
        }
        if (c.kind >= 0)
            Batch_End();
    }
}

} // namespace
} // namespace vell::test

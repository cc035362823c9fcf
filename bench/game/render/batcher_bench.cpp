// Vertices per second through the batcher into the recording device (which
// converts and counts them without keeping them): the per-vertex calls of the
// common drawing paths, the flushes they cause, and a retained draw.
#include <benchmark/benchmark.h>

#include "game/render/batch.h"
#include "game/render/shaders.h"
#include "tests/support/render_fixture.h"

namespace {

using vell::test::RenderFixture;

// Textured, coloured triangles: colour, two coordinate calls and a position.
void BM_TriangleListVertices(benchmark::State& bench)
{
    RenderFixture game(false);
    const int32_t n = int32_t(bench.range(0));
    Shader_SelectDrawingMode(0);
    for (auto _ : bench) {
        Batch_Begin(render::kTriangleList, 1, 4);
        for (int32_t i = 0; i < n; ++i) {
            Batch_Colour(0xFF8040FFu);
            Batch_TexCoord(0.25f, 0.5f);
            Batch_TexCoord(0.25f, 0.5f);
            Batch_Vertex(float(i), 1.0f, 2.0f);
        }
        Batch_End();
    }
    bench.SetItemsProcessed(bench.iterations() * n);
}
BENCHMARK(BM_TriangleListVertices)->Arg(3000)->Arg(100000);

// Quads through the combined call, as text and panels draw.
void BM_QuadVerticesCombined(benchmark::State& bench)
{
    RenderFixture game(false);
    const int32_t n = int32_t(bench.range(0));
    for (auto _ : bench) {
        Batch_Begin(render::kQuads, 1, 4);
        for (int32_t i = 0; i < n; ++i)
            Batch_VertexColourTexel(0xFFFFFFFFu, i & 255, 0, i & 255, 0, float(i), 0.0f, 0.5f);
        Batch_End();
    }
    bench.SetItemsProcessed(bench.iterations() * n);
}
BENCHMARK(BM_QuadVerticesCombined)->Arg(4000)->Arg(100000);

// Particles: point vertices through the fast path.
void BM_PointVertices(benchmark::State& bench)
{
    RenderFixture game(false);
    const int32_t n = int32_t(bench.range(0));
    for (auto _ : bench) {
        Batch_Begin(render::kPoints, 1, 1);
        for (int32_t i = 0; i < n; ++i)
            Batch_PointVertex(0xFFFFFFFFu, float(i), 1.0f, 2.0f);
        Batch_End();
    }
    bench.SetItemsProcessed(bench.iterations() * n);
}
BENCHMARK(BM_PointVertices)->Arg(10000);

// Thick segments: two end points make one four-vertex quad.
void BM_SegmentVertices(benchmark::State& bench)
{
    RenderFixture game(false);
    const int32_t n = int32_t(bench.range(0));
    for (auto _ : bench) {
        Batch_Begin(render::kSegments, 1, 4);
        for (int32_t i = 0; i < n; ++i) {
            Batch_Colour(0xFFFFFFFFu);
            Batch_Vertex(float(i), float(i & 7), 0.0f);
        }
        Batch_End();
    }
    bench.SetItemsProcessed(bench.iterations() * n * 2);
}
BENCHMARK(BM_SegmentVertices)->Arg(10000);

// A retained slot of 3,000 vertices drawn again: no copy through the staging buffer.
void BM_RetainedDraw(benchmark::State& bench)
{
    RenderFixture game(false);
    Batch_Begin(render::kTriangleList, 7, 1);
    for (int32_t i = 0; i < 3000; ++i)
        Batch_Vertex(float(i), 1.0f, 2.0f);
    Batch_End();
    for (auto _ : bench)
        Batch_DrawRetained(1);
    bench.SetItemsProcessed(bench.iterations() * 3000);
}
BENCHMARK(BM_RetainedDraw);

} // namespace

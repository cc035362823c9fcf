// Throughput of the graphics device for batches of the batcher's 76-byte
// vertices: each iteration locks a ring buffer, unlocks it (so the vertices are
// converted again) and draws them as a quad list, as a batch flush does.
// Reported as vertices per second, with the recording back end (keeping
// nothing) and with the gl back end under a display (run under xvfb-run), where
// each iteration also waits for the drawing to finish and wall time counts.
#include <cstring>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "platform/gfx/gfx.h"
#include "runtime/gpu/gl/gl_backend.h"
#include "tests/platform/gfx/gfx_fixture.h"
#include "tests/runtime/gpu/gl/hidden_gl_window.h"

using namespace vell;
using namespace vell::gfx;

namespace {

constexpr uint32_t kRingBytes = 0x260000;

// Fills the buffer with tiny quads (a few pixels each), so that the cost is in
// the vertices rather than in filling pixels.
void FillQuads(test::GfxFixture& fx, uint32_t buffer, uint32_t vertices)
{
    GuestAddr data = Gfx_LockVertexBuffer(buffer, 0, 0, 0);
    for (uint32_t v = 0; v < vertices; ++v) {
        GuestAddr at = data + v * test::kBatchStride;
        float x = -0.9f + 0.001f * float(v % 1000), y = 0.9f - 0.0015f * float(v / 1000);
        float dx = (v & 1) ? 0.02f : 0.0f, dy = (v & 2) ? 0.02f : 0.0f;
        fx.memory.write<float>(at, x + dx);
        fx.memory.write<float>(at + 4, y - dy);
        fx.memory.write<float>(at + 8, 0.5f);
        fx.memory.write<uint32_t>(at + 24, 0xFF20C040u);
        fx.memory.write<float>(at + 28, dx * 50.0f);
        fx.memory.write<float>(at + 32, dy * 50.0f);
    }
    Gfx_UnlockVertexBuffer(buffer);
}

void RunBatches(benchmark::State& state, test::GfxFixture& fx, bool finish)
{
    uint32_t vertices = uint32_t(state.range(0));
    uint32_t buffer = Gfx_CreateVertexBuffer(fx.device, kRingBytes, 8, 0);
    FillQuads(fx, buffer, vertices);
    fx.Bind(fx.Layout(test::kBatchLayout), buffer, test::kBatchStride);
    Gfx_SetDepthTestEnable(fx.device, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Gfx_LockVertexBuffer(buffer, 0, 0, kLockNoOverwrite));
        Gfx_UnlockVertexBuffer(buffer);
        Gfx_DrawVertices(fx.device, kPrimQuadList, 0, vertices);
        if (finish)
            glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
}

void BM_DeviceRecording(benchmark::State& state)
{
    test::GfxFixture fx(1280, 720, false);
    RunBatches(state, fx, false);
}

void BM_DeviceGl(benchmark::State& state)
{
    static std::shared_ptr<test::HiddenGlWindow> window = test::HiddenGlWindow::Create(1280, 720);
    if (!window) {
        state.SkipWithError("no display with OpenGL 3.3 core (run under xvfb-run)");
        return;
    }
    test::GfxFixture fx(1280, 720, false);
    gpu::InstallBackend(std::make_shared<gpu::GlBackend>(window));
    // A device of the gl back end in the fixture's memory.
    Gfx_ReleaseDevice(fx.device);
    GuestAddr params = fx.Alloc(sizeof(GfxPresentParams));
    auto* pp = fx.memory.as<GfxPresentParams>(params);
    pp->backBufferWidth = 1280u;
    pp->backBufferHeight = 720u;
    pp->backBufferFormat = kFormatArgb8;
    pp->enableAutoDepthStencil = 1u;
    pp->autoDepthStencilFormat = kFormatDepth24Stencil8;
    GuestAddr out = fx.Alloc(4);
    if (Gfx_CreateDevice(0, 1, 0, 1, params, out) != kOk) {
        state.SkipWithError("the gl back end cannot draw");
        fx.device = 0;
        return;
    }
    fx.device = fx.Word(out);
    RunBatches(state, fx, true);
}

} // namespace

BENCHMARK(BM_DeviceRecording)->Arg(4)->Arg(64)->Arg(1024)->Arg(32764);
BENCHMARK(BM_DeviceGl)->Arg(4)->Arg(64)->Arg(1024)->Arg(32764)->UseRealTime();

BENCHMARK_MAIN();

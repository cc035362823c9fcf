/*
 * Brings up a graphics device on a chosen back end, on top of the game state the base fixture has
 * made. Both constructors go through Start, which installs the back end before creating the
 * device, and stores the device and its surface in the state before the batch, render and shader
 * set-up runs. The remaining methods reach staged vertices and tables through that state.
 */
#include "tests/support/render_fixture.h"
#include "game/text/font.h"
#include "game/text/sections.h"

#include <cmath>
#include <cstring>

#include "game/core/game_state_fields.h"
#include "game/render/batch.h"
#include "game/render/render_state.h"
#include "game/render/shaders.h"
#include "platform/gfx/gfx.h"
#include "runtime/gpu/backend.h"

namespace vell::test {

RenderFixture::RenderFixture(bool retain) : backend(std::make_shared<gpu::RecordingBackend>(retain))
{
    Start(backend, 1280, 720);
}

// Leaves `backend` null, so Draws and CallCount, which dereference it, are only for the other
// constructor.
RenderFixture::RenderFixture(std::shared_ptr<gpu::Backend> other, uint32_t width, uint32_t height)
{
    Start(std::move(other), width, height);
}

void RenderFixture::Start(std::shared_ptr<gpu::Backend> installed, uint32_t width, uint32_t height)
{
    gpu::InstallBackend(std::move(installed));
    GuestAddr params = memory.heap().alloc(sizeof(gfx::GfxPresentParams), 16);
    auto* p = memory.as<gfx::GfxPresentParams>(params);
    std::memset(p, 0, sizeof *p);
    p->backBufferWidth = width;
    p->backBufferHeight = height;
    p->backBufferFormat = gfx::kFormatArgb8;
    p->backBufferCount = 1;
    p->enableAutoDepthStencil = 1;
    p->autoDepthStencilFormat = gfx::kFormatDepth24Stencil8;
    GuestAddr out = memory.heap().alloc(4, 16);
    Gfx_CreateDevice(0, 1, 0, 1, params, out);
    device = memory.read<uint32_t>(out);
    state[gs::GraphicsDevice] = device;
    state[gs::DeviceSurface] = Gfx_GetRenderTarget(device, 0);
    Render_CreateBatchResources(0);
    // The text loads, as the start-up hands them in.
    Render_SetTextLoads({&text::LoadFonts, &text::LoadTextSections});
    Render_Initialize(int32_t(width), int32_t(height), float(width) / float(height), 1);
    Shader_BuildPixelShaders();
    Shader_BuildVertexShaders();
    // Drops what the set-up itself recorded, so a test sees only its own draws.
    if (backend)
        backend->ClearRecords();
}

RenderFixture::~RenderFixture()
{
    // Runs before the base fixture and its guest memory are destroyed.
    gpu::InstallBackend(nullptr);
}

render::BatchVertex& RenderFixture::Staged(int32_t i) const
{
    return memory.as<render::BatchVertex>(uint32_t(state[gs::BatchStaging]))[i];
}

render::PointVertex& RenderFixture::StagedPointAt(int32_t i) const
{
    return memory.as<render::PointVertex>(uint32_t(state[gs::PointStaging]))[i];
}

GuestAddr RenderFixture::Matrix(const float (&m)[16])
{
    GuestAddr addr = memory.heap().alloc(64, 16);
    for (int i = 0; i < 16; ++i)
        memory.write<float>(addr + 4 * i, m[i]);
    return addr;
}

void RenderFixture::FillSineTable()
{
    auto table = state[gs::SineTable];
    // 20480 is a period plus a quarter (16384 + 4096), so table[i + 4096] gives the cosine for
    // each i below 16384.
    for (uint32_t i = 0; i < 20480; ++i)
        table[i] = float(std::sin(double(i) * 2.0 * M_PI / 16384.0));
}

} // namespace vell::test

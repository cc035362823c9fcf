/*
 * Derives the display settings from the console's video mode and creates the graphics device from
 * them. InitVideoDevice has the mode written into the guest globals block, works out size,
 * low-resolution flag and aspect there, and passes the present parameters to Gfx_CreateDevice by
 * guest address. ReleaseVideoDevice later takes the device from the same block.
 */
#include "game/core/video_device.h"

#include <cstring>

#include "game/core/core_globals.h"
#include "game/core/hresult.h"
#include "platform/gfx/gfx.h"
#include "platform/sys/sys_video.h"

namespace {

constexpr uint32_t kHighDefinitionWidth = 1280;
constexpr uint32_t kHighDefinitionHeight = 720;
// A back buffer at most this wide and high counts as low resolution.
constexpr uint32_t kLowResLimit = 800;

} // namespace

int32_t InitVideoDevice()
{
    core::CoreGlobals& g = core::Globals();
    std::memset(&g.videoMode, 0, sizeof(g.videoMode));
    Sys_GetVideoMode(VELL_GLOBAL_ADDR(::core::CoreBlock, videoMode));
    std::memset(&g.presentParams, 0, sizeof(g.presentParams));

    uint32_t width = 0;
    uint32_t height = 0;
    if (g.videoMode.isHighDefinition != 0) {
        width = kHighDefinitionWidth;
        height = kHighDefinitionHeight;
        g.videoLowRes = 0;
    } else {
        width = g.videoMode.displayWidth;
        height = g.videoMode.displayHeight;
        // Both sides must fit the limit: 640 x 480 gives 1, 1024 x 768 gives 0.
        g.videoLowRes = (width <= kLowResLimit && height <= kLowResLimit) ? 1 : 0;
    }

    vell::gfx::GfxPresentParams& params = g.presentParams;
    params.backBufferWidth = width;
    params.backBufferHeight = height;
    params.backBufferFormat = vell::gfx::kFormatArgb8;
    params.backBufferCount = 1;
    // The low-resolution flag doubles as the multisample type, so high definition always asks for
    // 0.
    params.multiSampleType = g.videoLowRes;
    params.multiSampleQuality = 0;
    params.swapEffect = 1;
    params.enableAutoDepthStencil = 1;
    params.autoDepthStencilFormat = vell::gfx::kFormatDepth24Stencil8;
    params.presentationInterval = 1;

    const uint32_t aspectWord = g.videoMode.isWidescreen;
    g.aspectRatio = aspectWord == 0 ? img::AspectRatioStandard() : img::AspectRatioWide();
    g.widescreen = aspectWord == 1 ? 1 : 0;
    // The display description is stored before the device is created, so it stays set when
    // creation fails.
    g.displayWidth = width;
    g.displayHeight = height;

    if (Gfx_CreateDevice(0, 1, 0, 1, VELL_GLOBAL_ADDR(::core::CoreBlock, presentParams),
                         VELL_GLOBAL_ADDR(::core::CoreBlock, videoDevice)) < 0)
        return E_FAIL;
    return S_OK;
}

void ReleaseVideoDevice()
{
    core::CoreGlobals& g = core::Globals();
    const vell::GuestAddr device = g.videoDevice;
    if (device == 0)
        return;
    Gfx_SetVertexShader(device, 0);
    Gfx_SetPixelShader(device, 0);
    Gfx_SetVertexLayout(device, 0);
    Gfx_ReleaseDevice(device);
    // Clearing the address makes a second call return at the zero test instead of releasing twice.
    g.videoDevice = 0;
}

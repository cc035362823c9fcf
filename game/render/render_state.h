// Render set-up at start-up, the render-state flags word and its application,
// blending, culling, clears, render targets and the textured quad.
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

namespace render {
// Bits of RenderStateFlags.
inline constexpr uint32_t kStateDepthLessEqual = 0x200;
inline constexpr uint32_t kStateDepthClear = 0x100;
inline constexpr uint32_t kStateAlphaBlend = 0x80;
inline constexpr uint32_t kStateFourRegisters = 0x10;
// Device depth compare functions.
inline constexpr int32_t kDepthLessEqual = 3;
inline constexpr int32_t kDepthAlways = 7;
// Render_SetBlend's enable word and its blend codes, which
// Render_MapBlendFactor turns into the device's blend factors.
namespace blend {
inline constexpr int32_t kOff = 0;
inline constexpr int32_t kOn = 1;
enum Code : int32_t {
    kZero = 0,
    kOne = 1,
    kSourceColour = 2,
    kOneMinusSourceColour = 3,
    kDestColour = 4,
    kOneMinusDestColour = 5,
    kSourceAlpha = 6,
    kOneMinusSourceAlpha = 7,
    kDestAlpha = 8,
    kOneMinusDestAlpha = 9,
};
} // namespace blend
// The 32-bit ARGB format of render targets and loaded images.
inline constexpr uint32_t kFormatArgb = 0x18280186;

// Vertex-constant registers a flags word asks for: 4, plus 4 for bit 0x10 and
// one for each of the bits 0x8..0x1 (4..12).
int32_t StateFlagsRegisterCount(uint32_t flags);
} // namespace render

// Start-up set-up: staging buffers, the surface frames are drawn into, the
// batcher's, texture and text state, and the front-end images.
void Render_Initialize(int32_t width, int32_t height, float aspect, int32_t direct);
// The text subsystem's start-up loads that Render_Initialize runs once its
// buffers and targets are made: the fonts, then (after the front-end images)
// the text sections. The text subsystem draws through the batcher, so the
// rendering layer does not call it by name: the start-up hands the loads in
// before Render_Initialize. A load not handed in is skipped.
struct RenderTextLoads {
    void (*fonts)() = nullptr;
    void (*sections)() = nullptr;
};
void Render_SetTextLoads(RenderTextLoads loads);
// Applies RenderStateFlags when it differs from the cache word and returns the
// vertex-constant register count for the next upload.
int32_t Render_ApplyStateFlags(vell::be<uint32_t>& cache, vell::be<int32_t>& depthCleared);
void Render_SetBlend(int32_t enable, int32_t source, int32_t destination);
int32_t Render_MapBlendFactor(int32_t code);
void Render_SetCullMode(int32_t mode);
void Render_Clear(int32_t red, int32_t green, int32_t blue, int32_t alpha);
void Render_SetRenderTarget(uint32_t surface);
void Render_RestoreBackBuffer();
// *out (a guest word) = a new render target, or 0.
void Render_CreateTargetSurface(int32_t width, int32_t height, vell::GuestAddr out);
// Copies the current render target into level 0 of a TextureRecord's texture.
void Render_ResolveToTexture(vell::GuestAddr record);
void Render_ResetFrameCounter();
// One textured quad centred on (x, y) with texels u..u+256, v..v+256.
void Render_DrawQuad(float width, float height, uint32_t colour, float x, float y, float z,
                     int32_t u, int32_t v);

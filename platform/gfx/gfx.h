// The console's graphics driver as the game calls it: the device, its render
// states, shaders, constants, vertex layouts and buffers, textures and render
// targets. Pointer arguments are guest addresses and records are big-endian guest
// records. The device handle is the guest address of its GfxDeviceRecord; every
// other object (surface, texture, vertex buffer, vertex layout, shader) is a
// 32-bit handle, 0 for none. Results are HRESULT words (0 success, negative
// failure) or handles (0 on failure). Every failure is logged once per distinct
// cause.
//
// Device operations take the device first; operations on one object (lock,
// unlock, describe, release) take that object first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys/sys_results.h"
#include "runtime/memory/be.h"

namespace vell::gfx {

// The driver calls' results: the system's HRESULTs as the signed words the
// calls return.
inline constexpr int32_t kOk = int32_t(sys::kHresultOk);
inline constexpr int32_t kFail = int32_t(sys::kHresultFail);
inline constexpr int32_t kOutOfMemory = int32_t(sys::kHresultOutOfMemory);
inline constexpr int32_t kInvalidArg = int32_t(sys::kHresultInvalidArg);

// Surface and texture formats.
inline constexpr uint32_t kFormatArgb8 = 0x18280186;       // 32-bit 0xAARRGGBB, tiled
inline constexpr uint32_t kFormatArgb8Linear = 0x18280086; // the same, untiled
inline constexpr uint32_t kFormatDepth24Stencil8 = 0x2D200196;

// Primitive types of Gfx_DrawVertices.
inline constexpr uint32_t kPrimPointList = 1;
inline constexpr uint32_t kPrimLineList = 2;
inline constexpr uint32_t kPrimLineStrip = 3;
inline constexpr uint32_t kPrimTriangleList = 4;
inline constexpr uint32_t kPrimTriangleFan = 5;
inline constexpr uint32_t kPrimTriangleStrip = 6;
inline constexpr uint32_t kPrimQuadList = 13;

// Vertex element type codes.
inline constexpr uint32_t kDeclFloat2 = 0x002C23A5;
inline constexpr uint32_t kDeclFloat3 = 0x002A23B9;
inline constexpr uint32_t kDeclFloat4 = 0x001A23A6;
inline constexpr uint32_t kDeclColour = 0x00182886; // one word 0xAARRGGBB

// Clear flags.
inline constexpr uint32_t kClearTargets = 0x0F; // the four colour targets
inline constexpr uint32_t kClearDepth = 0x10;
inline constexpr uint32_t kClearStencil = 0x20;

// Lock flags.
inline constexpr uint32_t kLockNoOverwrite = 0x1000;

// Cull modes: faces named by their winding on screen.
inline constexpr uint32_t kCullNone = 0;
inline constexpr uint32_t kCullClockwise = 2;
inline constexpr uint32_t kCullCounterClockwise = 6;

// Fill modes.
inline constexpr uint32_t kFillSolid = 0;
inline constexpr uint32_t kFillWireframe = 1;
inline constexpr uint32_t kFillPoint = 2;

// Compare functions (depth).
inline constexpr uint32_t kCmpNever = 0;
inline constexpr uint32_t kCmpLess = 1;
inline constexpr uint32_t kCmpEqual = 2;
inline constexpr uint32_t kCmpLessEqual = 3;
inline constexpr uint32_t kCmpGreater = 4;
inline constexpr uint32_t kCmpNotEqual = 5;
inline constexpr uint32_t kCmpGreaterEqual = 6;
inline constexpr uint32_t kCmpAlways = 7;

// Blend factors.
inline constexpr uint32_t kBlendZero = 0;
inline constexpr uint32_t kBlendOne = 1;
inline constexpr uint32_t kBlendSrcColour = 4;
inline constexpr uint32_t kBlendInvSrcColour = 5;
inline constexpr uint32_t kBlendSrcAlpha = 6;
inline constexpr uint32_t kBlendInvSrcAlpha = 7;
inline constexpr uint32_t kBlendDestColour = 8;
inline constexpr uint32_t kBlendInvDestColour = 9;
inline constexpr uint32_t kBlendDestAlpha = 10;
inline constexpr uint32_t kBlendInvDestAlpha = 11;

// Sampler filters (min and mag).
inline constexpr uint32_t kFilterPoint = 0;
inline constexpr uint32_t kFilterLinear = 1;

// Sampler address modes, kept in the sampler state's first word.
inline constexpr uint32_t kAddressWrap = 0;
inline constexpr uint32_t kAddressClamp = 1;
inline constexpr uint32_t kAddressMirror = 2;

// The presentation parameters of Gfx_CreateDevice (14 words).
struct GfxPresentParams {
    be<uint32_t> backBufferWidth;
    be<uint32_t> backBufferHeight;
    be<uint32_t> backBufferFormat;
    be<uint32_t> backBufferCount;
    be<uint32_t> multiSampleType;
    be<uint32_t> multiSampleQuality;
    be<uint32_t> swapEffect;
    be<uint32_t> deviceWindow;
    be<uint32_t> windowed;
    be<uint32_t> enableAutoDepthStencil;
    be<uint32_t> autoDepthStencilFormat;
    be<uint32_t> flags;
    be<uint32_t> refreshRate;
    be<uint32_t> presentationInterval;
};
static_assert(sizeof(GfxPresentParams) == 56);

// One sampler's state as the device keeps it. The game writes two fields of the
// first word itself (and then sets the sampler's bit in samplerDirty):
// bits 18..20 the u address mode and bits 21..23 the v address mode. The filter
// setters write word 4: bits 0..1 the mag filter, bits 2..3 the min filter.
struct GfxSamplerState {
    be<uint32_t> words[6];
};
static_assert(sizeof(GfxSamplerState) == 24);
inline constexpr uint32_t kSamplerAddressUShift = 18;
inline constexpr uint32_t kSamplerAddressVShift = 21;
inline constexpr uint32_t kSamplerFieldMask = 7;
inline constexpr uint32_t kSamplerFilterWord = 4;

inline constexpr uint32_t kGfxSamplers = 16;

// The device as it lives in guest memory. Dirty masks carry one bit per
// sampler, bit 31 - s for sampler s.
struct GfxDeviceRecord {
    be<uint32_t> magic;        // kGfxDeviceMagic
    be<uint32_t> hostHandle;   // the device's host object
    be<uint32_t> samplerDirty; // sampler states changed since the last draw
    be<uint32_t> fetchDirty;   // texture bindings changed since the last draw
    be<uint32_t> reserved[4];
    GfxSamplerState samplers[kGfxSamplers];
};
static_assert(sizeof(GfxDeviceRecord) == 416);
static_assert(offsetof(GfxDeviceRecord, samplerDirty) == 8);
static_assert(offsetof(GfxDeviceRecord, samplers) == 32);
inline constexpr uint32_t kGfxDeviceMagic = 0x47444556; // "GDEV"

inline constexpr uint32_t SamplerBit(uint32_t sampler)
{
    return sampler < 32 ? 0x80000000u >> sampler : 0;
}

// One element of a vertex layout; a list ends with the element whose stream is
// 0x00FF (offset 0, type 0xFFFFFFFF).
struct GfxVertexElement {
    be<uint16_t> stream;
    be<uint16_t> offset;
    be<uint32_t> type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
    uint8_t pad;
};
static_assert(sizeof(GfxVertexElement) == 12);
inline constexpr uint16_t kVertexElementEndStream = 0x00FF;
inline constexpr uint32_t kMaxVertexElements = 64;

// A rectangle in pixels, top-left origin, right and bottom exclusive.
struct GfxRect {
    be<int32_t> left;
    be<int32_t> top;
    be<int32_t> right;
    be<int32_t> bottom;
};
static_assert(sizeof(GfxRect) == 16);

struct GfxPoint {
    be<int32_t> x;
    be<int32_t> y;
};
static_assert(sizeof(GfxPoint) == 8);

// What a texture lock gives back: the row pitch in bytes and the guest address
// of the locked area's first texel.
struct GfxLockedRect {
    be<int32_t> pitch;
    be<uint32_t> bits;
};
static_assert(sizeof(GfxLockedRect) == 8);

// Description of a texture level or a surface.
struct GfxSurfaceDesc {
    be<uint32_t> format;
    be<uint32_t> type; // 1 surface, 3 texture
    be<uint32_t> usage;
    be<uint32_t> pool;
    be<uint32_t> multiSampleType;
    be<uint32_t> multiSampleQuality;
    be<uint32_t> width;
    be<uint32_t> height;
};
static_assert(sizeof(GfxSurfaceDesc) == 32);
static_assert(offsetof(GfxSurfaceDesc, width) == 24);
static_assert(offsetof(GfxSurfaceDesc, height) == 28);

} // namespace vell::gfx

// Device.
// Creates the device from the presentation parameters (back buffer and depth
// formats kFormatArgb8 and kFormatDepth24Stencil8) and writes its handle to
// *outDevice. The device starts with its own back buffer bound as render target
// 0, depth test on with compare less-or-equal, no blending, no culling.
int32_t Gfx_CreateDevice(uint32_t adapter, uint32_t deviceType, uint32_t focusWindow,
                         uint32_t behaviourFlags, vell::GuestAddr presentParams,
                         vell::GuestAddr outDevice);
// Drops the device's reference; returns the references left (0: destroyed).
uint32_t Gfx_ReleaseDevice(vell::GuestAddr device);
// Shows the device's back buffer; paces to the display with the gl and none
// back ends.
int32_t Gfx_PresentFrame(vell::GuestAddr device);

// Render targets. The device's own surface (index 0) comes with a reference
// that the caller releases with Gfx_ReleaseResource.
uint32_t Gfx_GetRenderTarget(vell::GuestAddr device, uint32_t index);
// Binds a surface (or 0) as render target index 0; draws without a target are
// refused.
int32_t Gfx_SetRenderTarget(vell::GuestAddr device, uint32_t index, uint32_t surface);
uint32_t Gfx_CreateRenderTarget(vell::GuestAddr device, uint32_t width, uint32_t height,
                                uint32_t format, uint32_t multiSampleType,
                                vell::GuestAddr sharedHandle);
// Copies sourceRect (0: all) of the bound render target into level of
// destTexture at destPoint (0: the origin), clipped to both. flags, slice, the
// clear values and parameters are accepted and not used.
int32_t Gfx_ResolveRenderTarget(vell::GuestAddr device, uint32_t flags, vell::GuestAddr sourceRect,
                                uint32_t destTexture, vell::GuestAddr destPoint, uint32_t level,
                                uint32_t slice, uint32_t clearColour, float clearDepth,
                                uint32_t clearStencil, vell::GuestAddr parameters);
// Clears the bound render target (kClearTargets), depth (kClearDepth) and
// stencil (kClearStencil) to colour (0xAARRGGBB), depth and stencil. Clearing
// by a list of rectangles is not supported (rectCount must be 0).
int32_t Gfx_Clear(vell::GuestAddr device, uint32_t rectCount, vell::GuestAddr rects, uint32_t flags,
                  uint32_t colour, float depth, uint32_t stencil);

// Render states, for the following draws. Flags are on when non-zero.
int32_t Gfx_SetCullMode(vell::GuestAddr device, uint32_t mode);
int32_t Gfx_SetFillMode(vell::GuestAddr device, uint32_t mode);
int32_t Gfx_SetViewportEnable(vell::GuestAddr device, uint32_t enable);
int32_t Gfx_SetDepthTestEnable(vell::GuestAddr device, uint32_t enable);
int32_t Gfx_SetDepthFunc(vell::GuestAddr device, uint32_t func);
int32_t Gfx_SetAlphaBlendEnable(vell::GuestAddr device, uint32_t enable);
int32_t Gfx_SetSrcBlend(vell::GuestAddr device, uint32_t factor);
int32_t Gfx_SetDestBlend(vell::GuestAddr device, uint32_t factor);
// With point sprites on, pixel shaders read texture coordinates across each
// point (0..1 from its top-left corner).
int32_t Gfx_SetPointSpriteEnable(vell::GuestAddr device, uint32_t enable);
int32_t Gfx_SetSamplerMinFilter(vell::GuestAddr device, uint32_t sampler, uint32_t filter);
int32_t Gfx_SetSamplerMagFilter(vell::GuestAddr device, uint32_t sampler, uint32_t filter);
int32_t Gfx_SetGuardBandHorzDiscard(vell::GuestAddr device, float value);
int32_t Gfx_SetGuardBandVertDiscard(vell::GuestAddr device, float value);
int32_t Gfx_SetGuardBandHorzClip(vell::GuestAddr device, float value);
int32_t Gfx_SetGuardBandVertClip(vell::GuestAddr device, float value);
// The scissor rectangle (a GfxRect) starts as the whole back buffer.
int32_t Gfx_SetScissorRect(vell::GuestAddr device, vell::GuestAddr rect);
int32_t Gfx_GetScissorRect(vell::GuestAddr device, vell::GuestAddr outRect);
int32_t Gfx_SetScissorEnable(vell::GuestAddr device, uint32_t enable);

// Shaders, from the code buffers of the shader compiler.
uint32_t Gfx_CreateVertexShader(vell::GuestAddr device, vell::GuestAddr code);
uint32_t Gfx_CreatePixelShader(vell::GuestAddr device, vell::GuestAddr code);
int32_t Gfx_SetVertexShader(vell::GuestAddr device, uint32_t shader);
int32_t Gfx_SetPixelShader(vell::GuestAddr device, uint32_t shader);

// Copies count float4 registers (big-endian floats at data) into the stage's
// 256-register file from firstRegister on, for the next draws. dirtyMask (one
// bit per group of four registers, bit 63 for c0..c3) is accepted: every
// register copied reaches the next draw whatever the mask says.
int32_t Gfx_SetVertexShaderConstants(vell::GuestAddr device, uint32_t firstRegister,
                                     vell::GuestAddr data, uint32_t count, uint64_t dirtyMask);
int32_t Gfx_SetPixelShaderConstants(vell::GuestAddr device, uint32_t firstRegister,
                                    vell::GuestAddr data, uint32_t count, uint64_t dirtyMask);

// Geometry. A layout is a list of GfxVertexElement on stream 0 ended by the end
// element; vertex buffers live in guest memory and are read, converted to host
// order (unless they are in host order already), when drawn.
uint32_t Gfx_CreateVertexLayout(vell::GuestAddr device, vell::GuestAddr elements);
int32_t Gfx_SetVertexLayout(vell::GuestAddr device, uint32_t layout);
// A vertex buffer made with kGfxUsageHostOrder among its usage bits holds its
// vertices in host byte order (floats as host floats, colours as host words
// 0xAARRGGBB): a draw hands them to the back end without swapping.
inline constexpr uint32_t kGfxUsageHostOrder = 0x80000000u;
uint32_t Gfx_CreateVertexBuffer(vell::GuestAddr device, uint32_t length, uint32_t usage,
                                uint32_t pool);
// The guest address of byte offset of the buffer, for size bytes (0: to the end),
// or 0 when the range is outside the buffer.
vell::GuestAddr Gfx_LockVertexBuffer(uint32_t buffer, uint32_t offset, uint32_t size,
                                     uint32_t flags);
int32_t Gfx_UnlockVertexBuffer(uint32_t buffer);
int32_t Gfx_BindVertexBuffer(vell::GuestAddr device, uint32_t stream, uint32_t buffer,
                             uint32_t offset, uint32_t stride);
// Draws count vertices from vertex start of stream 0 with the bound layout,
// shaders, textures and states. Quad lists draw each four vertices as two
// triangles; vertices after the last whole primitive are not drawn.
int32_t Gfx_DrawVertices(vell::GuestAddr device, uint32_t primitiveType, uint32_t start,
                         uint32_t count);

// Textures (kFormatArgb8 or kFormatArgb8Linear; levels 0 means the whole chain).
uint32_t Gfx_CreateTexture(vell::GuestAddr device, uint32_t width, uint32_t height, uint32_t levels,
                           uint32_t usage, uint32_t format, uint32_t pool);
// Locks rect (a GfxRect, 0: the whole level) of a level for writing and fills
// *outLocked. Texels are words 0xAARRGGBB in guest order; the unlock uploads
// them. A lock shows what earlier locks wrote, not what a resolve copied in.
int32_t Gfx_LockTextureRect(uint32_t texture, uint32_t level, vell::GuestAddr outLocked,
                            vell::GuestAddr rect, uint32_t flags);
int32_t Gfx_UnlockTextureRect(uint32_t texture, uint32_t level);
int32_t Gfx_GetTextureLevelDesc(uint32_t texture, uint32_t level, vell::GuestAddr outDesc);
// Binds a texture (or 0) to a sampler 0..15; dirtyMask is the sampler's bit.
int32_t Gfx_SetTexture(vell::GuestAddr device, uint32_t sampler, uint32_t texture,
                       uint32_t dirtyMask);
// Drops one reference of a surface, texture, vertex buffer, layout or shader and
// destroys it at zero (a bound object is unbound first). Returns the references
// left.
uint32_t Gfx_ReleaseResource(uint32_t resource);

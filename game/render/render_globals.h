// The rendering layer's module globals. They live in guest memory, in a block of
// the image that holds zeros except where the image gives an initial value, so
// that every run (and every test's fresh memory) starts from the image's state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/render/image_layout_render.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace render {

using vell::be;

// A float4 constant register.
struct Float4 {
    be<float> x, y, z, w;
};
static_assert(sizeof(Float4) == 16);

// Pixel-shader constants of the recorded drawing mode.
struct DrawingModeConstants {
    Float4 modeBlock[5];   // c0..c4
    Float4 mode35Block[4]; // c12..c15 of mode 35
    Float4 extraBlock[4];  // c21..c24 of mode 27; the first is c25 of modes 28, 32, 33
    Float4 texelBlock;     // c25 of mode 27
};
static_assert(sizeof(DrawingModeConstants) == 224);

// Constants handed to the point shader, uploaded when it is bound.
struct PointShaderConstants {
    static constexpr int32_t kCapacity = 5;
    Float4 registers[kCapacity];
    be<int32_t> count;
};
static_assert(sizeof(PointShaderConstants) == 84);

inline constexpr uint32_t kVertexShaderSlots = 10;
inline constexpr uint32_t kDrawingModes = 39;

struct RenderGlobals {
    // Bytes already used in each ring buffer: the three point buffers, then the
    // three batch buffers.
    be<uint32_t> ringFill[6];
    be<int32_t> pixelShaderBound;
    be<uint32_t> flushStateCache;
    be<int32_t> flushDepthCleared;
    be<uint32_t> retainedStateCache;
    be<int32_t> retainedDepthCleared;
    // One bit a retained slot (bit 0 slot 1): its first draw while empty was
    // logged.
    be<uint32_t> emptySlotsLogged;
    uint8_t pad0[16];
    // Current matrix slot x screen matrix, computed at the first projected end
    // point of a batch (valid while TextState's projectionValid is set).
    be<float> projectionCache[16];
    // A vector handed to the vector routines by address.
    be<float> scratchVector[4];
    be<uint32_t> vertexShaders[kVertexShaderSlots]; // VertexShaderTable
    uint8_t pad1[8];
    be<uint32_t> pixelShaders[kDrawingModes]; // PixelShaderTable
    be<uint32_t> pointPixelShader;            // PointPixelShader
    DrawingModeConstants modeConstants;
    PointShaderConstants pointConstants;
    uint8_t pad2[12];
    // Vertex constants built at each flush (c0..c15), the product of the
    // current slot and the screen matrix with its inverse, and the element list
    // of a vertex layout being created.
    Float4 vertexConstants[16];
    be<float> product[16];
    be<float> inverse[16];
    be<float> determinant;
    uint8_t pad3[12];
    uint8_t layoutElements[8 * 12];
    // Shader-compiler outputs (code and message buffers) and the entry name
    // taken from a high-level text.
    be<uint32_t> codeBuffer;
    be<uint32_t> messageBuffer;
    uint8_t pad4[8];
    char entryName[64];
};
static_assert(offsetof(RenderGlobals, projectionCache) == 64);
static_assert(offsetof(RenderGlobals, modeConstants) % 16 == 0);
static_assert(offsetof(RenderGlobals, vertexConstants) % 16 == 0);
static_assert(offsetof(RenderGlobals, product) % 16 == 0);
static_assert(offsetof(RenderGlobals, inverse) % 16 == 0);
static_assert(sizeof(RenderGlobals) <= img::render_layout::kGlobalsSize);

// Guest addresses of the members that are handed to other calls by address.
using RenderBlock = vell::GuestGlobals<RenderGlobals, img::render_layout::kGlobals>;
inline constexpr vell::GuestAddr kScratchVectorAddr = VELL_GLOBAL_ADDR(RenderBlock, scratchVector);
inline constexpr vell::GuestAddr kProductAddr = VELL_GLOBAL_ADDR(RenderBlock, product);
inline constexpr vell::GuestAddr kInverseAddr = VELL_GLOBAL_ADDR(RenderBlock, inverse);
inline constexpr vell::GuestAddr kDeterminantAddr = VELL_GLOBAL_ADDR(RenderBlock, determinant);
inline constexpr vell::GuestAddr kVertexConstantsAddr =
    VELL_GLOBAL_ADDR(RenderBlock, vertexConstants);
inline constexpr vell::GuestAddr kLayoutElementsAddr =
    VELL_GLOBAL_ADDR(RenderBlock, layoutElements);
inline constexpr vell::GuestAddr kCodeBufferAddr = VELL_GLOBAL_ADDR(RenderBlock, codeBuffer);
inline constexpr vell::GuestAddr kMessageBufferAddr = VELL_GLOBAL_ADDR(RenderBlock, messageBuffer);
inline constexpr vell::GuestAddr kEntryNameAddr = VELL_GLOBAL_ADDR(RenderBlock, entryName);
inline constexpr vell::GuestAddr kModeConstantsAddr = VELL_GLOBAL_ADDR(RenderBlock, modeConstants);
inline constexpr vell::GuestAddr kPointConstantsAddr =
    VELL_GLOBAL_ADDR(RenderBlock, pointConstants);

// Where the initial value of c2.w of the mode block lies in the image.
inline constexpr vell::GuestAddr kModeBlockC2W = VELL_GLOBAL_ADDR(RenderBlock, modeConstants) +
                                                 offsetof(DrawingModeConstants, modeBlock) +
                                                 2 * sizeof(Float4) + offsetof(Float4, w);

} // namespace render

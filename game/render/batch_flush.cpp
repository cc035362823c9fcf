// Batch flush and retained drawing: a batch drawn at once is copied from its
// staging buffer into the current buffer of a ring of three driver buffers (a
// no-overwrite lock appends behind data the graphics processor may still read)
// and drawn with the current layout, shaders, state flags and constants; a
// recorded batch gets a driver buffer of its own that Batch_DrawRetained draws
// again by slot number.
#include "game/render/batch.h"

#include <algorithm>
#include <cstring>

#include "game/core/error.h"
#include "game/core/game_log.h"
#include "game/render/render_access.h"
#include "game/render/render_state.h"
#include "game/render/shader_constants.h"
#include "game/render/shaders.h"
#include "platform/gfx/gfx.h"
#include "platform/sys/sys_memory.h"
#include "platform/sys/sys_time.h"
#include "runtime/log/logging.h"

namespace {

using namespace render;

constexpr uint32_t kLockNoOverwrite = 0x1000;
constexpr uint32_t kBufferUsage = 8 | kGfxUsageHostOrder; // host-order vertices
constexpr uint32_t kClearDepth = 16;

// Vertices that P whole primitives of a type take.
int32_t DrawnVertices(int32_t type, int32_t primitives)
{
    switch (type) {
    case vell::gfx::kPrimPointList:
        return primitives;
    case vell::gfx::kPrimLineList:
        return 2 * primitives;
    case vell::gfx::kPrimTriangleList:
        return 3 * primitives;
    case vell::gfx::kPrimQuadList:
        return 4 * primitives;
    case vell::gfx::kPrimTriangleStrip:
    case vell::gfx::kPrimTriangleFan:
        return primitives + 2;
    default:
        return primitives;
    }
}

// The flush's own application of the render-state flags: applied anew at every
// flush, with one depth clear per run of depth-tested flushes.
void ApplyFlushStateFlags(const vell::GuestBlock& state, RenderGlobals& globals)
{
    uint32_t device = Device(state);
    globals.flushStateCache = 0xFFFFFFFFu;
    uint32_t flags = state[gs::RenderStateFlags];
    if (flags == 0xFFFFFFFFu)
        return;
    if (flags & kStateDepthLessEqual) {
        Gfx_SetDepthFunc(device, kDepthLessEqual);
    } else {
        Gfx_SetDepthFunc(device, kDepthAlways);
        globals.flushDepthCleared = 0;
    }
    if (flags & kStateDepthClear) {
        if (globals.flushDepthCleared == 0)
            Gfx_Clear(device, 0, 0, kClearDepth, 0xFF000000u, img::EdgeHigh(), 0);
        globals.flushDepthCleared = 1;
    }
    Gfx_SetAlphaBlendEnable(device, (flags & kStateAlphaBlend) ? 1 : 0);
    globals.flushStateCache = flags;
}

// Draws n staged vertices at once through the ring of the batch's format.
// False when the ring buffer could not be locked (the batch is then closed).
bool DrawStaged(const vell::GuestBlock& state, RenderGlobals& globals, int32_t kind, int32_t n)
{
    uint32_t device = Device(state);
    bool points = kind == kPoints;
    uint32_t staging = points ? state[gs::PointStaging] : state[gs::BatchStaging];
    if (staging == 0)
        return true; // no staging buffer (the set-up failed): nothing was staged
    int32_t primitives = Batch_PrimitiveCount(state[gs::PrimitiveType], n);
    if (points)
        Gfx_SetPointSpriteEnable(device, 1);
    uint32_t layout = points ? state[gs::PointLayout] : state[gs::BatchLayout];
    BatchRing& ring = Ring(state, points);
    uint32_t stride = points ? sizeof(PointVertex) : sizeof(BatchVertex);
    uint32_t ringBytes = points ? kPointBufferBytes : kBatchBufferBytes;

    Gfx_SetVertexLayout(device, layout);
    Shader_BindVertexShader(state[gs::CurrentVertexShader]);
    ApplyFlushStateFlags(state, globals);
    int32_t registers = 4;
    if (state[gs::CurrentVertexShader] != 0 && !points)
        registers = StateFlagsRegisterCount(state[gs::RenderStateFlags]);
    if (globals.pixelShaderBound == 0) {
        if (points)
            Shader_SelectPointShader(~int32_t(state[gs::CurrentPointShader]), 0, 0);
        else
            Shader_BindDrawingMode(state[gs::CurrentDrawingMode]);
        globals.pixelShaderBound = 1;
    }
    Render_UploadVertexConstants(0, registers);

    int32_t current = ring.current;
    int32_t ringIndex = (current >= 0 && current < 3) ? current : 0;
    uint32_t buffer = ring.buffers[ringIndex];
    be<uint32_t>& fill = globals.ringFill[(points ? 0 : 3) + ringIndex];
    uint32_t bytes = uint32_t(n) * stride;
    uint32_t offset = fill;
    uint32_t lockFlags = kLockNoOverwrite;
    // A flush appends behind the buffer's last one while it fits; only the
    // wrap to offset 0 waits for the device.
    if (offset > ringBytes - std::min(bytes, ringBytes)) {
        offset = 0;
        lockFlags = 0;
    }
    vell::GuestAddr locked = Gfx_LockVertexBuffer(buffer, 0, 0, lockFlags);
    if (locked == 0) {
        Game_SetError(178, img::BatchNotDrawnText.addr, 0);
        state[gs::BatchOpen] = 0;
        return false;
    }
    vell::GuestMemory& memory = vell::Memory();
    std::memcpy(memory.translate(locked + offset), memory.translate(staging), bytes);
    Gfx_UnlockVertexBuffer(buffer);
    Gfx_BindVertexBuffer(device, 0, buffer, offset, stride);
    Gfx_DrawVertices(device, state[gs::PrimitiveType], 0,
                     DrawnVertices(state[gs::PrimitiveType], primitives));
    if (points) {
        // The point shader is unbound after each point flush, so the
        // continuation of an overflowing point batch must bind it again.
        Gfx_SetPointSpriteEnable(device, 0);
        Gfx_SetPixelShader(device, 0);
        globals.pixelShaderBound = 0;
    }
    fill = offset + bytes;
    return true;
}

// Records n staged vertices into retained slot s: a driver buffer of its own,
// filled once.
void RecordStaged(const vell::GuestBlock& state, int32_t kind, int32_t slot, int32_t n)
{
    uint32_t device = Device(state);
    state[gs::RetainedCounts][slot - 1] = n;
    bool points = kind == kPoints;
    uint32_t stride = points ? sizeof(PointVertex) : sizeof(BatchVertex);
    uint32_t bytes = uint32_t(n) * stride;
    vell::GuestAddr source = points ? state[gs::PointStaging] : state[gs::BatchStaging];
    TextStateBatch& text = TextBatch();
    int32_t heapIndex = slot - 8;
    bool fromHeap = kind == kHeapQuads;
    if (fromHeap)
        source = (heapIndex >= 0 && heapIndex < 4) ? uint32_t(text.heapBuffers[heapIndex]) : 0u;

    uint32_t buffer = Gfx_CreateVertexBuffer(device, bytes, kBufferUsage, 0);
    state[gs::RetainedBuffers][slot - 1] = buffer;
    if (buffer != 0u) {
        vell::GuestAddr locked = Gfx_LockVertexBuffer(buffer, 0, bytes, kLockNoOverwrite);
        if (locked != 0) {
            // A heap recording whose buffer could not be allocated has nothing
            // to copy; its buffer stays unfilled.
            if (source != 0u)
                std::memcpy(vell::Memory().translate(locked), vell::Memory().translate(source),
                            bytes);
            Gfx_UnlockVertexBuffer(buffer);
        }
    }
    if (fromHeap && heapIndex >= 0 && heapIndex < 4 && text.heapBuffers[heapIndex] != 0u) {
        Sys_HeapFree(Sys_GetProcessHeap(), 0, text.heapBuffers[heapIndex]);
        text.heapBuffers[heapIndex] = 0;
    }
    state[gs::RecordSlot] = 0;
}

} // namespace

void Batch_Flush(int32_t keepOpen)
{
    vell::GuestBlock state = State();
    RenderGlobals& globals = Globals();
    if (keepOpen == 1 && state[gs::RecordSlot] != 0)
        state[gs::BatchOpen] = 0; // a recording is never continued
    if (state[gs::BatchOpen] == 0) {
        keepOpen = 0;
        state[gs::PositionCount] = -1;
    }
    int32_t n = state[gs::PositionCount];
    int32_t kind = state[gs::BatchKindWord];
    int32_t slot = state[gs::RecordSlot];
    if (n >= state[gs::VerticesPerPrimitive]) {
        if (slot == 0) {
            if (!DrawStaged(state, globals, kind, n))
                return;
        } else if (slot >= 1 && slot <= kRetainedSlots) {
            RecordStaged(state, kind, slot, n);
        }
    }
    if (state[gs::RecordSlot] == 0) {
        BatchRing& ring = Ring(state, kind == kPoints);
        int32_t current = ring.current;
        ring.current = current >= 2 ? 0 : current + 1;
    }
    if (keepOpen == 0) {
        state[gs::BeginCount] = 0;
        state[gs::PositionCount] = 0;
        state[gs::ColourCount] = 0;
        globals.pixelShaderBound = 0;
        state[gs::BatchOpen] = 0;
        TextBatch().extraCount = 0;
    }
}

void Batch_DrawRetained(int32_t slot)
{
    if (slot < 1 || slot > kRetainedSlots)
        return;
    vell::GuestBlock state = State();
    RenderGlobals& globals = Globals();
    uint32_t device = Device(state);
    int32_t n = state[gs::RetainedCounts][slot - 1];
    if (n == 0) {
        // Drawing a slot before anything was recorded into it is a fault of
        // the content; the first time per slot it is logged.
        const uint32_t bit = 1u << uint32_t(slot - 1);
        if ((uint32_t(globals.emptySlotsLogged) & bit) == 0) {
            globals.emptySlotsLogged = uint32_t(globals.emptySlotsLogged) | bit;
            vell::Log(game_log::Render(), spdlog::level::warn,
                      "Retained slot {} drawn while empty: the frame waits 20 ms", slot);
        }
        Sys_Sleep(20); // an empty slot costs the frame 20 ms
        return;
    }
    uint32_t buffer = state[gs::RetainedBuffers][slot - 1];
    if (buffer == 0u)
        return;
    int32_t type = state[gs::RetainedTypes][slot - 1];
    int32_t primitives = Batch_PrimitiveCount(type, n);
    bool points = type == kRetainedPointType;
    if (points)
        Gfx_SetPointSpriteEnable(device, 1);
    Gfx_SetVertexLayout(device, points ? state[gs::PointLayout] : state[gs::BatchLayout]);
    Shader_BindVertexShader(state[gs::CurrentVertexShader]);
    globals.retainedDepthCleared = 0;
    globals.retainedStateCache = 0xFF000000u;
    int32_t registers =
        Render_ApplyStateFlags(globals.retainedStateCache, globals.retainedDepthCleared);
    Shader_BindDrawingMode(state[gs::CurrentDrawingMode]);
    Render_UploadVertexConstants(0, registers);
    if (points) {
        Gfx_SetPointSpriteEnable(device, 1);
        Shader_SelectPointShader(0, 0, 0);
        Gfx_BindVertexBuffer(device, 0, buffer, 0, sizeof(PointVertex));
        Gfx_DrawVertices(device, vell::gfx::kPrimPointList, 0, n);
        Gfx_BindVertexBuffer(device, 0, 0, 0, sizeof(PointVertex));
        Gfx_SetPointSpriteEnable(device, 0);
        Gfx_SetPixelShader(device, 0);
        Shader_BindVertexShader(0);
        return;
    }
    Gfx_BindVertexBuffer(device, 0, buffer, 0, sizeof(BatchVertex));
    Gfx_DrawVertices(device, type, 0, DrawnVertices(type, primitives));
    Gfx_BindVertexBuffer(device, 0, 0, 0, sizeof(BatchVertex));
}

void Batch_SetExtraConstants(vell::GuestAddr data, int32_t count, int32_t firstRegister)
{
    TextStateBatch& text = TextBatch();
    if (data == 0) {
        text.extraCount = 0;
        return;
    }
    // The record holds four float4s, and the constants must land inside the
    // device's 256 vertex registers: anything else is refused.
    if (count < 0 || count > 4 || firstRegister < 0 || firstRegister + count > 256) {
        text.extraCount = 0;
        return;
    }
    auto source = vell::Memory().span(data, uint32_t(count) * sizeof(Float4));
    if (!source.data()) {
        text.extraCount = 0;
        return;
    }
    std::memcpy(text.extraConstants, source.data(), source.size());
    text.extraCount = count;
    text.extraFirstRegister = firstRegister;
}

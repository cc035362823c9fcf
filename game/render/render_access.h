// Fast views of the records the rendering layer works on: the GameState block,
// the rendering layer's globals, TextState's batcher words and the staging
// vertices. The vertex calls are the innermost loop of all drawing, so these go
// straight through the guest base without a per-access range lookup; the
// staging accessors check the vertex index against the buffer instead.
#pragma once

#include <cstdint>

#include "game/core/game_state_fields.h"
#include "game/render/batch_records.h"
#include "game/render/image_layout_render.h"
#include "game/render/render_globals.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace render {

inline constexpr uint32_t kGameStateSize = 0x155D00;

// The GameState block that g_GameState points to.
inline vell::GuestBlock State()
{
    vell::GuestMemory& memory = vell::Memory();
    vell::GuestAddr addr = vell::LoadBE<uint32_t>(memory.translate(img::g_GameState));
    return vell::GuestBlock(addr, memory.translate(addr), kGameStateSize);
}

inline RenderGlobals& Globals()
{
    return RenderBlock::Get();
}

// TextState's batcher words: the batcher's own pointer to TextState, which
// Render_Initialize also publishes in GameState.
using TextBatchBlock = vell::GuestGlobals<TextStateBatch, img::render_layout::kTextState>;
inline TextStateBatch& TextBatch()
{
    return TextBatchBlock::Get();
}

inline BatchRing& Ring(const vell::GuestBlock& state, bool points)
{
    return *reinterpret_cast<BatchRing*>(state.host() +
                                         (points ? gs::PointRingOffset : gs::BatchRingOffset));
}

inline BatchVertex* SegmentCorners(const vell::GuestBlock& state)
{
    return reinterpret_cast<BatchVertex*>(state.host() + gs::SegmentCornersOffset);
}

inline BatchVertex* SegmentEnds(const vell::GuestBlock& state)
{
    return reinterpret_cast<BatchVertex*>(state.host() + gs::SegmentEndsOffset);
}

// The host address of a guest address in the heap or the image, from a block
// already translated (both lie below 0xE0000000, where translation is a plain
// offset from the guest base).
inline uint8_t* HostOf(const vell::GuestBlock& state, vell::GuestAddr addr)
{
    return state.host() - state.address() + addr;
}

// Vertex `index` of the batch staging buffer, or null when the index lies
// outside the buffer (or there is no buffer yet): no vertex call writes past it.
inline BatchVertex* StagedVertex(const vell::GuestBlock& state, int32_t index)
{
    uint32_t staging = state[gs::BatchStaging];
    if (staging == 0 || index < 0 || index >= kBatchStagingVertices)
        return nullptr;
    return reinterpret_cast<BatchVertex*>(HostOf(state, staging)) + index;
}

inline PointVertex* StagedPoint(const vell::GuestBlock& state, int32_t index)
{
    uint32_t staging = state[gs::PointStaging];
    if (staging == 0 || index < 0 || index >= kPointStagingVertices)
        return nullptr;
    return reinterpret_cast<PointVertex*>(HostOf(state, staging)) + index;
}

inline uint32_t Device(const vell::GuestBlock& state)
{
    return state[gs::GraphicsDevice];
}

// The dirty mask of a constant upload: one bit per group of four registers it
// touches, bit 63 for c0..c3.
inline uint64_t ConstantGroupMask(uint32_t firstRegister, uint32_t count)
{
    uint64_t mask = 0;
    if (count == 0)
        return 0;
    for (uint32_t group = firstRegister / 4; group <= (firstRegister + count - 1) / 4 && group < 64;
         ++group)
        mask |= uint64_t(1) << (63 - group);
    return mask;
}

// 0xRRGGBBAA as the batcher stores it, 0xAARRGGBB.
inline uint32_t RotateColour(uint32_t rgba)
{
    return (rgba >> 8) | (rgba << 24);
}

} // namespace render

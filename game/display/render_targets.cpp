#include "game/display/render_targets.h"

#include <cstring>

#include "game/core/error.h"
#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/display/element_record.h"
#include "game/display/image_layout_display.h"
#include "game/display/layer_records.h"
#include "game/render/render_state.h"
#include "game/render/texture_record.h"
#include "platform/crt/crt.h"
#include "platform/gfx/gfx.h"

namespace {

constexpr uint32_t kNoPoolTag = 0xFFFFFFFFu;

// The record of the layer's last element, whose integer 8 is the projection mode.
int32_t ProjectionModeOf(const Layer& layer)
{
    int32_t last = layer.ElementCount - 1;
    if (last < 0 || last >= kLayerElementCapacity)
        return 0;
    const Element* element = Element_At(layer.Elements[last]);
    return element != nullptr ? int32_t(element->IntValue[layer_param::kProjectionMode]) : 0;
}

GuestAddr PoolRecord(vell::GuestBlock& state, int32_t index)
{
    return state.addressOf(gs::TargetRecords) + uint32_t(index) * sizeof(TextureRecord);
}

TextureRecord& PoolRecordAt(vell::GuestBlock& state, int32_t index)
{
    return *reinterpret_cast<TextureRecord*>(state[gs::TargetRecords].data() +
                                             uint32_t(index) * sizeof(TextureRecord));
}

// Binds the pooled surface of the layer's size into BoundRenderTarget, making
// one (and evicting the oldest when all 17 exist) when none matches.
void FindOrCreateSurface(vell::GuestBlock& state, float width, float height)
{
    auto widths = state[gs::TargetSurfaceWidth];
    auto heights = state[gs::TargetSurfaceHeight];
    auto surfaces = state[gs::TargetSurfaces];
    int32_t next = state[gs::TargetSurfaceNext];
    // Entries up to and including TargetSurfaceNext are compared; the index is
    // kept inside the pool whatever the word holds.
    int32_t last = next < 0 ? -1 : (next < kTargetPoolSize ? next : kTargetPoolSize - 1);
    for (int32_t k = 0; k <= last; ++k) {
        if (float(widths[uint32_t(k)]) == width && float(heights[uint32_t(k)]) == height) {
            state[gs::CurrentRenderTarget] = uint32_t(surfaces[uint32_t(k)]);
            return;
        }
    }
    int32_t n = next >= 0 && next < kTargetPoolSize ? next : 0;
    if (int32_t(state[gs::TargetSurfaceCount]) >= kTargetPoolSize) {
        if (uint32_t(surfaces[uint32_t(n)]) != 0u) {
            Gfx_ReleaseResource(surfaces[uint32_t(n)]);
            surfaces[uint32_t(n)] = 0u;
        }
        state[gs::TargetSurfaceCount] -= 1;
    }
    Render_CreateTargetSurface(crt::trunc_sat(width), crt::trunc_sat(height),
                               state.addressOf(gs::TargetSurfaces) + 4 * uint32_t(n));
    widths[uint32_t(n)] = width;
    heights[uint32_t(n)] = height;
    state[gs::CurrentRenderTarget] = uint32_t(surfaces[uint32_t(n)]);
    state[gs::TargetSurfaceNext] = n + 1 < kTargetPoolSize ? n + 1 : 0;
    state[gs::TargetSurfaceCount] += 1;
}

// Lends the layer a pool record of its size, or the lowest free one with a new
// texture. False after a recorded failure.
bool LendRecord(vell::GuestBlock& state, Layer& layer)
{
    GuestAddr recordAddr = GameMem_Alloc(int32_t(sizeof(TextureRecord)));
    layer.RenderTarget = recordAddr;
    auto* record = vell::Memory().as<TextureRecord>(recordAddr);
    if (recordAddr == 0 || record == nullptr) {
        Game_SetError(kErrorOutOfMemory, img::MessageNoRenderSurface, 0);
        return false;
    }
    std::memset(record, 0, 16);
    auto inUse = state[gs::TargetRecordInUse];
    auto widths = state[gs::TargetRecordWidth];
    auto heights = state[gs::TargetRecordHeight];
    float width = layer.Width, height = layer.Height;
    int32_t lowestFree = -1;
    for (int32_t i = 0; i < kTargetPoolSize; ++i) {
        if (int32_t(inUse[uint32_t(i)]) != 0)
            continue;
        if (lowestFree < 0)
            lowestFree = i;
        if (float(widths[uint32_t(i)]) == width && float(heights[uint32_t(i)]) == height) {
            *record = PoolRecordAt(state, i);
            inUse[uint32_t(i)] = 1;
            return true;
        }
    }
    if (lowestFree < 0) {
        // The layer keeps a record with no texture; its tag names no pool entry,
        // so releasing it later frees nothing that another layer holds.
        record->ownerTag = kNoPoolTag;
        Game_SetError(kErrorTexture, img::MessageNoTargetRecord, 0);
        return false;
    }
    TextureRecord& pooled = PoolRecordAt(state, lowestFree);
    if (uint32_t(pooled.texture) != 0u) {
        Gfx_ReleaseResource(pooled.texture);
        pooled.texture = 0u;
    }
    Tex_CreateRecord(PoolRecord(state, lowestFree), 0, int16_t(crt::trunc_sat(width)),
                     int16_t(crt::trunc_sat(height)), kTextureKindArgb, 1, 1, 0);
    pooled.ownerTag = uint32_t(lowestFree);
    *record = pooled;
    widths[uint32_t(lowestFree)] = width;
    heights[uint32_t(lowestFree)] = height;
    inUse[uint32_t(lowestFree)] = 1;
    return true;
}

} // namespace

void Layer_PrepareRenderTarget(GuestAddr layerAddr)
{
    Layer* layer = Layer_At(layerAddr);
    vell::GuestBlock state = Game_State();
    if (layer == nullptr || !state)
        return;
    state[gs::LayerProjectionMode] = ProjectionModeOf(*layer);
    FindOrCreateSurface(state, layer->Width, layer->Height);
    uint32_t surface = state[gs::CurrentRenderTarget];
    if (surface == 0u) {
        Game_SetError(kErrorRenderTarget, img::MessageNoRenderSurface, 0);
        return;
    }
    if (layer->RenderTarget == 0u && !LendRecord(state, *layer))
        return;
    Render_SetRenderTarget(surface);
    if (int32_t(state[gs::LayerProjectionMode]) == 0)
        Render_Clear(0, 0, 0, 0);
}

void Layer_ReleaseRenderTarget(GuestAddr recordAddr)
{
    auto* record = recordAddr != 0 ? vell::Memory().as<TextureRecord>(recordAddr) : nullptr;
    if (record == nullptr)
        return;
    uint32_t tag = record->ownerTag;
    if (tag == kTextureOwnedTag) {
        if (uint32_t(record->texture) != 0u)
            Gfx_ReleaseResource(record->texture);
        return;
    }
    // A record left by an exhausted pool (kNoPoolTag) touches no pool entry.
    if (tag < uint32_t(kTargetPoolSize))
        Game_State()[gs::TargetRecordInUse][tag] = 0;
}

void Layer_DropRenderTarget(GuestAddr record)
{
    if (record == 0)
        return;
    Layer_ReleaseRenderTarget(record);
    // A sampler slot that still names the record would read freed memory.
    vell::GuestBlock state = Game_State();
    for (uint32_t slot = 0; state && slot < gs::SlotRecords.size(); ++slot)
        if (uint32_t(state[gs::SlotRecords][slot]) == record)
            state[gs::SlotRecords][slot] = 0u;
    GameMem_Free(record);
}

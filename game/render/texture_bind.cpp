#include "game/render/texture_bind.h"

#include "game/core/game_state.h"
#include "game/render/texture_globals.h"
#include "game/render/texture_record.h"
#include "platform/gfx/gfx.h"

namespace {

using vell::GuestAddr;

constexpr int32_t kStaticNumbers = 30; // numbers 1..30
constexpr int32_t kLayerNumbers = 16;  // numbers 31..46
constexpr int32_t kNoLayerRecord = 17; // the first start-up image
constexpr int32_t kNoTargetRecord = 1; // a layer without render target
constexpr int32_t kNoTargetRecordAlt = 5;
constexpr uint32_t kFileRecordCount = 64;
constexpr uint32_t kLayerTargetRecord = 44; // Layer: its render target's TextureRecord

GuestAddr StaticRecord(int32_t index)
{
    return Game_State().address() + gs::StaticTextures.offset +
           uint32_t(index) * gs::kTextureRecordSize;
}

// Makes the record current for the slot: slot memory first, then the cache.
void MakeCurrent(GuestAddr record, uint32_t slot)
{
    Tex_SetSlotRecord(record, slot);
    uint32_t texture = 0;
    vell::Memory().read(record + offsetof(TextureRecord, texture), texture);
    Tex_SetFetchConstant(slot, texture);
}

void BindStatic(int32_t index, uint32_t slot)
{
    // Static records 0..39; an index beyond them would reach other fields.
    if (index < 0 || uint32_t(index) >= gs::kStaticTextureCount)
        return;
    MakeCurrent(StaticRecord(index), slot);
}

void BindFile(int32_t index, uint32_t slot)
{
    vell::GuestBlock state = Game_State();
    if (index == 0)
        state[gs::FileImage0Bound][slot] = 1u;
    const int32_t count = state[gs::FileTextureCount];
    const int32_t i = index < count ? index : count;
    // The 64 records end the table; a count or index outside them binds nothing.
    if (i < 0 || uint32_t(i) >= kFileRecordCount)
        return;
    MakeCurrent(state.address() + gs::FileTextures.offset + uint32_t(i) * gs::kTextureRecordSize,
                slot);
}

// The record a main-layer slot shows: its layer's render target, or a static
// fallback. 0 for a slot outside 0..15 (nothing is bound).
GuestAddr LayerRecord(int32_t layerSlot, int32_t noTargetRecord)
{
    if (layerSlot < 0 || layerSlot >= kLayerNumbers)
        return 0;
    uint32_t layer = Game_State()[gs::MainLayerSlots][uint32_t(layerSlot)];
    if (layer == 0)
        return StaticRecord(kNoLayerRecord);
    uint32_t record = 0;
    vell::Memory().read(layer + kLayerTargetRecord, record);
    return record ? record : StaticRecord(noTargetRecord);
}

void BindObject(int32_t layerSlot, uint32_t slot, int32_t noTargetRecord)
{
    if (GuestAddr record = LayerRecord(layerSlot, noTargetRecord))
        MakeCurrent(record, slot);
}

} // namespace

void Tex_SetSlotRecord(GuestAddr record, uint32_t slot)
{
    Game_State()[gs::SlotRecords][slot > 7 ? 0 : slot] = record;
}

void Tex_SetFetchConstant(uint32_t slot, uint32_t texture)
{
    // Only the slots with a dirty bit have a cache entry.
    if (slot >= render::kFetchSlots)
        return;
    auto& cached = render::Textures().bindCache[slot];
    if (cached != texture)
        Gfx_SetTexture(Game_State()[gs::GraphicsDevice], slot, texture, 0x80000000u >> slot);
    cached = texture;
}

void Tex_ReapplySlot(uint32_t slot)
{
    uint32_t record = Game_State()[gs::SlotRecords][slot > 7 ? 0 : slot];
    if (!record)
        return; // no record was ever made current for the slot
    uint32_t texture = 0;
    vell::Memory().read(record + offsetof(TextureRecord, texture), texture);
    Tex_SetFetchConstant(slot, texture);
}

void Tex_BindRecord(GuestAddr record, int32_t useSlot1)
{
    if (record)
        MakeCurrent(record, useSlot1 ? 1 : 0);
}

void Tex_BindStatic0(int32_t index)
{
    BindStatic(index, 0);
}

void Tex_BindStatic1(int32_t index)
{
    BindStatic(index, 1);
}

void Tex_BindStatic2(int32_t index)
{
    BindStatic(index < 0 ? 0 : index, 2);
}

void Tex_BindFile0(int32_t index)
{
    BindFile(index, 0);
}

void Tex_BindFile1(int32_t index)
{
    BindFile(index, 1);
}

void Tex_BindFile2(int32_t index)
{
    BindFile(index, 2);
}

void Tex_BindObject0(int32_t, int32_t layer)
{
    BindObject(layer, 0, kNoTargetRecord);
}

void Tex_BindObject1(int32_t, int32_t layer)
{
    BindObject(layer, 1, kNoTargetRecord);
}

void Tex_BindObject2(int32_t, int32_t layer)
{
    BindObject(layer, 2, kNoTargetRecord);
}

void Tex_BindObjectAlt0(int32_t layer)
{
    BindObject(layer, 0, kNoTargetRecordAlt);
}

namespace {

struct SamplerMembers {
    void (*bindStatic)(int32_t);
    void (*bindObject)(int32_t, int32_t);
    void (*bindFile)(int32_t);
};

void BindNumber(int32_t n, const SamplerMembers& members)
{
    if (n <= 0)
        return;
    if (n <= kStaticNumbers)
        members.bindStatic(n - 1);
    else if (n <= kStaticNumbers + kLayerNumbers)
        members.bindObject(0, n - (kStaticNumbers + 1));
    else
        members.bindFile(n - (kStaticNumbers + kLayerNumbers + 1));
}

} // namespace

void Tex_BindSlot0(int32_t n)
{
    BindNumber(n, {Tex_BindStatic0, Tex_BindObject0, Tex_BindFile0});
}

void Tex_BindSlot1(int32_t n)
{
    BindNumber(n, {Tex_BindStatic1, Tex_BindObject1, Tex_BindFile1});
}

void Tex_BindSlot2(int32_t n)
{
    BindNumber(n, {Tex_BindStatic2, Tex_BindObject2, Tex_BindFile2});
}

/*
 * Exercises the two pools behind a layer's render target: surfaces, which layers of equal size
 * share, and target records, each lent to one layer at a time with a texture of its own.
 * Layer_PrepareRenderTarget finds or makes a surface of the layer's size, binds it and lends the
 * layer a record if one is free. Tearing the set down returns the record, and a later layer can
 * get it again. The pools live in the game state, so the tests resize a layer, prepare it again
 * and read the counts, the next index and the in-use flags.
 */
#include <gtest/gtest.h>

#include "game/display/render_targets.h"
#include "game/render/texture_record.h"
#include "tests/game/display/display_fixture.h"

namespace display_test {
namespace {

struct RenderTargetsTest : testing::Test, DisplayFixture {
    // A layer set of one clock-less layer per size.
    void BuildLayers(const std::vector<std::pair<float, float>>& sizes)
    {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < sizes.size(); ++i) {
            bytes.push_back(0x05);
            bytes.push_back(0xFF);
        }
        bytes.push_back(0xFE);
        GuestAddr description = memory.heap().alloc(uint32_t(bytes.size()));
        memory.writeBytes(description, bytes);
        LayerSet_Build(description, MainSet());
        // The build gives layers the default size, so the wanted sizes are written afterwards and
        // must be in place before a target is prepared.
        for (size_t i = 0; i < sizes.size(); ++i) {
            LayerOf(int32_t(i))->Width = sizes[i].first;
            LayerOf(int32_t(i))->Height = sizes[i].second;
        }
    }
    // Valid only after Layer_PrepareRenderTarget has given the slot a record; before that the
    // address is null.
    const TextureRecord& RecordOf(int32_t slot) const
    {
        return *memory.as<TextureRecord>(LayerOf(slot)->RenderTarget);
    }
    uint32_t Surface(int32_t k) { return state[gs::TargetSurfaces][uint32_t(k)]; }
};

TEST_F(RenderTargetsTest, LayersOfOneSizeShareASurfaceAndGetRecordsOfTheirOwn)
{
    BuildLayers({{512, 512}, {512, 512}, {256, 128}});
    for (int32_t slot = 0; slot < 3; ++slot)
        Layer_PrepareRenderTarget(Set().Layers[slot]);
    // Three layers of two different sizes need two surfaces but three records.
    EXPECT_EQ(int32_t(state[gs::TargetSurfaceCount]), 2);
    EXPECT_EQ(int32_t(state[gs::TargetSurfaceNext]), 2);
    EXPECT_NE(Surface(0), 0u);
    EXPECT_NE(Surface(1), Surface(0));
    // The binding follows the last layer prepared, the 256 x 128 one.
    EXPECT_EQ(uint32_t(state[gs::CurrentRenderTarget]), Surface(1));
    for (int32_t slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        // The owner tag is the index of the lent pool entry, which is how a release finds the
        // in-use flag to clear.
        EXPECT_EQ(uint32_t(RecordOf(slot).ownerTag), uint32_t(slot));
        EXPECT_NE(uint32_t(RecordOf(slot).texture), 0u);
        EXPECT_EQ(int32_t(state[gs::TargetRecordInUse][uint32_t(slot)]), 1);
    }
    EXPECT_EQ(float(state[gs::TargetRecordWidth][2]), 256.0f);
    EXPECT_EQ(float(state[gs::TargetRecordHeight][2]), 128.0f);
    // Projection mode 0 clears each target when it is bound.
    EXPECT_EQ(backend->clears.size(), 3u);
    TearDownSet();
}

TEST_F(RenderTargetsTest, ARebuiltLayerOfTheSameSizeGetsItsRecordBack)
{
    BuildLayers({{512, 512}});
    Layer_PrepareRenderTarget(Set().Layers[0]);
    uint32_t texture = RecordOf(0).texture;
    TearDownSet();
    EXPECT_EQ(int32_t(state[gs::TargetRecordInUse][0]), 0);
    BuildLayers({{512, 512}});
    Layer_PrepareRenderTarget(Set().Layers[0]);
    EXPECT_EQ(uint32_t(RecordOf(0).ownerTag), 0u);
    // The pool keeps the texture while the record is free, so a rebuild at the same size creates
    // no new one.
    EXPECT_EQ(uint32_t(RecordOf(0).texture), texture);
    // A free record of another size has its texture replaced when it is lent.
    TearDownSet();
    BuildLayers({{64, 64}});
    Layer_PrepareRenderTarget(Set().Layers[0]);
    EXPECT_EQ(uint32_t(RecordOf(0).ownerTag), 0u);
    EXPECT_NE(uint32_t(RecordOf(0).texture), texture);
    EXPECT_EQ(float(state[gs::TargetRecordWidth][0]), 64.0f);
    TearDownSet();
}

TEST_F(RenderTargetsTest, ANewSizeWithSeventeenSurfacesEvictsTheOneAtNext)
{
    BuildLayers({{512, 512}});
    // Widths 16 to 32 at one height make 17 distinct sizes and fill the pool exactly.
    for (int32_t k = 0; k < kTargetPoolSize; ++k) {
        LayerOf(0)->Width = float(16 + k);
        Layer_PrepareRenderTarget(Set().Layers[0]);
    }
    EXPECT_EQ(int32_t(state[gs::TargetSurfaceCount]), 17);
    // The index wraps after the last entry, 16, and now points at the oldest surface.
    EXPECT_EQ(int32_t(state[gs::TargetSurfaceNext]), 0);
    uint32_t evicted = Surface(0);
    LayerOf(0)->Width = 1000.0f;
    Layer_PrepareRenderTarget(Set().Layers[0]);
    EXPECT_EQ(int32_t(state[gs::TargetSurfaceCount]), 17);
    EXPECT_EQ(int32_t(state[gs::TargetSurfaceNext]), 1);
    EXPECT_NE(Surface(0), evicted);
    EXPECT_EQ(float(state[gs::TargetSurfaceWidth][0]), 1000.0f);
    // After the wrap only entries 0..Next are compared: a size held at a higher
    // index gets a new surface.
    LayerOf(0)->Width = float(16 + 5);
    Layer_PrepareRenderTarget(Set().Layers[0]);
    EXPECT_EQ(int32_t(state[gs::TargetSurfaceNext]), 2);
    EXPECT_EQ(float(state[gs::TargetSurfaceWidth][1]), float(16 + 5));
    TearDownSet();
}

TEST_F(RenderTargetsTest, ProjectionModeOneKeepsTheSurfacesContents)
{
    BuildLayers({{512, 512}});
    // Integer parameter 8 of the type 5 element supplies the layer's projection mode.
    ElementOf(0, 0)->IntValue[8] = 1;
    backend->ClearRecords();
    Layer_PrepareRenderTarget(Set().Layers[0]);
    EXPECT_EQ(int32_t(state[gs::LayerProjectionMode]), 1);
    EXPECT_TRUE(backend->clears.empty());
    TearDownSet();
}

TEST_F(RenderTargetsTest, AllRecordsLentGivesError2AndARecordThatTouchesNoPoolEntry)
{
    BuildLayers({{512, 512}});
    // Marks every record as lent without any layer owning it, so the search finds none free.
    for (int32_t i = 0; i < kTargetPoolSize; ++i)
        state[gs::TargetRecordInUse][uint32_t(i)] = 1;
    Layer_PrepareRenderTarget(Set().Layers[0]);
    EXPECT_EQ(Error(), 2);
    EXPECT_EQ(memory.readString(state.addressOf(gs::ErrorText)), "No free target record");
    ASSERT_NE(uint32_t(LayerOf(0)->RenderTarget), 0u);
    // The layer still gets a record, so its address is not null, but there is no texture behind
    // it.
    EXPECT_EQ(uint32_t(RecordOf(0).texture), 0u);
    TearDownSet();
    // The fallback record belongs to no pool entry, so giving it back must leave every flag at 1.
    for (int32_t i = 0; i < kTargetPoolSize; ++i)
        EXPECT_EQ(int32_t(state[gs::TargetRecordInUse][uint32_t(i)]), 1) << i;
}

TEST_F(RenderTargetsTest, ReleasingAnOwningRecordReleasesItsTexture)
{
    GuestAddr record = memory.heap().alloc(28);
    Tex_CreateRecord(record, 0, 16, 16, kTextureKindArgb, 1, 1, 0);
    // The word at offset 24 tells an owning record from a pool index; only with this tag does the
    // release destroy the texture.
    ASSERT_EQ(memory.read<uint32_t>(record + 24), kTextureOwnedTag);
    uint32_t texture = memory.read<uint32_t>(record);
    ASSERT_NE(texture, 0u);
    // Counts textures by their destroyed mark, since the back end keeps their entries after
    // destruction.
    auto destroyed = [&] {
        size_t n = 0;
        for (const auto& [id, t] : backend->textures)
            n += t.destroyed ? 1 : 0;
        return n;
    };
    size_t before = destroyed();
    Layer_ReleaseRenderTarget(record);
    // The back end's texture is destroyed; the record keeps its word.
    EXPECT_EQ(destroyed(), before + 1);
    EXPECT_EQ(memory.read<uint32_t>(record), texture);
    Layer_ReleaseRenderTarget(0); // null: nothing
    EXPECT_EQ(Error(), 0);
}

} // namespace
} // namespace display_test

/*
 * Takes a game through start-up and shutdown on a recording graphics device and checks what each
 * leaves behind. The fixture makes the device, its render target, two images and the game state
 * block, and Initialize passes them on with fixed parameters. One test checks the stored
 * parameters, one breaks a shader source before start-up to follow the failure path, and one shuts
 * down a game that started well. The block stays readable after shutdown, which is how the
 * released handles are checked.
 */
#include <gtest/gtest.h>

#include "game/core/error.h"
#include "game/core/game_state.h"
#include "game/core/hresult.h"
#include "game/core/image_layout_main.h"
#include "game/display/layer_records.h"
#include "game/display/scene_records.h"
#include "game/flow/game_init.h"
#include "game/render/image_layout_render.h"
#include "game/render/texture_record.h"
#include "platform/gfx/gfx.h"
#include "runtime/gpu/backend.h"
#include "runtime/gpu/recording/recording_backend.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace vell;

// A created (not yet initialised) GameState on a recording device, with two
// start-up images, as the main function hands it to Game_Initialize.
struct InitFixture : test::GameFixture {
    InitFixture()
    {
        // The recording backend is installed before the device is created, so that the device's
        // work goes to it from the start.
        gpu::InstallBackend(backend);
        GuestAddr params = memory.heap().alloc(sizeof(gfx::GfxPresentParams), 16);
        auto* p = memory.as<gfx::GfxPresentParams>(params);
        *p = {};
        p->backBufferWidth = 1280;
        p->backBufferHeight = 720;
        p->backBufferFormat = gfx::kFormatArgb8;
        p->backBufferCount = 1;
        p->enableAutoDepthStencil = 1;
        p->autoDepthStencilFormat = gfx::kFormatDepth24Stencil8;
        // Gfx_CreateDevice hands the device back through this four-byte slot, and GameState_Create
        // below does the same with the block's address.
        GuestAddr out = memory.heap().alloc(4, 16);
        Gfx_CreateDevice(0, 1, 0, 1, params, out);
        device = memory.read<uint32_t>(out);
        surface = Gfx_GetRenderTarget(device, 0);
        // Eight bytes hold the two 32-bit texture addresses; the count 2 passed to
        // GameState_Create has to match.
        images = memory.heap().alloc(8);
        memory.write<uint32_t>(images,
                               Gfx_CreateTexture(device, 16, 16, 1, 0, gfx::kFormatArgb8, 0));
        memory.write<uint32_t>(images + 4,
                               Gfx_CreateTexture(device, 16, 16, 1, 0, gfx::kFormatArgb8, 0));
        GuestAddr stateOut = memory.heap().alloc(4);
        GameState_Create(stateOut, 0, 0, 2, images, 0);
        block = memory.read<uint32_t>(stateOut);
    }
    // The installed backend is global, so it is taken out here to keep it from reaching the next
    // test.
    ~InitFixture() { gpu::InstallBackend(nullptr); }

    int32_t Initialize(int32_t initWord = 1)
    {
        // The first test reads 7, 1.75 and 2.0 back as StartupWord12, InitFloatA and InitFloatB;
        // change them there too.
        return Game_Initialize(block, device, 1280, 720, surface, 1, initWord, 0, 7, 1.75f, 2.0f);
    }
    GuestBlock State() const { return GameState_At(block); }
    uint32_t TextureOfRecord(uint32_t i) const
    {
        // The records lie 28 bytes apart, with the texture address read from the first word.
        // Record 17, for example, starts 17 x 28 = 476 bytes into the table.
        return memory.read<uint32_t>(block + gs::StaticTextures.offset + 28 * i);
    }

    // Member initialisers run before the constructor's body, so the backend already exists when
    // the body installs it.
    std::shared_ptr<gpu::RecordingBackend> backend = std::make_shared<gpu::RecordingBackend>(true);
    GuestAddr device = 0;
    uint32_t surface = 0;
    GuestAddr images = 0;
    GuestAddr block = 0;
};

TEST(GameInitialize, PublishesTheBlockAndKeepsTheFrameParameters)
{
    const struct {
        int32_t initWord;
        int32_t stored;
    } cases[] = {{1, 1}, {300, 300}, {0, 0x8000}, {-4, 0x8000}};
    for (const auto& c : cases) {
        InitFixture f;
        ASSERT_EQ(f.Initialize(c.initWord), S_OK);
        EXPECT_EQ(f.memory.read<uint32_t>(img::g_GameState), f.block);
        GuestBlock state = f.State();
        EXPECT_EQ(state[gs::InitWord], c.stored);
        EXPECT_EQ(state[gs::GraphicsDevice], f.device);
        EXPECT_EQ(state[gs::DeviceSurface], f.surface);
        EXPECT_FLOAT_EQ(state[gs::InitFloatA], 1.75f);
        EXPECT_FLOAT_EQ(state[gs::InitFloatB], 2.0f);
        EXPECT_EQ(state[gs::StartupWord12], 7);
        // This word shows whether start-up got as far as the numbered names: 666 here, but 0 in
        // the failure test below.
        EXPECT_EQ(state[gs::NumberedNamesWord], 666);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(state[gs::InitFlags][i], 1);
        EXPECT_EQ(state[gs::ErrorCode], 0);
        EXPECT_EQ(f.TextAt(state.addressOf(gs::ErrorText)), f.TextAt(img::InitStatusText()))
            << "the status text stays in the open slot";
        EXPECT_EQ(state[gs::GameMode], -1) << "the defaults were written";
    }
}

TEST(GameInitialize, AnErrorOfTheStartUpBuildersFailsAndSkipsTheRampsAndNames)
{
    InitFixture f;
    // A pixel shader that does not assemble records error 8 on the way.
    f.memory.writeBytes(img::PixelShaderSources[0], {reinterpret_cast<const uint8_t*>("zz"), 3});
    EXPECT_EQ(f.Initialize(), E_FAIL);
    GuestBlock state = f.State();
    EXPECT_EQ(state[gs::ErrorCode], kErrorPixelShader);
    EXPECT_EQ(state[gs::NumberedNamesWord], 0);
    EXPECT_EQ(state[gs::ColourRamps][25], 0xFF00E000u) << "the default colours stay";
}

TEST(GameShutdown, ReleasesWhatTheGameMadeAndLeavesTheStartUpImages)
{
    InitFixture f;
    ASSERT_EQ(f.Initialize(), S_OK);
    GuestBlock state = f.State();
    // Records 17 and 20 hold the two start-up images. Their addresses are kept to show that
    // shutdown leaves both records as they were.
    const uint32_t imageA = f.TextureOfRecord(17);
    const uint32_t imageB = f.TextureOfRecord(20);
    ASSERT_NE(imageA, 0u);
    ASSERT_NE(state[gs::BatchLayout], 0u);
    // Set by hand, so that the 0 read after shutdown proves a write.
    state[gs::StatesApplied] = 1;
    // The main set's layers go with the game, the current one summarised first.
    const auto* set = f.memory.as<LayerSet>(state.addressOf(gs::LayerSets));
    ASSERT_NE(set, nullptr);
    // Makes the first layer the current one, and so the one whose element count is summarised at
    // shutdown.
    state[gs::CurrentLayerIndex] = 0;
    const auto* first = f.memory.as<Layer>(set->Layers[0]);
    ASSERT_NE(first, nullptr) << "the start-up set has a first layer";
    // The count is copied out now because shutdown frees the layer it is read from.
    const int32_t elements = first->ElementCount;
    ASSERT_GT(elements, 0);
    // A summary record of the test's own, which outlives the pools.
    state[gs::LayerSummaryRecord] = f.memory.heap().alloc(sizeof(scenes::LayerSummary));
    auto* summary = f.memory.as<scenes::LayerSummary>(state[gs::LayerSummaryRecord]);
    ASSERT_NE(summary, nullptr);
    // No real count is -1, so a summary that was never written cannot pass the check below.
    summary->elementCount = -1;
    Game_Shutdown(f.block);
    EXPECT_EQ(int32_t(summary->elementCount), elements);
    // The set itself lies inside the state block, so its slots can still be read after the layers
    // are gone.
    for (uint32_t slot = 0; slot < kLayerSlotCount; ++slot)
        EXPECT_EQ(uint32_t(set->Layers[slot]), 0u) << "slot " << slot;
    EXPECT_EQ(state[gs::ErrorCode], 0) << "every layer and element freed once";
    EXPECT_EQ(state[gs::StatesApplied], 0);
    EXPECT_EQ(f.TextureOfRecord(17), imageA);
    EXPECT_EQ(f.TextureOfRecord(20), imageB);
    for (uint32_t i = 0; i < 40; ++i) {
        if (i != 17 && i != 20) {
            EXPECT_EQ(f.TextureOfRecord(i), 0u) << "record " << i;
        }
    }
    EXPECT_EQ(state[gs::BatchLayout], 0u);
    EXPECT_EQ(state[gs::PointLayout], 0u);
    EXPECT_EQ(state[gs::BatchStaging], 0u);
    EXPECT_EQ(state[gs::DefaultVertexShader], 0u);
    // The two images are still live textures of the device.
    EXPECT_EQ(Gfx_ReleaseResource(imageA), 0u);
    EXPECT_EQ(Gfx_ReleaseResource(imageB), 0u);
}

} // namespace

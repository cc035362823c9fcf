/*
 * Turns a created GameState into a game that can draw frames, and takes it down again.
 * Game_Initialize publishes the block's address, stores the start-up words, then makes batch
 * resources, textures, shaders and tables, and registers the element types before it builds the
 * main layer set. Game_Shutdown first unbinds the device, then releases resources group by group
 * and destroys the memory pools last, because layers and target records still return blocks to
 * them. The release helpers share one rule: a zero word is skipped and a released word becomes
 * zero, so a half-finished start-up can be taken down the same way.
 */
#include "game/flow/game_init.h"

#include "game/core/error.h"
#include "game/core/front_end_context.h"
#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_main.h"
#include "game/core/texture_records.h"
#include "game/display/layer_records.h"
#include "game/display/layer_set.h"
#include "game/display/render_targets.h"
#include "game/display/scene.h"
#include "game/display/template_names.h"
#include "game/flow/element_registry.h"
#include "game/render/batch.h"
#include "game/render/batch_records.h"
#include "game/render/render_access.h"
#include "game/render/render_state.h"
#include "game/render/shaders.h"
#include "game/render/startup_textures.h"
#include "game/services/colour_ramps.h"
#include "game/services/player_view.h"
#include "game/services/shape_tables.h"
#include "game/services/wave_tables.h"
#include "game/text/file_textures.h"
#include "game/text/font.h"
#include "game/text/numbered_names.h"
#include "game/text/sections.h"
#include "game/text/text_records.h"
#include "platform/crt/crt.h"
#include "platform/gfx/gfx.h"
#include "platform/sys/sys_memory.h"

namespace {

using vell::be;
using vell::GuestAddr;

// InitWord when the title gives none.
constexpr int32_t kDefaultInitWord = 0x8000;
// Words the numbered names read while they are built.
constexpr int32_t kNumberedNamesWord = 666;
constexpr uint32_t kRenderTargetRecords = 17;
// The front end's textures are reached by byte offset: 24 words from byte 836 of FrontEndContext,
// ending before byte 932. A change to that struct's layout has to be matched here.
constexpr uint32_t kFrontEndTextureCount = 24;
constexpr uint32_t kFrontEndTexturesOffset = 836;

// Gives a reference into the block itself, so that the release helpers can clear the field in
// place. The offset is not checked and must be that of a 4-byte field.
be<uint32_t>& StateWord(vell::GuestBlock& state, uint32_t offset)
{
    return *reinterpret_cast<be<uint32_t>*>(state.host() + offset);
}

void HeapFreeWord(be<uint32_t>& word)
{
    if (word == 0u)
        return;
    Sys_HeapFree(Sys_GetProcessHeap(), 0, word);
    word = 0;
}

// For blocks that came from the C runtime; those from the process heap go through HeapFreeWord. A
// block has to go back to the allocator that made it.
void CrtFreeWord(be<uint32_t>& word)
{
    if (word == 0u)
        return;
    crt::free(word);
    word = 0;
}

// Comes before the releases, so that the device no longer points at shaders, buffers, textures or
// targets when they go.
void UnbindDevice(GuestAddr device)
{
    Gfx_SetPixelShader(device, 0);
    Gfx_SetVertexShader(device, 0);
    Gfx_BindVertexBuffer(device, 0, 0, 0, 0);
    Gfx_SetVertexLayout(device, 0);
    for (uint32_t s = 0; s < 3; ++s)
        Gfx_SetTexture(device, s, 0, vell::gfx::SamplerBit(s));
    Gfx_SetRenderTarget(device, 0, 0);
}

void ReleaseRenderTargets(vell::GuestBlock& state)
{
    // Each record is 28 bytes and begins with its graphics word, so record 3 lies 84 bytes in. The
    // counter drops only for records that really held an object.
    for (uint32_t i = 0; i < kRenderTargetRecords; ++i)
        if (ReleaseGraphicsWord(StateWord(state, gs::RenderTargetRecords.offset + 28 * i)))
            state[gs::RenderTargetReleaseCounter] = state[gs::RenderTargetReleaseCounter] - 1;
    for (uint32_t i = 0; i < gs::RenderTargetSurfaces.size(); ++i)
        ReleaseGraphicsWord(StateWord(state, gs::RenderTargetSurfaces.offset + 4 * i));
    // The two start-up images are passed over because the main function releases them through its
    // own words; releasing them here as well would drop them twice.
    for (uint32_t i = 0; i < gs::kStaticTextureCount; ++i)
        if (i != kStartupImageRecordA && i != kStartupImageRecordB)
            ReleaseGraphicsWord(
                StateWord(state, gs::StaticTextures.offset + gs::kTextureRecordSize * i));
    ReleaseGraphicsWord(StateWord(state, gs::BatchLayout.offset));
    ReleaseGraphicsWord(StateWord(state, gs::PointLayout.offset));
    ReleaseGraphicsWord(StateWord(state, gs::OwnTarget.offset));
}

// The display engine's render-target records still held: the current layer's
// and the transition image.
void ReleaseLayerTargets(vell::GuestBlock& state)
{
    if (Layer* layer = vell::Memory().as<Layer>(state[gs::CurrentLayer])) {
        const GuestAddr record = layer->RenderTarget;
        if (record != 0) {
            // The graphics side goes first, while the record can still be read, then the record's
            // memory. Clearing the field keeps the layer, which is destroyed later, from pointing
            // at a freed record.
            Layer_ReleaseRenderTarget(record);
            GameMem_Free(record);
            layer->RenderTarget = 0;
        }
    }
    const GuestAddr image = state[gs::TransitionImage];
    if (image != 0) {
        Layer_ReleaseRenderTarget(image);
        GameMem_Free(image);
        state[gs::TransitionImage] = 0;
        state[gs::TransitionCountdown] = -1;
    }
}

void ClearBatcherWords(vell::GuestBlock& state)
{
    state[gs::BeginCount] = 0;
    state[gs::PositionCount] = 0;
    state[gs::ColourCount] = 0;
    state[gs::RenderSetupWord] = 0;
    state[gs::BatchOpen] = 0;
    state[gs::TexCoordSet] = 0;
    state[gs::PerFrameWord] = 0;
}

// The main set's current layer is summarised, then every layer of the main
// set goes with the game: its elements' free routines run and its blocks
// return to the pools before the pools themselves are torn down.
void DestroyMainLayers(vell::GuestBlock& state)
{
    LayerSet* set = vell::Memory().as<LayerSet>(state.addressOf(gs::LayerSets));
    if (!set)
        return;
    // The cast lets one comparison cover both ends: an index of -1 becomes 0xFFFFFFFF and fails
    // the test just like one past the last slot.
    const uint32_t current = uint32_t(int32_t(state[gs::CurrentLayerIndex]));
    if (current < kLayerSlotCount && set->Layers[current] != 0u)
        Layer_BuildElementSummary(set->Layers[current]);
    for (be<uint32_t>& layer : set->Layers) {
        if (layer == 0u)
            continue;
        Layer_Destroy(layer);
        layer = 0u;
    }
}

void ReleaseShadersAndBuffers(vell::GuestBlock& state)
{
    auto* batchRing = reinterpret_cast<render::BatchRing*>(state.host() + gs::BatchRingOffset);
    auto* pointRing = reinterpret_cast<render::BatchRing*>(state.host() + gs::PointRingOffset);
    for (uint32_t k = 0; k < 3; ++k) {
        ReleaseGraphicsWord(batchRing->buffers[k]);
        ReleaseGraphicsWord(pointRing->buffers[k]);
    }
    render::RenderGlobals& globals = render::Globals();
    for (be<uint32_t>& shader : globals.pixelShaders)
        ReleaseGraphicsWord(shader);
    ReleaseGraphicsWord(globals.pointPixelShader);
    for (be<uint32_t>& shader : globals.vertexShaders)
        ReleaseGraphicsWord(shader);
    ReleaseGraphicsWord(StateWord(state, gs::DefaultVertexShader.offset));
    ReleaseGraphicsWord(StateWord(state, gs::DefaultPixelShader.offset));
}

// Three kinds of ownership meet here: graphics objects, process-heap blocks and C runtime blocks.
// Each word has to go to the helper for its kind.
void ReleaseTextAndRetained(vell::GuestBlock& state)
{
    render::TextStateBatch& batch = render::TextBatch();
    ReleaseGraphicsWord(batch.words[0]);
    ReleaseGraphicsWord(batch.words[1]);
    for (be<uint32_t>& buffer : batch.heapBuffers)
        HeapFreeWord(buffer);

    for (uint32_t s = 0; s < gs::RetainedBuffers.size(); ++s) {
        ReleaseGraphicsWord(StateWord(state, gs::RetainedBuffers.offset + 4 * s));
        // The count goes with its buffer, so that no slot claims contents it no longer has.
        state[gs::RetainedCounts][s] = 0;
    }

    if (FrontEndContext* context = FrontEnd_Context()) {
        auto* textures = reinterpret_cast<be<uint32_t>*>(reinterpret_cast<uint8_t*>(context) +
                                                         kFrontEndTexturesOffset);
        for (uint32_t k = 0; k < kFrontEndTextureCount; ++k)
            ReleaseGraphicsWord(textures[k]);
    }

    text::TextStateText& fields = text::TextFields();
    for (text::Font& font : fields.fonts) {
        ReleaseGraphicsWord(font.texture);
        HeapFreeWord(font.fileData);
    }
    for (be<uint32_t>& list : fields.recordLists)
        HeapFreeWord(list);
    CrtFreeWord(fields.stringTableText);
    CrtFreeWord(fields.lineListText);
    CrtFreeWord(text::Globals().lineIndex);

    HeapFreeWord(StateWord(state, gs::BatchStaging.offset));
    HeapFreeWord(StateWord(state, gs::PointStaging.offset));
}

} // namespace

int32_t Game_Initialize(GuestAddr block, GuestAddr device, int32_t width, int32_t height,
                        uint32_t deviceSurface, int32_t direct, int32_t initWord,
                        int32_t frameFlags, int32_t word12, float f1, float f2)
{
    // The address is published first, because Game_State is asked for the block a few lines down
    // and the helpers called from here on are not handed it.
    vell::Memory().write<uint32_t>(img::g_GameState, block);
    GameState_ResetDefaults(block);
    Player_ResetView();
    vell::GuestBlock state = Game_State();
    if (!state)
        return E_FAIL;

    // Zero and negative words count as not given: 0 and -5 both become 0x8000, while 7 stays 7.
    state[gs::InitWord] = initWord >= 1 ? initWord : kDefaultInitWord;
    state[gs::FrameFlags] = frameFlags;
    state[gs::InitFloatB] = f2;
    state[gs::GraphicsDevice] = device;
    state[gs::DeviceSurface] = deviceSurface;
    state[gs::InitFloatA] = f1;

    // The status text stays in the slot while the slot stays open.
    state[gs::ErrorCode] = 0;
    Game_SetError(0, img::InitStatusText(), 0);
    state[gs::StartupWord12] = word12;

    // Checked on its own so that the builders below do not start without batch resources.
    if (Render_CreateBatchResources(0) < 0) {
        Game_SetError(kErrorStartup, img::BatchFailureText(), 0);
        return E_FAIL;
    }
    Render_SetTextLoads({&text::LoadFonts, &text::LoadTextSections});
    Render_Initialize(width, height, f1, direct);
    state[gs::CurrentRenderTarget] = 0;
    WaveTables_Build();
    Tex_BuildStartupTextures();
    Shader_BuildPixelShaders();
    Shader_BuildVertexShaders();
    for (uint32_t i = 0; i < gs::InitFlags.size(); ++i)
        state[gs::InitFlags][i] = 1;
    StartupTables_Build();
    Game_RegisterElementTypes();
    LayerSet_Build(img::MainLayerSetDescription, state.addressOf(gs::LayerSets));
    // The results of the builders above are not looked at one by one. ErrorCode was cleared near
    // the top, so a value here was recorded since then. Nothing is released on this path; the
    // caller does that through Game_Shutdown.
    if (state[gs::ErrorCode] != 0)
        return E_FAIL;

    ColourRamp_BuildStartupRamps();
    // Must be in place before Text_BuildNumberedNames runs.
    state[gs::NumberedNamesWord] = kNumberedNamesWord;
    Text_BuildNumberedNames();
    Text_ResolveInitNames();
    Element_ResolveBuiltinTemplateNames();
    return S_OK;
}

// Takes the block from its argument and does nothing without one. The order of the steps is part
// of the contract: unbind, release targets, destroy layers, release shaders, buffers and text,
// then drop the pools.
void Game_Shutdown(GuestAddr block)
{
    vell::GuestBlock state = GameState_At(block);
    if (!state)
        return;
    // Makes a later frame set the render states again even when the flags ask for them only once.
    state[gs::StatesApplied] = 0;
    ReleaseFileTextures();

    const GuestAddr device = state[gs::GraphicsDevice];
    if (device != 0)
        UnbindDevice(device);
    ReleaseRenderTargets(state);
    // Reads the current layer, so it has to run before DestroyMainLayers takes that layer away.
    ReleaseLayerTargets(state);
    ClearBatcherWords(state);
    DestroyMainLayers(state);
    ReleaseShadersAndBuffers(state);
    ReleaseTextAndRetained(state);
    // Last, since the steps above still free blocks into the pools.
    GameMem_DestroyPools();
}

// Because the word is cleared, a second call on it returns false and releases nothing.
// ReleaseRenderTargets uses the result to keep its counter right.
bool ReleaseGraphicsWord(vell::be<uint32_t>& word)
{
    if (word == 0u)
        return false;
    Gfx_ReleaseResource(word);
    word = 0;
    return true;
}

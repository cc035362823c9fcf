#include "game/core/game_state.h"
#include "game/core/game_phase.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "game/core/front_end_context.h"
#include "game/core/image_layout_core.h"
#include "game/render/texture_record.h"
#include "game/services/game_mem.h"
#include "game/services/player_view.h"
#include "platform/sys/sys_memory.h"
#include "platform/sys/sys_time.h"
#include "runtime/memory/commit_epoch.h"

namespace {

// Static texture records 17 and 20 hold the two start-up images (texture
// numbers 18 and 21).
constexpr uint32_t kStartupImageRecordA = 17;
constexpr uint32_t kStartupImageRecordB = 20;

// ColourRamps entries 0..31 after a reset (0xRRGGBBAA).
constexpr uint32_t kDefaultColours[32] = {
    0xFF0000FF, 0x00FF007F, 0x0000FF3F, 0xFF00FF1F, 0,          0,          0,          0,
    0x000000FF, 0x0000FFFF, 0xFF0000FF, 0xFF00FFFF, 0x00FF00FF, 0x00FFFFFF, 0xFFFF00FF, 0xFFFFFFFF,
    0x000000FF, 0x00007FFF, 0x7F0000FF, 0x7F007FFF, 0x007F00FF, 0x007F7FFF, 0x7F7F00FF, 0x7F7F7FFF,
    0xFF00FFFF, 0xFF00E000, 0xFF00C000, 0xFF00A000, 0xFF008000, 0xFF006000, 0xFF004000, 0xFF002000,
};

// The free bitmaps of the six pools with every block free.
constexpr uint32_t kPoolFreeBitmaps[6] = {0x3FFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x3FF, 0xFFF, 0xF};

// The reset clears this many of the 64 image-file texture handles.
constexpr uint32_t kClearedFileTextureHandles = 33;

// The presence sends are throttled to one per 20,000 ms; stamps this far in the
// past let the first ones go out at once.
constexpr uint32_t kPresenceStampAge = 22000;

void FillWords(vell::GuestBlock& state, uint32_t offset, uint32_t count, uint32_t value)
{
    auto* words = reinterpret_cast<vell::be<uint32_t>*>(state.host() + offset);
    for (uint32_t i = 0; i < count; ++i)
        words[i] = value;
}

void FillFloats(vell::GuestBlock& state, uint32_t offset, uint32_t count, float value)
{
    FillWords(state, offset, count, std::bit_cast<uint32_t>(value));
}

// Builds ScrambledText from the stored text and its byte table; the output ends
// where the stored text ends and always fits the field with its terminator.
void BuildScrambledText(vell::GuestBlock& state)
{
    auto out = state[gs::ScrambledText];
    std::string text = img::ScrambledTextData();
    size_t n = std::min(text.size(), out.size() - 1);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(text[i]) ^ img::ScrambledTextKey[uint32_t(i)];
    out[n] = 0;
}

void ResetColourRamps(vell::GuestBlock& state)
{
    auto ramps = state[gs::ColourRamps];
    std::memset(ramps.data(), 0, gs::ColourRamps.bytes());
    for (uint32_t i = 0; i < 32; ++i)
        ramps[i] = kDefaultColours[i];
}

void ResetInputChannels(vell::GuestBlock& state)
{
    // Codes 1..36, the channel values next to them, then every history row from
    // +0x31160 through CurrentLayer and ModeStarted.
    std::memset(state.host() + 0x30E60, 0, 144 * 4);
    FillFloats(state, gs::ChannelValues.offset, gs::ChannelValues.size(), img::RestValue());
    std::memset(state.host() + 0x31160, 0, 73730 * 4);
}

void ResetDisplayFields(vell::GuestBlock& state)
{
    const float k0 = img::RestValue();
    const float k1 = img::UnitValue();
    auto camera = state[gs::ElementCameraValues];
    camera[0] = k0;
    camera[1] = k0;
    camera[2] = k1;
    state[gs::ClockPeriod] = 6000;
    state[gs::SceneRestoreWord] = 8;

    // LastElementValues and its neighbours: the pad-to-player map 0, 1, 2, one
    // float at rest, every other word 0.
    std::memset(state.host() + gs::LastElementValues.offset, 0,
                0x143B00 - gs::LastElementValues.offset);
    auto padMap = state[gs::PadPlayerMap];
    padMap[0] = 0;
    padMap[1] = 1;
    padMap[2] = 2;
    state[gs::LastElementFloatAF4] = k0;

    for (uint32_t k = 0; k < gs::kClockRecordCount; ++k) {
        uint32_t record = gs::kClockRecordBase + k * gs::kClockRecordSize;
        FillWords(state, record + 0x00, 1, img::ClockRecordWords[k]);
        FillWords(state, record + 0x04, 1, 1);
        FillWords(state, record + 0x14, 1, 0);
        FillWords(state, record + 0x24, 1, 0);
        FillWords(state, record + 0x34, 1, 0);
    }
    auto flags = state[gs::ElementFlagWords];
    flags[0] = 0;
    flags[1] = 0;
    flags[2] = 1;

    state[gs::RenderTargetBookWord] = 12;
    FillFloats(state, gs::RenderTargetValuesA.offset, gs::RenderTargetValuesA.size(),
               img::NoChangeValue());
    FillFloats(state, gs::RenderTargetValuesB.offset, gs::RenderTargetValuesB.size(),
               img::NoChangeValue());
    state[gs::RenderTargetBookFlag] = 1;
    state[gs::RenderTargetBookFloat] = k0;
}

void ResetServiceFields(vell::GuestBlock& state)
{
    const float k0 = img::RestValue();
    const float k1 = img::UnitValue();
    state[gs::SharedChannelFlag] = 0;
    auto values = state[gs::PlayerValues];
    values[0] = k1;
    for (uint32_t i = 1; i < 4; ++i)
        values[i] = img::PlayerValueDefault();
    auto words = state[gs::PlayerWords];
    for (uint32_t i = 0; i < 3; ++i)
        words[i] = 0;
    for (uint32_t i = 3; i < 10; ++i)
        words[i] = std::bit_cast<uint32_t>(k0);
    words[10] = std::bit_cast<uint32_t>(img::PlayerWordDefault());
    state[gs::BandTrackingEnable] = 1;
    auto counters = state[gs::BandTrackingCounters];
    for (uint32_t i = 0; i < 4; ++i)
        counters[i] = 0;
    FillFloats(state, gs::BandTrackingRanges.offset, gs::BandTrackingRanges.size(), k1);
    state[gs::PadSmoothingReset] = 1;

    auto bitmaps = state[gs::PoolFreeBitmaps];
    for (uint32_t p = 0; p < 6; ++p)
        bitmaps[p] = kPoolFreeBitmaps[p];
    state[gs::PoolCreateFlag] = 1;
    std::memset(state.host() + gs::PoolStatistics.offset, 0, gs::PoolStatistics.bytes());
}

void ResetCoreFields(vell::GuestBlock& state)
{
    const float k0 = img::RestValue();
    const float k1 = img::UnitValue();
    state[gs::FrameSeconds] = k0;
    Game_SetPhase(state, PhaseTitleMenu);
    auto ready = state[gs::ShapeSlotReady];
    for (uint32_t i = 0; i < ready.size(); ++i)
        ready[i] = -1;
    state[gs::PlayerElementValue] = k0;
    state[gs::InitFloatB] = k1;

    for (uint32_t i = 0; i < gs::StartupConstantBytes.size(); ++i)
        state[gs::StartupConstantBytes][i] = img::StartupConstantBytes[i];
    auto constantWords = state[gs::StartupConstantWords];
    for (uint32_t i = 0; i < 3; ++i)
        constantWords[i] = img::StartupConstantWords[i];
    state[gs::StartupConstantByte] = img::StartupConstantByte();

    // Retained model slots start without a texture and with drawing mode 0.
    auto modelTexture = state[gs::ModelTexture];
    auto modelMode = state[gs::ModelMode];
    for (uint32_t i = 0; i < modelTexture.size(); ++i) {
        modelTexture[i] = -1;
        modelMode[i] = 0;
    }

    state[gs::ParticleCount] = 64;
    auto particles = state[gs::ParticleSettings];
    particles[0] = img::ParticleSettingDefaults[0];
    particles[1] = img::ParticleSettingDefaults[1];

    state[gs::GameMode] = -1;
    state[gs::FadeLevel] = -400;
    state[gs::ResetOnlyWord] = 1;
    state[gs::SettingsDerivedFlag] = 1;
    state[gs::ResetOnlyPair][0] = 0;
    state[gs::ResetOnlyPair][1] = 0;

    auto eye = state[gs::CameraEye];
    eye[0] = k0;
    eye[1] = k0;
    eye[2] = img::CameraEyeZ();
    auto target = state[gs::CameraTarget];
    target[0] = k0;
    target[1] = k0;
    target[2] = img::CameraTargetZ();
    auto up = state[gs::CameraUp];
    up[0] = k0;
    up[1] = k1;
    up[2] = k0;
    state[gs::CameraNear] = img::CameraNear();
    state[gs::CameraFar] = img::CameraFar();
    state[gs::CameraHalfWidth] = img::CameraHalfWidth();
    state[gs::CameraHalfHeight] = img::CameraHalfHeight();

    state[gs::FrameWordFloat] = k0;
    state[gs::FrameWordPair][0] = 0;
    state[gs::FrameWordPair][1] = 0;

    state[gs::TextWordAE8] = 0;
    state[gs::TextFloatAF0] = k0;
    state[gs::TextByteAF8] = 0;
    state[gs::TextConstantPointer] = img::TextConstant.addr;
    for (uint32_t i = 0; i < 4; ++i)
        state[gs::ShortTexts][32 * i] = 0;
    state[gs::StartupWord12] = -1;
}

void ResetRenderFields(vell::GuestBlock& state)
{
    // The first 33 image-file texture handles are cleared; the others keep
    // whatever they held.
    std::memset(state.host() + gs::FileTextureHandles.offset, 0, kClearedFileTextureHandles * 4);
    state[gs::CurrentVertexShader] = 0;
    state[gs::RenderConstantWord] = img::RenderConstantWordDefault();
    state[gs::RenderStateFlags] = 0x80;
}

void ResetTextFields(vell::GuestBlock& state)
{
    auto folder = state[gs::ImageFolderName];
    std::memset(folder.data(), 0, folder.size());
    std::memcpy(folder.data(), "Qiv", 3);
}

} // namespace

vell::GuestBlock GameState_At(GuestAddr addr)
{
    if (addr == 0)
        return {};
    // The block spans hundreds of pages and is looked up by most game calls:
    // a block found committed is taken as it is until pages are decommitted
    // (or another memory is current).
    struct Checked {
        const vell::GuestMemory* memory = nullptr;
        GuestAddr addr = 0;
        uint64_t epoch = 0;
    };
    thread_local Checked last;
    vell::GuestMemory& memory = vell::Memory();
    const uint64_t epoch = vell::CommitEpoch();
    if (last.memory == &memory && last.addr == addr && last.epoch == epoch)
        return vell::GuestBlock(addr, memory.translate(addr), gs::kGameStateSize);
    vell::GuestBlock block = vell::GuestBlock::At(addr, gs::kGameStateSize);
    if (block)
        last = {&memory, addr, epoch};
    return block;
}

vell::GuestBlock Game_State()
{
    return GameState_At(vell::Memory().read<uint32_t>(img::g_GameState));
}

int32_t GameState_Create(GuestAddr out, GuestAddr data, uint32_t size, int32_t mode,
                         GuestAddr images, int32_t lowRes)
{
    vell::GuestMemory& memory = vell::Memory();
    const uint32_t heap = Sys_GetProcessHeap();

    GuestAddr blockAddr = Sys_HeapAlloc(heap, 0, gs::kGameStateSize);
    memory.write<uint32_t>(out, blockAddr);
    vell::GuestBlock state = GameState_At(blockAddr);
    if (!state)
        return E_OUTOFMEMORY;

    std::memset(state.host(), 0, state.size());
    state[gs::GameStateMagic] = gs::kGameStateMagic;

    if (data != 0) {
        GuestAddr copy = Sys_HeapAlloc(heap, 0, size);
        state[gs::StartupDataCopy] = copy;
        if (copy == 0)
            return E_OUTOFMEMORY;
        auto source = memory.span(data, size);
        if (!source.data()) {
            // The caller's data does not lie in guest memory as a whole: keep no copy.
            Sys_HeapFree(heap, 0, copy);
            state[gs::StartupDataCopy] = 0;
            return E_INVALIDARG;
        }
        std::memcpy(memory.translate(copy), source.data(), size);
    }

    memory.write<int32_t>(img::g_LowRes.addr, lowRes);

    for (uint32_t i = 0; i < gs::kStaticTextureCount; ++i)
        memory.write<uint32_t>(
            state.address() + gs::StaticTextures.offset + i * gs::kTextureRecordSize, 0);

    if (mode != 2) {
        // The copy goes with the failure; clearing the field keeps
        // GameState_Destroy from freeing it a second time.
        Sys_HeapFree(heap, 0, state[gs::StartupDataCopy]);
        state[gs::StartupDataCopy] = 0;
        return E_INVALIDARG;
    }
    GuestAddr records = state.addressOf(gs::StaticTextures);
    Tex_InitRecords(records + kStartupImageRecordA * gs::kTextureRecordSize, 1, images);
    Tex_InitRecords(records + kStartupImageRecordB * gs::kTextureRecordSize, 1, images + 4);
    return S_OK;
}

void GameState_ResetDefaults(GuestAddr block)
{
    vell::GuestBlock state = GameState_At(block);
    if (!state)
        return;

    // The spawn template comes first, before the pool fields are armed: on the
    // first reset it is a heap block.
    state[gs::SpawnTemplate] = GameMem_Alloc(100);
    Player_ResetView();

    ResetInputChannels(state);
    ResetColourRamps(state);
    BuildScrambledText(state);
    ResetCoreFields(state);
    ResetServiceFields(state);
    ResetRenderFields(state);
    ResetTextFields(state);
    ResetDisplayFields(state);

    FrontEndContext* context = FrontEnd_Context();
    state[gs::FrontEndContextPtr] = img::FrontEndContextAddr;
    if (context)
        FrontEndContext_ResetDefaults(*context, img::g_LowRes(),
                                      Sys_GetTickCount() - kPresenceStampAge);
}

void GameState_Destroy(GuestAddr block)
{
    vell::GuestBlock state = GameState_At(block);
    if (!state)
        return;
    const uint32_t heap = Sys_GetProcessHeap();
    if (state[gs::StartupDataCopy] != 0)
        Sys_HeapFree(heap, 0, state[gs::StartupDataCopy]);
    if (state[gs::GameStateMagic] == gs::kGameStateMagic)
        Sys_HeapFree(heap, 0, block);
}

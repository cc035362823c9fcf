/*
 * Runs the game's share of each pass of the frame loop on the GameState block: controllers, clock,
 * analysis results and music volume are taken in, then the frame is drawn. Game_Frame sets the
 * render states, steps the colour animation and calls Game_FrameBody, which prepares target,
 * camera and matrices, runs the game mode over the layer sets and lays the overlay quad on top.
 * The functions look the block up again on entry, and what must last between calls sits in it,
 * apart from the last music volume in CoreGlobals. A recorded error holds back drawing, clock,
 * analysis and controllers; a paused world holds back only clock and analysis.
 */
#include "game/flow/game_frame.h"
#include "game/core/game_phase.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "game/core/core_globals.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_main.h"
#include "game/display/layer_records.h"
#include "game/flow/game_mode.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/render_state.h"
#include "game/render/shader_constants.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/colour_animation.h"
#include "game/services/input_mapping.h"
#include "game/sound/analysis_exchange.h"
#include "platform/gfx/gfx.h"

namespace {

constexpr int32_t kErrorFrameResult = 127;
constexpr uint32_t kApplyStatesOnce = 0x1;
constexpr uint32_t kKeepFrameCounter = 0x4;
constexpr uint32_t kWaveformRingBytes = 1024;
// The band level of silence when no analysis block is given (0.6).
constexpr uint32_t kSilentBandLevelBits = 0x3F19999A;
constexpr int32_t kDrawingMode2D = 26;
// The overlay shows the render target of a layer slot of the main set.
constexpr int32_t kLayerTextureBase = 31;
constexpr int32_t kOverlayTexels = 256;

// The AudioAnalysisBlock the spectrum analyser writes (116 bytes).
struct AudioAnalysisBlock {
    vell::be<float> bands[24];
    vell::be<uint32_t> waveform[5]; // +0x60 .. +0x70; +0x68 the ring's address
};
// The 24 floats take 96 bytes (0x60) and the five words 20 more. The analyser's block is read in
// place through this struct, so a changed member would shift the fields behind it.
static_assert(sizeof(AudioAnalysisBlock) == 116);

// A missing GameState counts as stopped, so a caller that gets false may use the block without a
// check of its own.
bool Stopped(const vell::GuestBlock& state)
{
    return !state || state[gs::ErrorCode] != 0;
}

// Runs while CameraReady is 0 and then sets it, so later changes to the eye or the half extents
// show only once that word is 0 again. The identity matrix made here is also used by every later
// frame.
void BuildCamera(vell::GuestBlock& state)
{
    state[gs::CameraReady] = 1;
    Mat_Identity(state.addressOf(gs::IdentityMatrix));
    const float halfWidth = state[gs::CameraHalfWidth];
    const float halfHeight = state[gs::CameraHalfHeight];
    Mat_PerspectiveOffCenter(state.addressOf(gs::ProjectionMatrix), halfHeight, -halfHeight,
                             -halfWidth, halfWidth, state[gs::CameraNear], state[gs::CameraFar]);
    Mat_LookAt(state.addressOf(gs::ViewMatrix), state.addressOf(gs::CameraEye),
               state.addressOf(gs::CameraUp), state.addressOf(gs::CameraTarget));
}

void OverlayVertex(float x, float y, float z, int32_t u, int32_t v)
{
    Batch_Colour(0xFFFFFFFF);
    Batch_TexCoordTexel(u, v);
    Batch_TexCoordTexel(u, v);
    Batch_VertexEntry(x, y, z);
}

// The full-screen quad showing the main layer set's chosen layer target.
void DrawFrameOverlay(vell::GuestBlock& state)
{
    const auto* mainSet = vell::Memory().as<LayerSet>(state.addressOf(gs::LayerSets));
    // KeptLayer is a slot index: slot 2 gives texture 33.
    Tex_BindSlot0(kLayerTextureBase + int32_t(mainSet->KeptLayer));
    Shader_SelectDrawingMode(kDrawingMode2D);
    Batch_Begin(render::kQuads, 1, 4);
    const float x0 = img::OverlayX0(), x1 = img::OverlayX1();
    const float y0 = img::OverlayY0(), y1 = img::OverlayY1(), z = img::OverlayZ();
    // The corners go round the quad in order, and the texels run from 0 to 256 on both axes, so
    // the texture covers the quad exactly once.
    OverlayVertex(x0, y0, z, 0, 0);
    OverlayVertex(x1, y0, z, kOverlayTexels, 0);
    OverlayVertex(x1, y1, z, kOverlayTexels, kOverlayTexels);
    OverlayVertex(x0, y1, z, 0, kOverlayTexels);
    Batch_End();
}

} // namespace

int32_t Game_Frame(uint32_t resolveTarget)
{
    vell::GuestBlock state = Game_State();
    if (Stopped(state))
        return kErrorFrameResult;
    // Cleared before drawing, so that the value returned below cannot be left over from an earlier
    // frame.
    state[gs::FrameResult] = 0;
    const uint32_t flags = uint32_t(int32_t(state[gs::FrameFlags]));
    // FrameFlags of 5 sets the states on the first frame only and leaves the frame counter alone;
    // 0 does both on every frame. Game_Shutdown clears StatesApplied again.
    if (flags & kApplyStatesOnce) {
        if (state[gs::StatesApplied] == 0) {
            Game_SetupRenderStates();
            state[gs::StatesApplied] = 1;
        }
    } else {
        Game_SetupRenderStates();
    }
    Colour_AnimateFrame();
    Game_FrameBody(resolveTarget);
    if (!(flags & kKeepFrameCounter))
        Render_ResetFrameCounter();
    return state[gs::FrameResult];
}

void Game_SetupRenderStates()
{
    vell::GuestBlock state = Game_State();
    const vell::GuestAddr device = state[gs::GraphicsDevice];
    Gfx_SetFillMode(device, vell::gfx::kFillSolid);
    Gfx_SetViewportEnable(device, 1);
    Gfx_SetPointSpriteEnable(device, 0);
    Gfx_SetDepthTestEnable(device, 1);
    // The test is on but its function lets every pixel pass, so what is drawn later covers or
    // blends with what is there, whatever its depth.
    Gfx_SetDepthFunc(device, vell::gfx::kCmpAlways);
    for (uint32_t s = 0; s < 3; ++s) {
        Gfx_SetSamplerMinFilter(device, s, vell::gfx::kFilterLinear);
        Gfx_SetSamplerMagFilter(device, s, vell::gfx::kFilterLinear);
    }
    // The two address fields of each sampler are written straight into the
    // device's state and marked for upload.
    if (auto* record = vell::Memory().as<vell::gfx::GfxDeviceRecord>(device)) {
        using namespace vell::gfx;
        for (uint32_t s = 0; s < 3; ++s) {
            uint32_t word = record->samplers[s].words[0];
            // Both address fields are emptied first, since OR alone would mix the old mode's bits
            // into clamp. The other bits of the word stay as they are.
            word &= ~((kSamplerFieldMask << kSamplerAddressUShift) |
                      (kSamplerFieldMask << kSamplerAddressVShift));
            word |=
                (kAddressClamp << kSamplerAddressUShift) | (kAddressClamp << kSamplerAddressVShift);
            record->samplers[s].words[0] = word;
            record->samplerDirty = record->samplerDirty | SamplerBit(s);
        }
    }
    Render_SetCullMode(0);
    Render_SetBlend(render::blend::kOn, render::blend::kOne, render::blend::kOne);
}

void Game_FrameBody(uint32_t resolveTarget)
{
    vell::GuestBlock state = Game_State();
    const vell::GuestAddr device = state[gs::GraphicsDevice];
    const bool direct = state[gs::DirectToBackBuffer] != 0;
    // The game's own target is bound only for this call: at the end it is resolved into
    // resolveTarget and the device's surface is bound again. A direct frame skips both steps and
    // ignores resolveTarget.
    if (!direct)
        Gfx_SetRenderTarget(device, 0, state[gs::BackBufferSurface]);
    if (state[gs::CameraReady] == 0)
        BuildCamera(state);

    Render_Clear(0, 0, 0, 0);
    Shader_SelectDrawingMode(kDrawingMode2D);
    Mat_SelectSlot(0);
    Render_SetShaderMatrix(state.addressOf(gs::IdentityMatrix), 0, 0);
    Render_LoadShaderMatrix(0, 1, 4, 0);
    Render_LoadShaderMatrix(1, 1, 4, 0);
    Mat_SetScreenMatrix(state.addressOf(gs::ProjectionMatrix));
    // Each frame starts from a fresh copy of ViewMatrix, so changes made to CameraMatrix while
    // drawing do not carry over. The bytes are copied as they lie, without conversion.
    std::memcpy(state.host() + gs::CameraMatrix.offset, state.host() + gs::ViewMatrix.offset,
                gs::ViewMatrix.bytes());
    Shader_SelectVertexShader(0);

    RunGameMode(state.addressOf(gs::LayerSets));

    if (state[gs::OverlayOff] == 0)
        DrawFrameOverlay(state);
    if (!direct) {
        Gfx_ResolveRenderTarget(device, 0, 0, resolveTarget, 0, 0, 0, 0, img::RestValue(), 0, 0);
        Gfx_SetRenderTarget(device, 0, state[gs::DeviceSurface]);
    }
}

void Game_SetFrameClock(int32_t frame)
{
    vell::GuestBlock state = Game_State();
    if (Stopped(state) || state[gs::WorldPaused] != 0)
        return;
    state[gs::FrameCounter] = frame;
    // Computed from the frame number and not summed up, so rounding does not build up. A world
    // paused at frame 300 and resumed at 400 jumps straight to the time of frame 400.
    state[gs::FrameSeconds] = float(frame) * img::FrameTime();
}

void Game_UpdateAudioAnalysis(vell::GuestAddr block)
{
    // The analyser's newest results into the block, here on the game's thread,
    // so that nothing below reads guest words the audio thread is writing.
    if (block != 0)
        sound::AnalysisExchange_Collect(block);
    vell::GuestBlock state = Game_State();
    if (Stopped(state) || state[gs::WorldPaused] != 0)
        return;
    auto levels = state[gs::BandLevels];
    auto waveform = state[gs::WaveformInfo];
    const auto* analysis = block != 0 ? vell::Memory().as<AudioAnalysisBlock>(block) : nullptr;
    if (!analysis) {
        state[gs::NoAnalysis] = 1;
        for (uint32_t i = 0; i < levels.size(); ++i)
            levels[i] = std::bit_cast<float>(kSilentBandLevelBits);
        for (uint32_t i = 0; i < waveform.size(); ++i)
            waveform[i] = 0;
        return;
    }
    state[gs::NoAnalysis] = 0;
    // BandLevels may have at most 24 entries, the number the block carries.
    for (uint32_t i = 0; i < levels.size(); ++i)
        levels[i] = analysis->bands[i];
    // WaveformInfo has an order of its own: words 3, 4, 2, 0 and 1 of the block go to entries 0,
    // 1, 2, 3 and 5, and entry 4 takes the ring size, which the block does not carry.
    waveform[0] = analysis->waveform[3]; // +0x6C
    waveform[1] = analysis->waveform[4]; // +0x70
    waveform[2] = analysis->waveform[2]; // +0x68, the ring
    waveform[3] = analysis->waveform[0]; // +0x60
    waveform[4] = kWaveformRingBytes;
    waveform[5] = analysis->waveform[1]; // +0x64
}

// A change from 0.5 to 0.8 returns 0.8 once and NoChangeValue afterwards. Without a GameState the
// last volume is compared with itself, so nothing is reported. A NaN counts as a change on every
// call.
float Game_PollMusicVolume()
{
    vell::GuestBlock state = Game_State();
    core::CoreGlobals& g = core::Globals();
    const float volume = state ? float(state[gs::MusicVolume]) : float(g.lastMusicVolume);
    const float last = g.lastMusicVolume;
    if (volume != last || std::isnan(volume) || std::isnan(last)) {
        g.lastMusicVolume = volume;
        return volume;
    }
    return img::NoChangeValue();
}

void Game_MapControllers(vell::GuestAddr pads)
{
    vell::GuestBlock state = Game_State();
    if (Stopped(state))
        return;
    MapControllerInput(pads);
}

// Looks at the block passed in, not at Game_State. A recorded error does not end the run by
// itself: Game_Frame then returns 127 while this still gives 1 until the phase changes.
int32_t Game_IsRunning(vell::GuestAddr block)
{
    vell::GuestBlock state = GameState_At(block);
    if (!state)
        return 0;
    return Game_Phase(state) != PhaseQuit ? 1 : 0;
}

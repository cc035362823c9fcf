/*
 * Runs one frame of the game's top-level mode on the shared GameState. The first call also does
 * the one-time set-up and then falls through into the same frame's mode switch. The in-game mode
 * hands over to RunGamePhase, which can store a new GameMode for the next frame's switch. Some
 * state words carry a message from one frame to the next, such as the input flag that is raised
 * before the switch and lowered by the in-game mode. Scenes are rebuilt from the bank table, so
 * the banks have to be restored before the first rebuild.
 */
#include "game/flow/game_mode.h"

#include "game/core/core_globals.h"
#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_main.h"
#include "game/display/layer_records.h"
#include "game/display/layer_set.h"
#include "game/display/scene.h"
#include "game/display/scene_records.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "game/render/render_state.h"
#include "game/services/band_levels.h"
#include "game/services/dart_shape.h"
#include "game/services/frame_sound.h"
#include "game/text/file_textures.h"
#include "game/text/hud_text.h"
#include "game/text/text_draw.h"
#include "game/text/text_records.h"
#include "platform/sys/sys_notify.h"

namespace {

using vell::GuestAddr;

constexpr uint32_t kShapeSlots = 16;
constexpr uint32_t kLayerSetRecords = 8;
// The word of a SceneBlock that selects the LayerSet record its rebuild fills.
constexpr uint32_t kSceneBlockLayerSetWord = 8;
// The level at which the phase machine counts the picture as fully faded out; it must stay equal
// to kFadedOut there.
constexpr int32_t kFadeAtRestLevel = -400;
constexpr int32_t kStartLives = 3;
constexpr uint32_t kNotifyPosition = 1;
// The avatar's value that refills GameValues[2] once it passes the threshold.
constexpr uint32_t kAvatarValueOffset = 0x128;
constexpr uint32_t kCountdownColour = 0xFFFFFFFF;
constexpr uint32_t kCountdownFlags = 160;
// Stride of the countdown text table: the text of index 2 starts 16 bytes in.
constexpr uint32_t kCountdownTextBytes = 8;

// Rebuilds the current scene into the LayerSet record its block names and starts
// the set. A bank that is not there or a block naming no LayerSet record builds
// nothing.
void RebuildCurrentScene(vell::GuestBlock& state, GuestAddr layerSets)
{
    // The casts turn a negative bank or block into a huge number, so the one upper-bound test
    // below rejects both ends of the range.
    const uint32_t bank = uint32_t(int32_t(state[gs::CurrentSceneBank]));
    const uint32_t blockIndex = uint32_t(int32_t(state[gs::CurrentSceneBlock]));
    if (bank < scenes::kSceneBanks && blockIndex < scenes::kBankBlocks) {
        const GuestAddr bankAddr = state[gs::SceneBankTable][bank];
        const GuestAddr block = bankAddr + blockIndex * gs::kSceneBlockSize;
        const auto* recordWord =
            bankAddr != 0 ? vell::Memory().as<vell::be<uint32_t>>(block + kSceneBlockLayerSetWord)
                          : nullptr;
        if (recordWord && uint32_t(*recordWord) < kLayerSetRecords)
            Scene_Rebuild(layerSets + gs::LayerSetDistance(uint32_t(*recordWord)), block, 2, 0);
    }
    // Start gets the base of the records, not the record just filled, and runs even when nothing
    // was rebuilt.
    LayerSet_Start(layerSets);
}

// Runs once, while ModeStarted is still 0. It leaves GameMode at kModeEnterGame, so the switch
// later in the same frame enters the game at once.
void StartFirstFrame(vell::GuestBlock& state, GuestAddr layerSets)
{
    for (uint32_t i = 0; i < kShapeSlots; ++i) {
        DartShape_Record(uint32_t(i));
        state[gs::ShapeSlotReady][i] = 1;
        state[gs::ShapeSlotValue][i] = 0;
    }
    // Has to come before RebuildCurrentScene, which looks up its block in this bank table.
    SceneBank_Restore(state.addressOf(gs::SceneBankTable), layerSets);
    LoadFileTextures();
    // Seeds the current pair of the phase machine, which takes it as the scene to keep until a
    // phase body requests another.
    state[gs::ScenePairs][0] = state[gs::CurrentSceneBlock];
    state[gs::ScenePairs][1] = state[gs::CurrentSceneBank];
    state[gs::ModeStarted] = 1;
    Sys_NotifyPositionUI(kNotifyPosition);
    for (uint32_t i = 0; i < gs::GameValues.size(); ++i)
        state[gs::GameValues][i] = 0.0f;
    RebuildCurrentScene(state, layerSets);

    const float k0 = img::RestValue();
    state[gs::GameMode] = kModeEnterGame;
    state[gs::FadeLevel] = 0;
    Game_SetPhaseScreen(state, PhaseScreenTitle);
    state[gs::FadeStep] = 0;
    state[gs::MusicVolume] = k0;
    state[gs::MusicFadeLevel] = k0;
    state[gs::MusicFadeRate] = k0;
    state[gs::AmbienceFadeLevel] = k0;
    state[gs::LastElementWordAF0] = 1;
    // A negative value keeps RunInGame from drawing the HUD block.
    state[gs::TutorialState] = -1;
    state[gs::AmbienceFadeRate] = img::StartAmbienceFadeRate();
    state[gs::OverlayOff] = 1;
    state[gs::Lives] = kStartLives;
}

// Refills entry 2 if the avatar calls for it, then takes one step off each of the first four
// GameValues. The refill comes first, so entry 2 has already lost a step when the mode runs.
void CountDownGameValues(vell::GuestBlock& state)
{
    const GuestAddr avatar = state[gs::PlayerAvatarPtr];
    if (avatar != 0) {
        const auto* value = vell::Memory().as<vell::be<float>>(avatar + kAvatarValueOffset);
        if (value && float(*value) > img::AvatarValueThreshold())
            state[gs::GameValues][2] = img::UnitValue();
    }
    // Entries 0 and 2 share the same step.
    const float steps[4] = {img::GameValueStep0(), img::GameValueStep1(), img::GameValueStep0(),
                            img::GameValueStep3()};
    const double lowerLimit = img::GameValueLowerLimit();
    for (uint32_t i = 0; i < 4; ++i) {
        const float value = float(state[gs::GameValues][i]) - steps[i];
        // A value that falls under the limit goes to RestValue, not to the limit itself.
        state[gs::GameValues][i] = double(value) < lowerLimit ? img::RestValue() : value;
    }
}

// One frame of the in-game mode: clears the per-frame words, runs the layers, then the phase
// machine.
void RunInGame(vell::GuestBlock& state, GuestAddr layerSets)
{
    // RunGameMode raised this flag just before the switch; lowering it here keeps FadeDone from
    // being cleared at the start of the next frame.
    state[gs::UnsmoothedInputFlag] = 0;
    state[gs::InGameFrameFlag] = 0;
    state[gs::InGameFrameValue] = 0;
    const GuestAddr textState = state[gs::TextState];
    if (state[gs::TutorialState] >= 0 && textState != 0)
        Text_DrawHudBlock(vell::Memory().read<int32_t>(textState + text::kLanguageOffset));
    // The layers run before the phase machine, so a layer set that the machine rebuilds has its
    // layers run there instead.
    LayerSet_Run(layerSets);
    RunGamePhase(layerSets);
    // The word was zeroed at the top of this function, so this keeps only what the current frame
    // put into it.
    state[gs::InGameFrameValuePrevious] = state[gs::InGameFrameValue];
    if (state[gs::FadeDone] == 2)
        state[gs::FadeDone] = 0;
}

// The countdown text grows and rises while its timer runs up to UnitValue.
void DrawCountdownText(vell::GuestBlock& state)
{
    core::CoreGlobals& g = core::Globals();
    const float k1 = img::UnitValue();
    const float timer = g.countdownTimer;
    // Once the timer has reached UnitValue nothing is drawn and the timer stands still, until
    // something sets it lower again.
    if (!(timer < k1))
        return;
    const GuestAddr textState = state[gs::TextState];
    const GuestAddr font =
        textState != 0 ? vell::Memory().read<uint32_t>(textState + text::kCurrentFontOffset) : 0;
    Render_SetBlend(render::blend::kOn, render::blend::kSourceAlpha,
                    render::blend::kOneMinusSourceAlpha);
    Text_SelectStyle(3);
    // The scale is what the timer still lacks to UnitValue, so it falls as the timer climbs.
    const float s = k1 - timer;
    Text_SetScale(font, s, s);
    const uint32_t index = uint32_t(int32_t(g.countdownTextIndex));
    // An index outside the table, negative ones included, draws no text, but the timer below still
    // advances.
    if (index < img::kCountdownTextCount) {
        float y = img::CountdownTextA() - s * img::CountdownTextB();
        y = y - timer * img::CountdownTextC();
        Text_DrawString(font, img::CountdownTexts + index * kCountdownTextBytes, kCountdownColour,
                        kCountdownFlags, img::RestValue(), y);
    }
    g.countdownTimer = float(double(timer) + img::CountdownStep());
    // Scale and blend outlast this call, so both are put back for whatever draws next.
    Text_SetScale(font, k1, k1);
    Render_SetBlend(render::blend::kOn, render::blend::kOne, render::blend::kOne);
}

} // namespace

void RunGameMode(GuestAddr layerSets)
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    // Taken before the mode runs, so it describes the fade level the previous frame left.
    state[gs::FadeAtRest] = state[gs::FadeLevel] == kFadeAtRestLevel ? 1 : 0;
    state[gs::CurrentLayerSet] = layerSets;
    if (state[gs::ModeStarted] == 0)
        StartFirstFrame(state, layerSets);

    if (state[gs::WorldPaused] == 0)
        BandLevels_Update();
    // Still 1 from the previous frame unless the in-game mode lowered it, so FadeDone does not
    // outlive a frame spent in another mode.
    if (state[gs::UnsmoothedInputFlag] != 0)
        state[gs::FadeDone] = 0;
    state[gs::UnsmoothedInputFlag] = 1;
    CountDownGameValues(state);

    switch (int32_t(state[gs::GameMode])) {
    case kModeFrontEnd:
        LayerSet_Run(layerSets);
        FrontEnd_Run();
        break;
    case kModeEnterGame:
        RebuildCurrentScene(state, layerSets);
        state[gs::MusicFadeLevel] = img::RestValue();
        // Takes effect in the next frame: this one only runs the layers, and RunGamePhase is first
        // called after it.
        state[gs::GameMode] = kModeInGame;
        Game_SetPhase(state, PhaseTitleMenu);
        LayerSet_Run(layerSets);
        break;
    case kModeInGame:
        RunInGame(state, layerSets);
        break;
    case kModeSceneRebuild:
        RebuildCurrentScene(state, layerSets);
        core::Globals().rebuildDone = 1;
        state[gs::OverlayOff] = 0;
        // The layers are not run in this frame; the mode named by ModeAfterRebuild starts with the
        // next one.
        state[gs::GameMode] = state[gs::ModeAfterRebuild];
        break;
    default:
        LayerSet_Run(layerSets);
        break;
    }

    DrawCountdownText(state);
    FrameSound_Update();
}

// The result only echoes whether the flag was set: 1 also comes back when there is no GameState
// and nothing was reset.
int32_t Game_ResetRoundValues(int32_t flag)
{
    if (flag == 0)
        return 0;
    vell::GuestBlock state = Game_State();
    if (!state)
        return 1;
    vell::Memory().write<int32_t>(state.address() + gs::InputChannels.offset, 0);
    // Level and step are cleared together, so a fade under way stops at once with the picture
    // fully shown.
    state[gs::FadeLevel] = 0;
    state[gs::FadeStep] = 0;
    Game_SetPhase(state, PhasePlaying);
    state[gs::MusicFadeRate] = img::RoundMusicFadeRate();
    state[gs::AmbienceFadeRate] = img::RoundAmbienceFadeRate();
    return 1;
}

/*
 * Runs one in-game frame: the fade, the transition quad, the body of the current phase and then
 * any scene change. A PhaseFrame carries the active player's buttons into the body and the
 * requested scene pair back out of it. The request starts as the current pair, so a body that asks
 * for nothing keeps its scene. While the picture is fully faded out, the frame ends right after
 * the fade step, and that is also when a pending mode is taken over into GameMode.
 */
#include "game/flow/phase_machine.h"

#include "game/core/game_log.h"
#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_phases.h"
#include "game/flow/phase_bodies.h"
#include "game/render/render_state.h"
#include "game/text/text_records.h"
#include "platform/crt/crt.h"
#include "runtime/log/logging.h"

namespace phases {

namespace {

constexpr int32_t kFadedOut = -400;
constexpr int32_t kFadeInStep = 10;
constexpr uint32_t kSceneBankCount = 16;
constexpr uint32_t kLayerSetCount = 8;
constexpr int32_t kScenesPerBank = 16;

// Moves the fade one step and takes a pending mode once it is fully faded.
// False while the picture is still faded out: nothing else of the frame runs.
bool StepFade(vell::GuestBlock state)
{
    // A fade-in is not stepped: with a positive step, any level below 0 jumps to 0 in one frame
    // and FadeDone becomes 1.
    if (state[gs::FadeStep] > 0 && state[gs::FadeLevel] < 0) {
        state[gs::FadeLevel] = 0;
        state[gs::FadeStep] = 0;
        state[gs::FadeDone] = 1;
    }
    // Added as unsigned so that an overflow wraps instead of being undefined.
    int32_t level =
        int32_t(uint32_t(int32_t(state[gs::FadeLevel])) + uint32_t(int32_t(state[gs::FadeStep])));
    state[gs::FadeLevel] = level;
    // The stop is an exact match, so a fade-out step has to land on -400: from 0, a step of -10
    // gets there in 40 frames, while -30 would go from -390 to -420 and miss it.
    if (level == kFadedOut || level == 0)
        state[gs::FadeStep] = 0;
    if (state[gs::PendingMode] != 0 && level == kFadedOut) {
        state[gs::GameMode] = int32_t(state[gs::PendingMode]);
        state[gs::PendingMode] = 0;
        // Must follow the clearing of FadeStep above. This frame still reports faded out; the next
        // call sees the positive step and jumps to level 0.
        state[gs::FadeStep] = kFadeInStep;
    }
    return level >= kFadedOut + 1;
}

// The quad of the scene transition, moving with the fade level.
void DrawTransition(const PhaseFrame& frame, vell::GuestAddr layerSets)
{
    if (WordAt(Phase_FrontEndScreenAddr()) == 980)
        return;
    vell::GuestBlock state = frame.state;
    // The level runs from 0 down to -400, so this is 0 for a fully shown picture and 399 on the
    // last frame before black.
    float fade = float(-int32_t(state[gs::FadeLevel]));
    float x, width, height, position;
    if (state[gs::DirectToBackBuffer] == 0) {
        position = img::TransitionSlope() * fade - img::TransitionRest();
        x = img::TransitionX();
        width = img::TransitionWidth();
        height = img::TransitionHeight();
    } else {
        float s = state[gs::InitFloatB];
        position = img::TransitionSlope() * fade - s * img::TransitionDirectRest();
        x = s * img::TransitionDirectX();
        width = s * img::TransitionDirectWidth();
        height = s * img::TransitionDirectHeight();
    }
    // The draw call takes its y by address, so the position has to be stored before the call.
    frame.globals.transitionPosition = position;
    int32_t second = vell::Memory().read<int32_t>(layerSets + 4);
    Phase_Calls().drawTransition(x, kTransitionPositionAddr, width, height, 0, second, 0);
}

// The active player left: everything goes back to the title menu.
void ResetAfterSignOut(PhaseFrame& frame)
{
    // Runs in every frame in which the user's sign-in state is 0, before the phase is read, so the
    // title menu's body already runs in the same frame.
    vell::GuestBlock state = frame.state;
    FreeFloatingTexts();
    frame.reqBlock = 0;
    frame.reqBank = 0;
    RestFadeRates(frame);
    Game_SetPhaseScreen(state, PhaseScreenGameOver);
    state[gs::LevelNumber] = 0;
    Game_SetPhase(state, PhaseTitleMenu);
    state[gs::WorldPaused] = 0;
    state[gs::Score] = 0;
    state[gs::Lives] = 3;
    frame.globals.startLevel = 0;
    frame.globals.selectCursor = 0;
    state[gs::TutorialState] = -1;
}

// Rebuilds the scene named by the current pair into the layer set its block
// selects, and runs that set's layers once.
void RebuildScene(vell::GuestBlock state, vell::GuestAddr layerSets, int32_t block, int32_t bank)
{
    // Both indexes run from 0 to 15. StepScenePair has already stored the pair, so a rebuild that
    // fails here is not repeated until the pair changes or a phase body asks for one.
    if (uint32_t(bank) >= kSceneBankCount || block < 0 || block >= kScenesPerBank) {
        vell::Log(game_log::Phases(), spdlog::level::err, "no scene {} of bank {} to rebuild",
                  block, bank);
        return;
    }
    vell::GuestAddr bankBase = state[gs::SceneBankTable][uint32_t(bank)];
    if (bankBase == 0) {
        vell::Log(game_log::Phases(), spdlog::level::err, "scene bank {} is not restored", bank);
        return;
    }
    vell::GuestAddr blockAddr = bankBase + uint32_t(block) * gs::kSceneBlockSize;
    auto setWord = vell::Memory().span(blockAddr + 8, 4);
    if (!setWord.data()) {
        vell::Log(game_log::Phases(), spdlog::level::err, "scene {} of bank {} is not in memory",
                  block, bank);
        return;
    }
    // The block's word at offset 8 picks which of the eight layer sets is filled.
    uint32_t setIndex = vell::LoadBE<uint32_t>(setWord.data());
    if (setIndex >= kLayerSetCount) {
        vell::Log(game_log::Phases(), spdlog::level::err,
                  "scene {} of bank {} names layer set {}, not one of the {}", block, bank,
                  setIndex, kLayerSetCount);
        return;
    }
    vell::GuestAddr layerSet = layerSets + gs::LayerSetDistance(setIndex);
    Phase_Calls().sceneRebuild(layerSet, blockAddr, 2, 1);
    // RunInGame ran the layers before the phase machine, so the new set is run here to have its
    // first pass in this frame.
    Phase_Calls().runLayers(layerSet);
}

// Takes the requested pair, or returns to a pair recorded earlier, and
// rebuilds the scene when the pair changed or a phase body asked for it.
void StepScenePair(PhaseFrame& frame, vell::GuestAddr layerSets)
{
    // Three block and bank pairs: words 0 and 1 are the current scene, 2 and 3 the recorded one, 4
    // and 5 the one last returned to.
    auto pairs = frame.state[gs::ScenePairs];
    auto cur = [&](int i) -> vell::be<int32_t>& { return pairs[0 + i]; };
    auto prev = [&](int i) -> vell::be<int32_t>& { return pairs[2 + i]; };
    auto rest = [&](int i) -> vell::be<int32_t>& { return pairs[4 + i]; };

    bool rebuild = frame.rebuild;
    if (cur(0) != frame.reqBlock || cur(1) != frame.reqBank) {
        cur(0) = frame.reqBlock;
        cur(1) = frame.reqBank;
        rebuild = true;
        // The recorded pair follows each new request, so the branch below can fire only after
        // something else has written words 2 and 3.
        prev(0) = frame.reqBlock;
        prev(1) = frame.reqBank;
    } else if ((prev(0) != cur(0) || prev(1) != cur(1)) &&
               (prev(0) != rest(0) || prev(1) != rest(1))) {
        // With current 3/1, recorded 5/2 and last returned 0/0, the current and last returned
        // pairs both become 5/2. A recorded pair equal to the last returned one is left alone.
        cur(0) = int32_t(prev(0));
        cur(1) = int32_t(prev(1));
        rest(0) = int32_t(cur(0));
        rest(1) = int32_t(cur(1));
        rebuild = true;
    }
    if (rebuild)
        RebuildScene(frame.state, layerSets, cur(0), cur(1));
}

void RunPhaseBody(PhaseFrame& frame, GamePhaseNumber phase)
{
    switch (phase) {
    case PhasePlaying:
        Phase_Playing(frame);
        break;
    case PhaseTitleMenu:
        Phase_TitleMenu(frame);
        break;
    case PhaseGameOver:
        Phase_GameOver(frame);
        break;
    case PhaseLevelSelect:
        Phase_LevelSelect(frame);
        break;
    case PhaseStartChoice:
        Phase_StartChoice(frame);
        break;
    case PhasePause:
        Phase_Pause(frame);
        break;
    case PhaseResults:
        Phase_Results(frame);
        break;
    case PhaseInterlude:
        Phase_Interlude(frame);
        break;
    default:
        break;
    }
}

} // namespace

} // namespace phases

// Called by the in-game mode once a frame. Without a GameState or front-end context it does
// nothing.
void RunGamePhase(vell::GuestAddr layerSets)
{
    using namespace phases;
    vell::GuestBlock state = Game_State();
    FrontEndContext* context = FrontEnd_Context();
    if (!state || !context)
        return;

    PhaseFrame frame{state, *context, Phase_Globals()};
    // The mask keeps the index inside the four per-user entries; an activeUser of -1, for example,
    // reads user 3.
    frame.user = uint32_t(int32_t(context->activeUser)) & 3;
    vell::GuestAddr textState = state[gs::TextState];
    if (auto* text = textState ? reinterpret_cast<text::TextStateText*>(
                                     vell::Memory().translate(textState + text::kTextFieldsOffset))
                               : nullptr)
        frame.globals.phaseLanguage = int32_t(text->language);
    frame.held = state[gs::PlayerButtons][frame.user];
    frame.pressed = state[gs::PlayerButtonsPressed][frame.user];

    if (!StepFade(state))
        return;
    DrawTransition(frame, layerSets);

    frame.rebuild = false;
    // Read before the sign-out check and the phase body, since both may overwrite the request.
    frame.reqBlock = state[gs::ScenePairs][0];
    frame.reqBank = state[gs::ScenePairs][1];

    state[gs::FloatTextStatus] = Phase_Calls().updateFloatingTexts(0, 0, 0);

    if (context->signinStates[frame.user] == 0)
        ResetAfterSignOut(frame);

    crt::rand(); // the random sequence advances once a frame

    const GamePhaseNumber phase = Game_Phase(state);
    // The unsigned compare also catches negative phases; such a frame ends without a scene step or
    // the blend reset.
    if (uint32_t(phase) > uint32_t(PhaseInterlude))
        return;
    RunPhaseBody(frame, phase);

    // Has to follow the body, which may have changed the requested pair or set rebuild.
    StepScenePair(frame, layerSets);
    Phase_Calls().setBlend(render::blend::kOn, render::blend::kOne, render::blend::kOne);
}

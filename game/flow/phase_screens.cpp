// Phase 5, pause, and phase 2, game over: the front end draws and drives them;
// the phase machine acts on its answer, offers a continue and clears up when
// the player quits. Phase 6, results: the end of the tutorial, or the end of
// the game with a panel of one level's name and scores.
#include <algorithm>

#include "game/core/game_phase.h"
#include "game/core/image_layout_phases.h"
#include "game/core/pad_buttons.h"
#include "game/flow/phase_bodies.h"
#include "game/flow/phase_machine.h"
#include "game/render/render_state.h"
#include "game/text/image_layout_text.h"
#include "game/text/numbered_names.h"
#include "game/text/string_rows.h"
#include "platform/crt/format.h"

namespace phases {

namespace {

// Takes a run that has stopped to its next phase and draws its results. The phase bodies at the
// end of the file run the front end, then use its return value and the pad to choose a phase, and
// leave scene requests in the frame. QuitRun and ContinueRun do the bookkeeping for leaving a run
// and for starting another. They share with the panel the front end's level index word and the
// per-level run scores, while continueAllowed and backRequested carry decisions from the end of a
// run to Phase_GameOver.
constexpr int32_t kFrontEndResume = 4;
constexpr int32_t kFrontEndStay = 3;
constexpr uint32_t kLineBytes = sizeof(PhaseGlobals::lineText);

// The front end's level index, read as the level it can name (0..99).
int32_t ResultIndex()
{
    // The clamp is needed because DrawLevelPanel uses the result directly as an index into the
    // name table, the rank thresholds and both score arrays.
    return std::clamp(int32_t(WordAt(Phase_ResultLevelIndexAddr())), 0, img::kLastLevelIndex);
}

// A paused run is quit: outside the tutorial the game-over screen follows,
// in the tutorial the title menu.
void QuitRun(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    FrontEndContext& context = frame.context;
    frame.reqBlock = 0;
    frame.reqBank = 0;
    // Score and level are copied here, before the tutorial branch below sets both words to 0.
    context.endedRunScore = int32_t(state[gs::Score]);
    context.endedRunLevel = int32_t(state[gs::LevelNumber]);
    context.profile.highestLevel =
        std::max(int32_t(context.profile.highestLevel), int32_t(state[gs::LevelNumber]));
    context.runState = 1;
    // Phase_GameOver starts a new run only when this is above 0, so a run that was quit offers no
    // continue, while GameOver sets it to 1 for a run that was lost.
    frame.globals.continueAllowed = 0;

    if (state[gs::TutorialState] < 0) {
        state[gs::WorldPaused] = 0;
        Game_SetPhase(state, PhaseGameOver);
        Game_SetPhaseScreen(state, PhaseScreenGameOver);
        FreeFloatingTexts();
        RestFadeRates(frame);
        // StartInterlude sets this word to 1 along with music command 3. When it is not 0, the
        // quit asks for command 1, the same one Phase_Interlude gives when play resumes, and sets
        // its own fade rates.
        if (context.worldReadyOverride != 0) {
            context.requestedMusicCommand = 1;
            state[gs::MusicFadeRate] = img::QuitMusicFadeRate();
            state[gs::AmbienceFadeRate] = img::QuitAmbienceFadeRate();
        }
        // Phase_GameOver reads this as a press of B in place of the real buttons, on the first
        // frame in which the front end returns 0.
        context.backRequested = 1;
        // The results and the chart name the level the run was quit in (or
        // whose interlude it was quit in) with the run's score there.
        const int32_t played = int32_t(state[gs::LevelNumber]) - 1;
        // LevelNumber 12 gives index 11. At LevelNumber 0 the value is -1, and the clamp on the
        // next line keeps the front end's index at 0.
        frame.globals.resultLevel = played;
        WordAt(Phase_ResultLevelIndexAddr()) = std::clamp(played, 0, img::kLastLevelIndex);
        frame.globals.resultWords[0] = 1;
        frame.globals.resultWords[1] = 0;
        StoreRunLevelScore(frame, played, state[gs::Score]);
        SetHudPanelForm(kHudChart);
    } else {
        // Replaces the 1 stored above for both branches: a tutorial that is quit goes straight to
        // the title menu, without a game-over screen.
        context.runState = 0;
        // Phase_Playing counts this down once no lives are left, so a remainder must not carry
        // over into the next run. Without a player record there is nothing to clear.
        if (PlayerAvatar* avatar = PhaseAvatar(state[gs::PlayerAvatarPtr]))
            avatar->deathCountdown = 0;
        state[gs::WorldPaused] = 0;
        frame.globals.selectCursor = 0;
        state[gs::Score] = 0;
        state[gs::Lives] = 3;
        state[gs::LevelNumber] = 0;
        Game_SetPhase(state, PhaseTitleMenu);
        state[gs::TutorialState] = -1;
        FreeFloatingTexts();
        RestFadeRates(frame);
    }
}

// A new run from the level the front end's lists chose.
void ContinueRun(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    PhaseGlobals& g = frame.globals;
    FrontEndContext& context = frame.context;
    int32_t index = WordAt(Phase_ResultLevelIndexAddr());
    // The capped value is written back so that the front end and the new run name the same level.
    if (index > img::kLastLevelIndex) {
        index = img::kLastLevelIndex;
        WordAt(Phase_ResultLevelIndexAddr()) = index;
    }
    frame.rebuild = true;
    g.startLevel = index;
    g.selectCursor = index;
    g.announcedEvents = 0;
    state[gs::LevelNumber] = index;
    context.startedAtLevelZero = index == 0 ? 1 : 0;
    state[gs::LevelSelectOpen] = 0;
    // Arms AddStartBonus for the first level end. A continue at index 20 ends that level with
    // LevelNumber 21, and the bonus is then read from bestTotalScore[20].
    context.startBonus = 1;
    Game_SetPhase(state, PhasePlaying);
    context.interludesCompleted = 0;
    RequestLevelScene(frame, index);
    state[gs::Score] = 0;
    // ShowTally takes one off for each completed level, so 2 goes to 1 and then 0, and the first
    // interlude follows the second level.
    state[gs::InterludeCountdown] = 2;
    g.interludeCount = 0;
    g.scoreFactor = img::BaseSpeed();
    ClearRunCounters(frame);
    // The continue starts a new run: the scores of the run that ended go
    // with it, so the results and the chart of this one show only its own.
    ClearRunLevelScores(frame);
    state[gs::Lives] = 3;
    g.startLevelCopy = index;
    FreeFloatingTexts();
    SetHudPanelForm(kHudCounter);
    g.continueAllowed = 0;
    state[gs::MusicFadeRate] = img::ChoiceMusicFadeRate();
    state[gs::AmbienceFadeRate] = img::ChoiceAmbienceFadeRate();
    state[gs::RunStartWord] = 0;
}

// The score is formatted into the number buffer first because the line's format reads it from
// there. Text is blended by source alpha, and the one/one blend is put back before returning, as
// in the other drawing functions here.
void DrawTutorialResult(PhaseFrame& frame)
{
    PhaseCalls& calls = Phase_Calls();
    float x = img::TutorialResultTextX();
    Text_FormatThousands(frame.state[gs::Score], kNumberTextAddr);
    crt::sprintf(kLineTextAddr, kLineBytes, img::TutorialResultFormat.addr,
                 PhaseText(frame, text_row::kScoreLabel), kNumberTextAddr);
    calls.setBlend(render::blend::kOn, render::blend::kSourceAlpha,
                   render::blend::kOneMinusSourceAlpha);
    DrawLine(frame, kLineTextAddr, 1, x, img::TutorialResultTextY[0]);
    calls.selectStyle(1);
    DrawLine(frame, PhaseText(frame, text_row::kBackFooter), 0, x, img::TutorialResultTextY[1]);
    calls.selectStyle(0);
    calls.setBlend(render::blend::kOn, render::blend::kOne, render::blend::kOne);
}

// One score line of the panel: the row's text, the value and its rank title.
void DrawScoreLine(PhaseFrame& frame, uint32_t row, int32_t value, int32_t level, float y)
{
    // The number, rank and line buffers are shared by all rows, so each row is formatted and drawn
    // before the next one begins.
    Text_FormatThousands(value, kNumberTextAddr);
    Text_GetRankTitle(value, level, kRankTitleAddr, 0, frame.globals.phaseLanguage);
    crt::sprintf(kLineTextAddr, kLineBytes, img::ResultsScoreFormat.addr, PhaseText(frame, row),
                 kNumberTextAddr, kRankTitleAddr);
    DrawLine(frame, kLineTextAddr, 0, img::ResultsTextX(), y);
}

void DrawLevelPanel(PhaseFrame& frame)
{
    PhaseCalls& calls = Phase_Calls();
    float x = img::ResultsTextX();
    calls.selectStyle(1);
    calls.setBlend(render::blend::kOn, render::blend::kSourceAlpha,
                   render::blend::kOneMinusSourceAlpha);
    DrawLine(frame, PhaseText(frame, text_row::kCongratulations), 1, x, img::ResultsTextY[0]);
    DrawLine(frame, PhaseText(frame, text_row::kAllLevelsCleared), 1, x, img::ResultsTextY[1]);
    calls.setBlend(render::blend::kOn, render::blend::kOne, render::blend::kOne);

    int32_t level = ResultIndex();
    calls.setBlend(render::blend::kOn, render::blend::kSourceAlpha,
                   render::blend::kOneMinusSourceAlpha);
    calls.selectStyle(1);
    vell::GuestAddr name;
    if (frame.context.shuffledOrder != 0) {
        // The hundredth level has no seed after it.
        uint32_t next = uint32_t(level) + 1;
        // The table is read one entry past the level, so level 41 takes entry 42. For level 99 the
        // index would be 100, outside the table, and seed 0 is used.
        uint32_t seed = next < kLevelCount
                            ? uint32_t(int32_t(WordAt(Phase_LevelSeedTableAddr() + 4 * next)))
                            : 0;
        calls.makeSeededName(seed);
        name = Phase_SeededNameAddr();
    } else {
        name = img::LevelNameTable[uint32_t(level)];
    }
    crt::sprintf(kLineTextAddr, kLineBytes, img::ResultsLevelFormat.addr,
                 PhaseText(frame, text_row::kColumnLevel), level + 1, name);
    DrawLine(frame, kLineTextAddr, 0, x, img::ResultsTextY[2]);

    DrawScoreLine(frame, text_row::kTargetLabel, img::RankThresholds[uint32_t(level)], level,
                  img::ResultsTextY[3]);
    DrawScoreLine(frame, text_row::kBestBroughtIn, frame.context.profile.bestTotalScore[level],
                  level, img::ResultsTextY[4]);
    // A score of 0 or less means there is no result of this run to show for the level, so the row
    // is drawn with its label alone, without number or rank.
    int32_t runScore = frame.globals.runLevelScores[level];
    if (runScore > 0) {
        DrawScoreLine(frame, text_row::kThisRun, runScore, level, img::ResultsTextY[5]);
    } else {
        crt::sprintf(kLineTextAddr, kLineBytes, img::ResultsRowFormat.addr,
                     PhaseText(frame, text_row::kThisRun));
        DrawLine(frame, kLineTextAddr, 0, x, img::ResultsTextY[5], kWhite);
    }
    calls.setBlend(render::blend::kOn, render::blend::kOne, render::blend::kOne);
}

} // namespace

void Phase_Pause(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    int32_t result = Phase_Calls().frontEndRun();
    if (result == kFrontEndResume) {
        // WorldPaused holds the phase the pause came from, 1 for playing and 2 for the interlude
        // (see EnterPause), so it must be read before it is cleared.
        Game_SetPhase(state, state[gs::WorldPaused] == 1 ? PhasePlaying : PhaseInterlude);
        state[gs::WorldPaused] = 0;
        frame.context.runState = 0;
        return;
    }
    // Any result other than resume or stay counts as quitting, but only while the phase is still
    // pause. If the front end call has already changed the phase, QuitRun must not overwrite it.
    if (result == kFrontEndStay || Game_Phase(state) != PhasePause)
        return;
    QuitRun(frame);
}

void Phase_GameOver(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    int32_t result = Phase_Calls().frontEndRun();
    Game_SetPhaseScreen(state, PhaseScreenGameOver);
    if (result != 0)
        return;
    uint32_t buttons = frame.context.backRequested != 0 ? pad::kB : frame.pressed;
    if ((buttons & pad::kAccept) != 0 && frame.globals.continueAllowed > 0)
        ContinueRun(frame);
    // This is tested separately from accept, so if both are pressed in one frame the title menu is
    // set last and wins.
    if (buttons & pad::kCancel) {
        frame.reqBlock = 0;
        frame.reqBank = 0;
        frame.context.backRequested = 0;
        frame.globals.selectCursor = 0;
        state[gs::LevelNumber] = 0;
        Game_SetPhase(state, PhaseTitleMenu);
    }
}

void Phase_Results(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    // Read before the front end runs, so the whole frame works with one screen number even if that
    // call changes it.
    const PhaseScreenNumber screen = Game_PhaseScreen(state);
    bool back = (frame.pressed & pad::kCancel) != 0;
    if (screen == PhaseScreenAllClear) {
        Phase_Calls().frontEndRun();
        // FinishGame leaves the run's score in endedRunScore, so cancel has no effect on the
        // all-clear screen until both that word and awardCount are 0.
        back = back && frame.context.endedRunScore == 0 && frame.context.awardCount == 0;
    }
    if (back) {
        state[gs::LevelNumber] = 0;
        frame.globals.selectCursor = 0;
        frame.reqBlock = 0;
        frame.reqBank = 0;
        Game_SetPhase(state, PhaseTitleMenu);
    }

    Phase_Calls().selectStyle(0);
    if (screen == PhaseScreenTutorialDone) {
        DrawTutorialResult(frame);
        return;
    }
    // GameOver sets this flag to 1, and the panel is drawn only while it is 0.
    if (frame.context.resultsPanelFlag == 0)
        DrawLevelPanel(frame);
}

} // namespace phases

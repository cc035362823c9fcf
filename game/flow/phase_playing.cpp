// Phase 0, playing: watches the level the game world runs, shows the tally of
// a completed level, ends it and chooses what follows; checks for pause and for
// the end of the game. Phase 7, interlude: waits for the world to finish the
// interlude scene, then resumes play.
#include <algorithm>
#include <cmath>

#include "game/core/game_phase.h"
#include "game/core/pad_buttons.h"
#include "game/flow/phase_bodies.h"
#include "game/flow/phase_machine.h"
#include "game/sound/cue_names.h"
#include "game/text/floating_text.h"
#include "game/text/numbered_names.h"
#include "platform/crt/crt.h"
#include "platform/crt/format.h"

namespace phases {

namespace {

constexpr int32_t kLevelEndDelay = 400;
constexpr int32_t kTutorialLevels = 4;
constexpr int32_t kBonusTally = 16;
constexpr int32_t kFirstInterludeBlock = 4;
constexpr int32_t kInterludeBlocks = 12;

int32_t WorldTally(uint32_t n)
{
    return WordAt(Phase_WorldTalliesAddr() + 4 * n);
}

bool InTutorial(const PhaseFrame& frame)
{
    return frame.state[gs::TutorialState] >= 0;
}

int32_t Wrap(int64_t v)
{
    return int32_t(uint32_t(uint64_t(v)));
}

vell::GuestAddr TallyLine(uint32_t n)
{
    return kTallyLinesAddr + n * kTextBytes;
}

// The level-end tally, shown once on the first frame after the level is complete.
void ShowTally(PhaseFrame& frame, PlayerAvatar& avatar)
{
    vell::GuestBlock state = frame.state;
    PhaseGlobals& g = frame.globals;
    auto* tally = vell::Memory().as<text::FloatingTextDefinition>(img::PhaseTallyText);
    if (tally)
        tally->rate = img::TallyRate();

    int32_t lives = state[gs::Lives];
    int32_t pickups = state[gs::PickupCount];
    int32_t targetBonus = Wrap(int64_t(WorldTally(0)) * int32_t(avatar.specialCount) * 100);
    int32_t pickupBonus = Wrap(int64_t(pickups) * 1000);
    int32_t livesBonus = Wrap(int64_t(lives) * 10000);
    Phase_Calls().addScore(Wrap(int64_t(livesBonus) + targetBonus + pickupBonus));

    if (!InTutorial(frame)) {
        int32_t levelScore = Wrap(int64_t(state[gs::Score]) - int32_t(g.levelStartScore));
        Text_GetRankTitle(levelScore, state[gs::LevelNumber], kRankTitleAddr, 1, 0);
        crt::sprintf(TallyLine(0), kTextBytes, img::TallyRankFormat.addr, kRankTitleAddr);
    } else {
        crt::sprintf(TallyLine(0), kTextBytes, img::TallyTutorialFormat.addr);
    }

    g.scoreFactor = float(double(g.scoreFactor) + img::ScoreFactorStep());
    if (frame.context.shuffledOrder != 0)
        g.scoreFactor = float(double(g.scoreFactor) + img::ShuffledScoreFactorStep());

    crt::sprintf(TallyLine(1), kTextBytes, img::TallyPickupFormat.addr, pickupBonus);
    crt::sprintf(TallyLine(2), kTextBytes, img::TallyTargetFormat.addr, targetBonus);
    crt::sprintf(TallyLine(3), kTextBytes, img::TallyLivesFormat.addr, livesBonus);

    // Outside the tutorial the level just completed counts toward the next
    // interlude, which comes at the end of the level whose tally reaches 0.
    int32_t countdown = state[gs::InterludeCountdown];
    if (!InTutorial(frame)) {
        countdown = std::max(countdown - 1, 0);
        state[gs::InterludeCountdown] = countdown;
    }
    if (WordAt(Phase_BonusPickupFlagAddr()) == 0)
        crt::sprintf(TallyLine(4), kTextBytes, img::InterludeNoBonusFormat.addr);
    else if (countdown == 0)
        crt::sprintf(TallyLine(4), kTextBytes, img::InterludeNextFormat.addr);
    else
        crt::sprintf(TallyLine(4), kTextBytes, img::InterludeCountFormat.addr, countdown);

    Phase_Calls().updateFloatingTexts(img::PhaseTallyText, 0, 1);
}

// The best total a run has brought into the level of index `level`, 0 when
// there is none (the first level: no run brings a total into it).
int32_t BestBroughtInto(const PhaseFrame& frame, int32_t level)
{
    const auto& best = frame.context.profile.bestTotalScore;
    if (uint32_t(level) >= std::size(best))
        return 0;
    return best[level];
}

// The first level end of a run started from the start choice (or a continue)
// adds the best total a run has brought into the level it started at, with a
// notice. LevelNumber is then the index of the level after the start level.
void AddStartBonus(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    if (frame.context.startBonus != 0) {
        int32_t bonus = BestBroughtInto(frame, int32_t(state[gs::LevelNumber]) - 1);
        if (bonus > 0) {
            state[gs::Score] = Wrap(int64_t(state[gs::Score]) + bonus);
            if (auto* notice =
                    vell::Memory().as<text::FloatingTextDefinition>(img::PhaseAnnouncementText)) {
                notice->lineColours[0][0] = img::NoticeBonusColour();
                if (notice->lines != 0)
                    vell::Memory().write<uint32_t>(notice->lines, kNoticeTextAddr);
            }
            crt::sprintf(kNoticeTextAddr, kTextBytes, img::BonusNoticeFormat.addr, bonus);
            Phase_Calls().updateFloatingTexts(img::PhaseAnnouncementText, 5, 1);
        }
    }
    frame.context.startBonus = 0;
}

// All hundred levels are done: the results of the game follow.
void FinishGame(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    PhaseGlobals& g = frame.globals;
    FrontEndContext& context = frame.context;
    Phase_Calls().announceEvent(2);
    if (g.startLevel == 0)
        Phase_Calls().announceEvent(1);
    frame.reqBank = 0;
    frame.reqBlock = 3;
    g.resultLevel = img::kLastLevelIndex;
    WordAt(Phase_ResultLevelIndexAddr()) = img::kLastLevelIndex;
    g.continueAllowed = 1;
    g.resultWords[0] = 1;
    g.resultWords[1] = 0;
    SetHudPanelForm(kHudChart);
    context.endedRunLevel = int32_t(state[gs::LevelNumber]);
    Game_SetPhaseScreen(state, PhaseScreenAllClear);
    state[gs::LevelNumber] = 0;
    state[gs::TutorialState] = -1;
    context.endedRunScore = int32_t(state[gs::Score]);
    context.runState = 1;
    Game_SetPhase(state, PhaseResults);
    RestFadeRates(frame);
    context.profile.highestLevel = int32_t(img::kLevelCount);
}

// Every interlude counts; the next one comes after InterludeCount + 3 levels.
void StartInterlude(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    PhaseGlobals& g = frame.globals;
    int32_t level = PlayedLevel(frame, state[gs::LevelNumber]);
    frame.reqBank = 0;
    frame.context.requestedMusicCommand = 3;
    g.interludeCount = int32_t(g.interludeCount) + 1;
    g.savedScenePair[0] = level & 15;
    g.savedScenePair[1] = (level >> 4) + 1;
    state[gs::InterludeCountdown] = int32_t(g.interludeCount) + 3;
    frame.context.worldReadyOverride = 1;
    Game_SetPhase(state, PhaseInterlude);
    frame.reqBlock =
        kFirstInterludeBlock + crt::mod(frame.context.interludesCompleted, kInterludeBlocks);
}

void EndLevel(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    PhaseGlobals& g = frame.globals;
    g.talliedLevel = 0;
    if (InTutorial(frame)) {
        if (state[gs::LevelNumber] < kTutorialLevels) {
            frame.rebuild = true;
        } else {
            frame.reqBank = 0;
            frame.reqBlock = 3;
            Game_SetPhaseScreen(state, PhaseScreenTutorialDone);
            g.continueAllowed = -1;
            state[gs::TutorialState] = -1;
            Game_SetPhase(state, PhaseResults);
            RestFadeRates(frame);
        }
    } else {
        AddStartBonus(frame);
        // The run's score at each level end is filed by LevelNumber, the index
        // of the level it brings it into, as the bests are.
        StoreRunLevelScore(frame, state[gs::LevelNumber], state[gs::Score]);
        RecordBestScore(frame);
        g.levelStartScore = int32_t(state[gs::Score]);
        if (WorldTally(3) == kBonusTally)
            Phase_Calls().announceEvent(10);
        if (state[gs::LevelNumber] >= int32_t(img::kLevelCount))
            FinishGame(frame);
        else if (state[gs::InterludeCountdown] == 0)
            StartInterlude(frame);
        else
            RequestLevelScene(frame, state[gs::LevelNumber]);
    }
    Phase_Calls().playCue(cue::kLevelEnd);
}

// The level is complete: tally once, run the level-end timer, then end it.
void CompleteLevel(PhaseFrame& frame, PlayerAvatar& avatar)
{
    vell::GuestBlock state = frame.state;
    if (InTutorial(frame)) {
        WordAt(Phase_BonusPickupFlagAddr()) = 0;
        state[gs::InterludeCountdown] = 2;
    }
    if (WorldTally(2) == kBonusTally)
        Phase_Calls().announceEvent(9);
    if (avatar.levelEndTimer == 0 && frame.globals.talliedLevel != state[gs::LevelNumber]) {
        frame.globals.talliedLevel = int32_t(state[gs::LevelNumber]);
        ShowTally(frame, avatar);
    }

    double speed = float(frame.context.speedOption);
    double rate = float(avatar.timeScale);
    double timer = int32_t(avatar.levelEndTimer);
    int32_t next = crt::trunc_sat(float(std::fma(speed, rate, timer)));
    avatar.levelEndTimer = next;

    if (next > kLevelEndDelay && state[gs::InGameFrameFlag] == 0 && img::LevelEndGuard() <= 0)
        EndLevel(frame);
}

void EnterPause(PhaseFrame& frame, int32_t pausedFrom)
{
    frame.state[gs::WorldPaused] = pausedFrom;
    Game_SetPhase(frame.state, PhasePause);
    frame.context.runState = 2;
}

bool PauseRequested(const PhaseFrame& frame)
{
    return (frame.pressed & pad::kStart) != 0 || frame.context.controllerPresent[frame.user] == 0;
}

void GameOver(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    PhaseGlobals& g = frame.globals;
    FrontEndContext& context = frame.context;
    int32_t level = state[gs::LevelNumber];
    int32_t score = state[gs::Score];
    frame.reqBank = 0;
    frame.reqBlock = 1;
    state[gs::TutorialState] = -1;
    context.endedRunScore = score;
    context.endedRunLevel = level;
    g.continueAllowed = 1;
    g.resultLevel = level - 1;
    // The results screen names the level the run reached.
    WordAt(Phase_ResultLevelIndexAddr()) = std::clamp(level - 1, 0, img::kLastLevelIndex);
    context.resultsPanelFlag = 1;
    g.resultWords[0] = 1;
    g.resultWords[1] = 0;
    SetHudPanelForm(kHudChart);
    StoreRunLevelScore(frame, level - 1, score);
    context.profile.highestLevel = std::max(int32_t(context.profile.highestLevel), level);
    context.runState = 1;
    Game_SetPhase(state, PhaseGameOver);
    Game_SetPhaseScreen(state, PhaseScreenGameOver);
    RestFadeRates(frame);
}

} // namespace

void Phase_Playing(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    Phase_Calls().setPresence(1, state[gs::LevelNumber]);

    PlayerAvatar* avatar = PhaseAvatar(state[gs::PlayerAvatarPtr]);
    if (avatar != nullptr && float(avatar->transitionOffset) > img::LevelCompleteThreshold())
        CompleteLevel(frame, *avatar);

    if (PauseRequested(frame) || frame.context.guideVisible == 1)
        EnterPause(frame, 1);

    if (state[gs::Lives] == 0) {
        // Without a player record there is no countdown left to run.
        int32_t countdown = avatar != nullptr ? int32_t(avatar->deathCountdown) : 0;
        if (countdown > 0)
            avatar->deathCountdown = countdown - 1;
        else
            GameOver(frame);
    }
}

void Phase_Interlude(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    if (PauseRequested(frame)) {
        EnterPause(frame, 2);
        return;
    }
    if (frame.context.worldReadyOverride != 3)
        return;
    frame.context.requestedMusicCommand = 1;
    Game_SetPhase(state, PhasePlaying);
    frame.reqBlock = frame.globals.savedScenePair[0];
    frame.reqBank = frame.globals.savedScenePair[1];
    frame.context.interludesCompleted = int32_t(frame.context.interludesCompleted) + 1;
    StoreRunLevelScore(frame, state[gs::LevelNumber], state[gs::Score]);
    RecordBestScore(frame);
}

} // namespace phases

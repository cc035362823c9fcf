// Phase 1, title menu: the front end runs until the player starts. Phase 4,
// start choice: the level select, the tutorial or back. Phase 3, level select:
// a cursor over the levels whose scenes follow it as the background; it also
// prepares the shuffled level order for players who reached all 100 levels.
#include <algorithm>
#include <utility>

#include "game/core/game_phase.h"
#include "game/core/image_layout_phases.h"
#include "game/core/pad_buttons.h"
#include "game/flow/phase_bodies.h"
#include "game/flow/phase_machine.h"
#include "game/render/render_state.h"
#include "game/sound/cue_names.h"
#include "game/text/numbered_names.h"
#include "game/text/string_rows.h"
#include "platform/crt/crt.h"
#include "platform/crt/format.h"

namespace phases {

namespace {

// Leads the player from the title menu into a run or the tutorial. Phase_TitleMenu resets the
// run's values every frame and passes to the start choice when the front end returns 1. From there
// PrepareLevelSelect, StartTutorial or BackToTitle sets the next phase. PrepareLevelSelect must
// run before Phase_LevelSelect, because it sets the limits that the cursor and the accept button
// are checked against. The cursor, LevelNumber and the requested scene move together, and
// startLevel remembers the last chosen level across returns to the title.
constexpr int32_t kMinSelectableLevels = 9;
// Serves both as the step of an up or down move and as the number of levels past the selectable
// ones that the cursor may visit.
constexpr int32_t kCursorRow = 16;
constexpr int32_t kShuffleSwaps = 1000;

// The ratio is the base speed over the current option, so it comes out as 1 here for a nonzero
// base. ShuffleLevels is where the two values part.
void ResetSpeed(PhaseFrame& frame)
{
    float base = img::BaseSpeed();
    frame.context.speedOption = base;
    frame.context.speedRatio = base / float(frame.context.speedOption);
}

// startLevel is left alone, so the title menu puts the cursor back on the last level chosen as
// long as the profile still reaches it.
void BackToTitle(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    state[gs::Score] = 0;
    frame.reqBlock = 0;
    frame.reqBank = 0;
    state[gs::Lives] = 3;
    state[gs::LevelNumber] = 0;
    frame.globals.selectCursor = 0;
    Game_SetPhase(state, PhaseTitleMenu);
    FreeFloatingTexts();
    RestFadeRates(frame);
}

// ControlCharStrings: slot k - 1 holds code point k (1..12) as UTF-8.
void FillControlCharStrings(PhaseFrame& frame)
{
    for (uint32_t k = 1; k <= 12; ++k) {
        vell::GuestAddr slot = kControlCharStringsAddr + (k - 1) * 8;
        // The encoder is given the address of this cursor, not the slot, and the closing zero goes
        // wherever the cursor stands after the call. Slots are 8 bytes apart, so code point 3
        // starts at offset 16.
        frame.globals.textCursor = slot;
        Text_EncodeUtf8(k, kTextCursorAddr);
        vell::Memory().write<uint8_t>(frame.globals.textCursor, 0);
    }
}

// A shuffled order of the 100 levels with their own name seeds, both drawn from
// the best scores, so that equal scores give equal orders.
void ShuffleLevels(PhaseFrame& frame)
{
    PhaseGlobals& g = frame.globals;
    FrontEndContext& context = frame.context;
    context.shuffledOrder = 1;
    for (int32_t i = 0; i < int32_t(kLevelCount); ++i)
        g.levelOrder[i] = i;
    // Drawn before the generator is reseeded and used as the seed at the end, so that later random
    // numbers don't follow from the best scores.
    int32_t t = crt::rand();
    // This multiplies the current option. Phase_TitleMenu sets it back to the base before the
    // start choice can lead here again, so the factor doesn't build up.
    context.speedOption = float(double(float(context.speedOption)) * img::ShuffledSpeedFactor());
    context.speedRatio = img::BaseSpeed() / float(context.speedOption);
    // The sum is unsigned, so large totals wrap around instead of overflowing a signed value.
    uint32_t seed = 0;
    for (uint32_t n = 0; n < kLevelCount; ++n)
        seed += uint32_t(int32_t(context.profile.bestTotalScore[n]));
    crt::srand(seed);
    // The name seeds take the first draws after srand and the swaps take the following ones.
    // Changing the order or the number of draws would give the same profile a different shuffle.
    for (uint32_t k = 0; k < kLevelCount; ++k)
        WordAt(Phase_LevelSeedTableAddr() + 4 * k) = crt::rand();
    // Swapping entries keeps every level in the order exactly once. A draw with a equal to b
    // changes nothing.
    for (int32_t i = 0; i < kShuffleSwaps; ++i) {
        int32_t a = crt::rand() % int32_t(kLevelCount);
        int32_t b = crt::rand() % int32_t(kLevelCount);
        int32_t level = g.levelOrder[a];
        g.levelOrder[a] = int32_t(g.levelOrder[b]);
        g.levelOrder[b] = level;
    }
    crt::srand(uint32_t(t));
}

void PrepareLevelSelect(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    PhaseGlobals& g = frame.globals;
    FrontEndContext& context = frame.context;
    state[gs::TutorialState] = -1;
    state[gs::LevelSelectOpen] = 1;
    g.continueAllowed = -1;
    Game_SetPhase(state, PhaseLevelSelect);
    state[gs::Lives] = 3;
    g.levelStartScore = 0;

    const int32_t highest = Profile_HighestLevel(context.profile);
    context.selectableLevels = std::max(highest, kMinSelectableLevels);
    // With a highest level of 5, selectableLevels is 9 and the limit 25. With 90 the limit would
    // be 106 and is held at 99.
    g.selectLimit = std::min(int32_t(context.selectableLevels) + kCursorRow, img::kLastLevelIndex);
    if (context.selectableLevels < g.startLevel)
        g.startLevel = 0;
    ClearRunLevelScores(frame);
    // The level under the cursor shows behind the texts alone: no chart of the
    // last run and no counter of the last score.
    SetHudPanelForm(kHudHidden);

    // Y must be held while accept is pressed on the start choice, and the profile must have
    // reached all levels. Otherwise the flag is cleared, so an earlier shuffle doesn't stay in
    // force.
    if ((frame.held & pad::kY) != 0 && highest >= int32_t(kLevelCount))
        ShuffleLevels(frame);
    else
        context.shuffledOrder = 0;

    state[gs::LevelNumber] = int32_t(g.startLevel);
    RequestLevelScene(frame, g.startLevel);
}

void StartTutorial(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    // Zero or more means the tutorial is running and -1 means it is not, which is what InTutorial
    // tests.
    state[gs::TutorialState] = 0;
    // Block 0 in bank 1 is the pair StartInterlude works out for level 0: 0 & 15 = 0 and (0 >> 4)
    // + 1 = 1.
    frame.reqBlock = 0;
    frame.reqBank = 1;
    state[gs::LevelSelectOpen] = 0;
    Game_SetPhase(state, PhasePlaying);
    state[gs::Score] = 0;
    state[gs::Lives] = 3;
    frame.globals.speedAtTutorialStart = float(frame.context.speedOption);
    frame.context.selectedLevelLocked = 0;
    ClearRunCounters(frame);
    SetHudPanelForm(kHudCounter);
}

// The caller has checked that the cursor is below selectableLevels. No scene is requested here,
// since PrepareLevelSelect or the last cursor move has already asked for this level's scene.
void StartRun(PhaseFrame& frame, int32_t cursor)
{
    vell::GuestBlock state = frame.state;
    PhaseGlobals& g = frame.globals;
    g.startLevel = cursor;
    frame.rebuild = true;
    state[gs::LevelSelectOpen] = 0;
    g.continueAllowed = 0;
    Game_SetPhase(state, PhasePlaying);
    frame.context.interludesCompleted = 0;
    state[gs::Score] = 0;
    state[gs::InterludeCountdown] = 2;
    // StartInterlude raises this count and adds 3 for the next countdown, so the gap after the
    // first interlude is 4 levels, after the second 5, and so on.
    g.interludeCount = 0;
    ClearRunCounters(frame);
    state[gs::Lives] = 3;
    state[gs::LevelNumber] = cursor;
    g.startLevelCopy = cursor;
    frame.context.startedAtLevelZero = cursor == 0 ? 1 : 0;
    FreeFloatingTexts();
    SetHudPanelForm(kHudCounter);
}

// Direction bits of the active player's stick; only the sign of each word counts.
uint32_t StickBits(const PhaseFrame& frame)
{
    int32_t vertical = frame.context.stickVertical[frame.user];
    int32_t horizontal = frame.context.stickHorizontal[frame.user];
    // Each axis has one sign, so opposite directions can't both be set, and a word of 0 adds no
    // bit.
    uint32_t bits = 0;
    if (vertical > 0)
        bits |= pad::kUp;
    if (vertical < 0)
        bits |= pad::kDown;
    if (horizontal > 0)
        bits |= pad::kRight;
    if (horizontal < 0)
        bits |= pad::kLeft;
    return bits;
}

// Moves the cursor (each move on the result of the one before) and lets the
// background follow it.
void MoveCursor(PhaseFrame& frame, uint32_t moves)
{
    PhaseGlobals& g = frame.globals;
    int32_t limit = g.selectLimit;
    // Keeps the cursor, LevelNumber and the requested background in step, so every move has to go
    // through it.
    auto apply = [&](int32_t cursor) {
        g.selectCursor = cursor;
        frame.state[gs::LevelNumber] = cursor;
        RequestLevelScene(frame, cursor);
    };
    if (moves & pad::kLeft)
        apply(std::max(int32_t(g.selectCursor) - 1, 0));
    if (moves & pad::kRight)
        apply(std::min(int32_t(g.selectCursor) + 1, limit));
    // Left and right stop at the ends, but up and down wrap by the limit. With a limit of 25, up
    // from 20 gives 36 and then 11, and down from 5 gives -11 and then 14. PrepareLevelSelect
    // never sets a limit below 25, more than one row, so the result stays within 0 and the limit.
    if (moves & pad::kUp) {
        int32_t cursor = int32_t(g.selectCursor) + kCursorRow;
        apply(cursor > limit ? cursor - limit : cursor);
    }
    if (moves & pad::kDown) {
        int32_t cursor = int32_t(g.selectCursor) - kCursorRow;
        apply(cursor < 0 ? cursor + limit : cursor);
    }
}

void DrawLevelSelect(PhaseFrame& frame)
{
    PhaseCalls& calls = Phase_Calls();
    float x = img::LevelSelectTextX();
    calls.selectStyle(1);
    if (frame.context.selectedLevelLocked == 0) {
        int32_t cursor = frame.globals.selectCursor;
        // The bounds check keeps a cursor outside the level range from reading past the score
        // array, and such a cursor shows a best of 0.
        int32_t best = uint32_t(cursor) < kLevelCount
                           ? int32_t(frame.context.profile.bestTotalScore[cursor])
                           : 0;
        Text_FormatThousands(best, kNumberTextAddr);
        crt::sprintf(kLineTextAddr, sizeof(PhaseGlobals::lineText),
                     PhaseText(frame, text_row::kLevelSelectLine), cursor + 1, kNumberTextAddr);
        calls.setBlend(render::blend::kOn, render::blend::kSourceAlpha,
                       render::blend::kOneMinusSourceAlpha);
        DrawLine(frame, kLineTextAddr, 1, x, img::LevelSelectTextY[0]);
        DrawLine(frame, PhaseText(frame, text_row::kLevelSelectStick), 1, x,
                 img::LevelSelectTextY[1]);
        DrawLine(frame, PhaseText(frame, text_row::kLevelSelectFooter), 1, x,
                 img::LevelSelectTextY[2]);
    } else {
        calls.setBlend(render::blend::kOn, render::blend::kSourceAlpha,
                       render::blend::kOneMinusSourceAlpha);
        DrawLine(frame, PhaseText(frame, text_row::kLevelLocked), 1, x, img::LevelSelectTextY[0]);
        DrawLine(frame, PhaseText(frame, text_row::kLevelLockedHint), 1, x,
                 img::LevelSelectTextY[1]);
        DrawLine(frame, PhaseText(frame, text_row::kLevelLockedFooter), 1, x,
                 img::LevelSelectTextY[2]);
    }
    calls.setBlend(render::blend::kOn, render::blend::kOne, render::blend::kOne);
}

} // namespace

void Phase_TitleMenu(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    PhaseGlobals& g = frame.globals;
    g.scoreFactor = img::BaseSpeed();
    g.continueAllowed = 0;
    g.announcedEvents = 0;
    g.levelStartScore = 0;
    ResetSpeed(frame);
    // A remembered start level the current profile hasn't reached falls back to the first one,
    // before the cursor is set from it.
    if (Profile_HighestLevel(frame.context.profile) < g.startLevel)
        g.startLevel = 0;
    Game_SetPhaseScreen(state, PhaseScreenTitle);
    g.selectCursor = int32_t(g.startLevel);
    if (state[gs::CueSequenceControl] == 2)
        state[gs::CueSequenceControl] = -1;

    int32_t result = Phase_Calls().frontEndRun();
    frame.rebuild = result == 1;
    Phase_Calls().resetRoundValues(frame.rebuild ? 1 : 0);
    if (result != 1)
        return;

    FillControlCharStrings(frame);
    frame.reqBank = 0;
    frame.reqBlock = 2;
    // Arms the start bonus that AddStartBonus pays and clears at the first level end outside the
    // tutorial.
    frame.context.startBonus = 1;
    state[gs::MusicFadeRate] = img::ChoiceMusicFadeRate();
    state[gs::AmbienceFadeRate] = img::ChoiceAmbienceFadeRate();
    state[gs::RunStartWord] = 0;
    Game_SetPhase(state, PhaseStartChoice);
    Game_SetPhaseScreen(state, PhaseScreenGetReady);
    // Repeated because the reset above ran before the front end, so the start choice begins at
    // base speed whatever that call did to the option.
    ResetSpeed(frame);
}

void Phase_StartChoice(PhaseFrame& frame)
{
    if (frame.pressed & pad::kAccept)
        PrepareLevelSelect(frame);
    else if (frame.pressed & pad::kX)
        StartTutorial(frame);
    // Not part of the chain above: cancel pressed together with accept or X is handled last, and
    // the title menu wins. The texts are still drawn in the frame that leaves this phase.
    if (frame.pressed & pad::kCancel)
        BackToTitle(frame);

    PhaseCalls& calls = Phase_Calls();
    float x = img::StartChoiceTextX();
    calls.selectStyle(1);
    calls.setBlend(render::blend::kOn, render::blend::kSourceAlpha,
                   render::blend::kOneMinusSourceAlpha);
    DrawLine(frame, PhaseText(frame, text_row::kStartChooseLevel), 1, x, img::StartChoiceTextY[0]);
    DrawLine(frame, PhaseText(frame, text_row::kStartTutorial), 1, x, img::StartChoiceTextY[1]);
    DrawLine(frame, PhaseText(frame, text_row::kStartChoiceBack), 1, x, img::StartChoiceTextY[2]);
    calls.setBlend(render::blend::kOn, render::blend::kOne, render::blend::kOne);
}

void Phase_LevelSelect(PhaseFrame& frame)
{
    PhaseGlobals& g = frame.globals;
    uint32_t bits = StickBits(frame);
    // Keeps only the stick directions that are set now and were not set last frame. Up held while
    // right is added gives right alone, so a held stick moves the cursor once. Button presses are
    // merged in, and the same direction from both sources counts as one move.
    uint32_t moves = frame.pressed | (bits & (bits ^ uint32_t(g.stickBitsPrevious)));
    g.stickBitsPrevious = bits;
    MoveCursor(frame, moves);

    frame.context.selectedLevelLocked =
        frame.state[gs::LevelNumber] > frame.context.selectableLevels ? 1 : 0;

    if (frame.pressed & pad::kAccept) {
        int32_t cursor = g.selectCursor;
        // The cursor can go past the selectable levels, so the check is needed here. With 9
        // selectable, the cursor reaches 25 but only 0 to 8 start a run.
        if (cursor < frame.context.selectableLevels)
            StartRun(frame, cursor);
        else
            Phase_Calls().playCue(cue::kLocked);
    }
    if (frame.pressed & pad::kCancel) {
        BackToTitle(frame);
        g.continueAllowed = 0;
    }
    DrawLevelSelect(frame);
}

} // namespace phases

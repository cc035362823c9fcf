/*
 * Runs the pause, game over and results phases for one frame at a time on a PhaseFixture and
 * checks what they leave behind. A test seeds the phase and the values its body reads, calls Frame
 * with the pressed buttons, then compares game state, context, globals, guest memory and recorded
 * calls. The phases hand values on: quitting a run stores the result level index and withdraws the
 * continue offer, game over starts a new run from that index, and the results panel reads it to
 * name a level. Table cases build a fresh fixture each time round the loop.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/core/game_state.h"
#include "game/core/image_layout_phases.h"
#include "game/core/pad_buttons.h"
#include "game/flow/phase_bodies.h"
#include "game/flow/phase_machine.h"
#include "game/text/floating_text.h"
#include "tests/game/flow/phase_fixture.h"

namespace {

using vell::test::PhaseFixture;

// The front end's answer picks the outcome: 4 resumes, 3 keeps the menu open with run state 2 and
// the world still paused, 0 and 7 end the run. An ended run goes to game over when the tutorial
// state is -1 and to the title when it is 0.
TEST(PhasePause, FrontEndAnswers)
{
    struct Case {
        const char* what;
        int32_t answer, pausedFrom, tutorial, override;
        bool frontEndQuits; // the front end sets 999 itself
        int32_t phase, runState, paused;
    };
    const Case cases[] = {
        {"resume into play", 4, 1, -1, 0, false, PhasePlaying, 0, 0},
        {"resume into the interlude", 4, 2, -1, 1, false, PhaseInterlude, 0, 0},
        {"menu still open", 3, 1, -1, 0, false, PhasePause, 2, 1},
        {"quit: game over", 0, 1, -1, 0, false, PhaseGameOver, 1, 0},
        {"quit from the tutorial: title", 7, 1, 0, 0, false, PhaseTitleMenu, 0, 0},
        {"the front end quit the game", 0, 1, -1, 0, true, PhaseQuit, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhaseFixture game;
        game.state[gs::GamePhase] = PhasePause;
        game.state[gs::WorldPaused] = c.pausedFrom;
        game.state[gs::TutorialState] = c.tutorial;
        game.state[gs::Score] = 3000;
        game.state[gs::LevelNumber] = 14;
        game.context.runState = 2;
        game.context.worldReadyOverride = c.override;
        game.context.profile.highestLevel = 8;
        // Starts at 1 so that both outcomes show: a quit must clear it, a resume or an open menu
        // must leave it alone.
        game.globals.continueAllowed = 1;
        game.frontEndResult = c.answer;
        if (c.frontEndQuits) {
            // The front end ends the game from inside its frame.
            phases::Phase_Calls().frontEndRun = [] {
                // The lambda returns 0, which is also a quit answer. The pause phase therefore has
                // to notice that the phase changed during the call, or it would replace PhaseQuit
                // with PhaseGameOver.
                Game_State()[gs::GamePhase] = PhaseQuit;
                return 0;
            };
        }
        game.Frame();
        EXPECT_EQ(game.state[gs::GamePhase], c.phase);
        EXPECT_EQ(game.context.runState, c.runState);
        EXPECT_EQ(game.state[gs::WorldPaused], c.paused);
        // PhaseQuit does not count as a quit here. When the front end changes the phase itself,
        // the continue offer is expected to stay at 1, as after a resume.
        bool quit = c.phase == PhaseGameOver || c.phase == PhaseTitleMenu;
        if (quit) {
            EXPECT_EQ(game.context.endedRunScore, 3000);
            EXPECT_EQ(game.context.endedRunLevel, 14);
            // The ended run's level 14 lies above the 8 stored in the profile, so quitting raises
            // the profile.
            EXPECT_EQ(game.context.profile.highestLevel, 14);
            EXPECT_EQ(game.globals.continueAllowed, 0);
        } else {
            EXPECT_EQ(game.globals.continueAllowed, 1);
        }
        if (c.phase == PhaseGameOver) {
            // The results and the chart name level 14 (index 13) with the run's score.
            EXPECT_EQ(game.globals.resultLevel, 13);
            EXPECT_EQ(game.memory.read<int32_t>(phases::Phase_ResultLevelIndexAddr()), 13);
            EXPECT_EQ(game.globals.resultWords[0], 1) << "the chart restarts from the run";
            EXPECT_EQ(game.globals.runLevelScores[13], 3000);
            EXPECT_EQ(game.globals.runLevelScores[14], 0);
        }
    }
}

// Neither block sets frontEndResult, so the fixture's default answer applies, and the pause phase
// takes it as a quit. With the tutorial state at -1 the run ends in game over; with 0 it goes
// straight to the title and the run values are reset.
TEST(PhasePause, QuitDuringAnInterludeAndFromTheTutorial)
{
    {
        PhaseFixture game;
        game.state[gs::GamePhase] = PhasePause;
        game.state[gs::TutorialState] = -1;
        game.context.worldReadyOverride = 1;
        game.SetWord(text::kFloatTextActiveAddr, 1);
        game.Frame();
        EXPECT_EQ(game.state[gs::GamePhase], PhaseGameOver);
        EXPECT_EQ(game.state[gs::PhaseScreen], 1);
        EXPECT_EQ(game.context.requestedMusicCommand, 1);
        EXPECT_FLOAT_EQ(game.state[gs::MusicFadeRate], img::QuitMusicFadeRate());
        EXPECT_FLOAT_EQ(game.state[gs::AmbienceFadeRate], img::QuitAmbienceFadeRate());
        // The request outlives the pause: game over reads it, goes to the title instead of
        // continuing, and clears it, as ContinueOrBack checks.
        EXPECT_EQ(game.context.backRequested, 1);
        EXPECT_EQ(game.Word(text::kFloatTextActiveAddr), 0);
    }
    {
        PhaseFixture game;
        game.state[gs::GamePhase] = PhasePause;
        game.state[gs::TutorialState] = 0;
        // Score, lives and cursor start away from 0, 3 and 0, so the reset on the way to the title
        // is visible.
        game.state[gs::Score] = 50;
        game.state[gs::Lives] = 1;
        game.globals.selectCursor = 6;
        game.MakeAvatar();
        // The avatar has to be made before its countdown can be set; the quit must bring the 30
        // down to 0.
        game.Avatar().deathCountdown = 30;
        game.Frame();
        EXPECT_EQ(game.state[gs::GamePhase], PhaseTitleMenu);
        EXPECT_EQ(game.state[gs::TutorialState], -1);
        EXPECT_EQ(int32_t(game.Avatar().deathCountdown), 0);
        EXPECT_EQ(game.state[gs::Score], 0);
        EXPECT_EQ(game.state[gs::Lives], 3);
        EXPECT_EQ(game.globals.selectCursor, 0);
        EXPECT_EQ(game.context.backRequested, 0);
    }
}

// Buttons count only once the front end answers 0: with answer 1, A does nothing. A continues if a
// continue is offered and no back request is pending, and going back is decided after that, so it
// wins when both apply.
TEST(PhaseGameOver, ContinueOrBack)
{
    struct Case {
        const char* what;
        int32_t answer;
        uint32_t pressed;
        int32_t continueAllowed, backRequested;
        int32_t phase;
    };
    // The mask 0x1020 is A (0x1000) together with 0x0020, the bit the results table labels Back.
    // The continue comes first and the back step then puts PhaseTitleMenu in its place.
    const Case cases[] = {
        {"nothing chosen in the front end yet", 1, 0x1000, 1, 0, PhaseGameOver},
        {"A continues", 0, 0x1000, 1, 0, PhasePlaying},
        {"no continue offered", 0, 0x1000, 0, 0, PhaseGameOver},
        {"B goes back", 0, 0x2000, 1, 0, PhaseTitleMenu},
        {"a back request hides A", 0, 0x1000, 1, 1, PhaseTitleMenu},
        {"A and B: continue, then back", 0, 0x1020, 1, 0, PhaseTitleMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhaseFixture game;
        game.state[gs::GamePhase] = PhaseGameOver;
        // A start value of 7 shows that the phase writes 1 in all six cases, even when it leaves
        // for the title.
        game.state[gs::PhaseScreen] = 7;
        game.globals.continueAllowed = c.continueAllowed;
        game.context.backRequested = c.backRequested;
        game.frontEndResult = c.answer;
        game.Frame(c.pressed);
        EXPECT_EQ(game.state[gs::GamePhase], c.phase);
        EXPECT_EQ(game.state[gs::PhaseScreen], 1);
        if (c.phase == PhaseTitleMenu) {
            EXPECT_EQ(game.context.backRequested, 0);
        }
    }
}

// Continuing begins a fresh run at the stored result level: the index is limited to 99, the score
// and the per-level scores are cleared, and the scene is rebuilt once.
TEST(PhaseGameOver, ContinueStartsAtTheChosenLevel)
{
    struct Case {
        int32_t chosen, shuffled, orderEntry;
        int32_t level, stored, block, bank;
    };
    // The low four bits of the scene number give the block, the rest plus one the bank. Level 99
    // gives block 3, bank 7. In the shuffled row level 40 keeps its number, but its scene comes
    // from order entry 77: block 13, bank 5.
    const Case cases[] = {
        {150, 0, 0, 99, 99, 99 & 15, (99 >> 4) + 1},
        {0, 0, 0, 0, 0, 0, 1},
        {40, 1, 77, 40, 40, 77 & 15, (77 >> 4) + 1},
    };
    for (const Case& c : cases) {
        PhaseFixture game;
        game.state[gs::GamePhase] = PhaseGameOver;
        game.globals.continueAllowed = 1;
        game.globals.scoreFactor = 2.5f;
        game.globals.announcedEvents = 0xF0;
        game.state[gs::Score] = 800;
        game.globals.runLevelScores[0] = 7907; // the ended run's score in level 1
        // For level 0 this replaces the 7907 above; in the other rows two levels hold a score, so
        // clearing only the current one would fail.
        game.globals.runLevelScores[c.level] = 800;
        game.context.shuffledOrder = c.shuffled;
        // The same limit of 99 keeps the write inside the table when the chosen index is 150.
        game.globals.levelOrder[c.chosen < 100 ? c.chosen : 99] = c.orderEntry;
        game.SetWord(phases::Phase_ResultLevelIndexAddr(), c.chosen);
        game.Frame(pad::kAccept);
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(game.state[gs::GamePhase], PhasePlaying);
        EXPECT_EQ(game.state[gs::LevelNumber], c.level);
        EXPECT_EQ(game.globals.startLevel, c.level);
        EXPECT_EQ(game.globals.selectCursor, c.level);
        // The limited index is written back here, 150 becoming 99, whereas the results panel
        // leaves the stored word as it is.
        EXPECT_EQ(game.Word(phases::Phase_ResultLevelIndexAddr()), c.stored);
        EXPECT_EQ(game.state[gs::ScenePairs][0], c.block);
        EXPECT_EQ(game.state[gs::ScenePairs][1], c.bank);
        EXPECT_EQ(game.context.startedAtLevelZero, c.level == 0 ? 1 : 0);
        EXPECT_EQ(game.context.startBonus, 1);
        EXPECT_EQ(game.globals.continueAllowed, 0) << "a continue is offered once";
        EXPECT_FLOAT_EQ(game.globals.scoreFactor, img::BaseSpeed());
        EXPECT_EQ(game.globals.announcedEvents, 0u);
        EXPECT_EQ(game.state[gs::Score], 0);
        EXPECT_EQ(game.state[gs::InterludeCountdown], 2);
        EXPECT_EQ(game.Count("sceneRebuild"), 1);
        for (int32_t level = 0; level < 100; ++level)
            EXPECT_EQ(int32_t(game.globals.runLevelScores[level]), 0)
                << "the new run has no score in level " << level + 1;
    }
}

// Screen 3 leaves on B or Back whatever the score word and award count hold, and does not run the
// front end. Screen 4 runs it once and lets B through only when both values are 0.
TEST(PhaseResults, LeavingTheResults)
{
    struct Case {
        const char* what;
        int32_t screen, endedScore, awards;
        uint32_t pressed;
        bool leaves;
        int frontEndRuns;
    };
    const Case cases[] = {
        {"tutorial result: B leaves", 3, 500, 1, 0x2000, true, 0},
        {"tutorial result: Back leaves", 3, 0, 0, 0x0020, true, 0},
        {"game done: B leaves once all is sent", 4, 0, 0, 0x2000, true, 1},
        {"game done: score word still set", 4, 500, 0, 0x2000, false, 1},
        {"game done: awards still queued", 4, 0, 2, 0x2000, false, 1},
        {"nothing pressed", 4, 0, 0, 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhaseFixture game;
        game.state[gs::GamePhase] = PhaseResults;
        game.state[gs::PhaseScreen] = c.screen;
        game.state[gs::LevelNumber] = 9;
        game.context.endedRunScore = c.endedScore;
        game.context.awardCount = c.awards;
        game.context.resultsPanelFlag = 1;
        game.Frame(c.pressed);
        EXPECT_EQ(game.state[gs::GamePhase], c.leaves ? PhaseTitleMenu : PhaseResults);
        // The level number is reset only on leaving; a refused press must keep the 9.
        EXPECT_EQ(game.state[gs::LevelNumber], c.leaves ? 0 : 9);
        EXPECT_EQ(game.Count("frontEndRun"), c.frontEndRuns);
    }
}

TEST(PhaseResults, TutorialResultAndLevelPanel)
{
    {
        PhaseFixture game;
        game.state[gs::GamePhase] = PhaseResults;
        game.state[gs::PhaseScreen] = 3;
        game.state[gs::Score] = 1234567;
        game.Frame();
        EXPECT_EQ(game.Drawn(), (std::vector<std::string>{"Score 1,234,567", "B: back"}));
    }
    struct Case {
        int32_t chosen, shuffled, runScore;
        std::vector<std::string> drawn;
        // Colour argument of the last string drawn, which is the "This run" line.
        uint32_t lastColour;
    };
    // Sample data: the reference score of level i is 10,000 x (i + 1); the
    // rank title is that of rank k = 10 x value / reference (19 and up one
    // less): 0 "Novice I", 2 "Novice III", 5 "Cadet I", 10 "Pilot I".
    const Case cases[] = {
        {4,
         0,
         25000,
         {"Congratulations!", "Every level is cleared.", "Level 5: Amber Bloom",
          "Target  50,000  Pilot I", "Best brought in  10,000  Novice III",
          "This run  25,000  Cadet I"},
         0xF0F0F0FF},
        {250,
         1,
         0,
         {"Congratulations!", "Every level is cleared.", "Level 100: Seeded",
          "Target  1,000,000  Pilot I", "Best brought in  0  Novice I", "This run"},
         0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        PhaseFixture game;
        game.state[gs::GamePhase] = PhaseResults;
        game.state[gs::PhaseScreen] = 4;
        game.context.resultsPanelFlag = 0;
        game.context.shuffledOrder = c.shuffled;
        game.SetWord(phases::Phase_ResultLevelIndexAddr(), c.chosen);
        // Mirrors the limit the panel applies, so that the scores below land on the level it
        // shows: 250 reads as index 99, named "Level 100".
        int32_t level = std::min(c.chosen, 99);
        // For level 4 the reference is 50,000, so a best of 10,000 gives rank 10 x 10,000 / 50,000
        // = 2, "Novice III", and the run's 25,000 gives 5, "Cadet I". A best of 0 is still printed
        // with its rank, while a run score of 0 leaves the line bare and in the other colour.
        game.context.profile.bestTotalScore[level] = level == 4 ? 10000 : 0;
        game.globals.runLevelScores[level] = c.runScore;
        game.Frame();
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(game.Drawn(), c.drawn);
        auto strings = game.Calls("drawString");
        ASSERT_FALSE(strings.empty());
        EXPECT_EQ(uint32_t(strings.back()->args[1]), c.lastColour);
        if (c.shuffled) {
            // The name of the hundredth level has no seed after it.
            auto names = game.Calls("makeSeededName");
            ASSERT_EQ(names.size(), 1u);
            EXPECT_EQ(names[0]->args[0], 0);
        }
        // The chosen index is limited for reading, not written back.
        EXPECT_EQ(game.Word(phases::Phase_ResultLevelIndexAddr()), c.chosen);
    }

    // On screen 1 with the panel flag set, the results phase must draw no text at all.
    PhaseFixture hidden;
    hidden.state[gs::GamePhase] = PhaseResults;
    hidden.state[gs::PhaseScreen] = 1;
    hidden.context.resultsPanelFlag = 1;
    hidden.Frame();
    EXPECT_TRUE(hidden.Drawn().empty());
}

} // namespace

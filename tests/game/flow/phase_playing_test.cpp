/*
 * Tests play itself: how a completed level pays its tally and ends, what comes next, where scores
 * are filed, and how play pauses or ends in game over. The level-end cases start from LevelEnd,
 * whose player is already past the completion mark, so two frames are enough. The first frame pays
 * the tally; the second files the score and picks the next scene, an interlude or the results.
 * addScore is only recorded, so the tally does not change Score here.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "game/core/game_state.h"
#include "game/core/image_layout_phases.h"
#include "game/elements/hud_panel/hud_panel.h"
#include "game/flow/phase_bodies.h"
#include "game/flow/phase_machine.h"
#include "game/text/floating_text.h"
#include "tests/game/flow/phase_fixture.h"

namespace {

using phases::kHudChart;
using phases::kHudCounter;
using phases::SetHudPanelForm;
using vell::test::PhaseFixture;

// A run in phase 0 with a player whose level is complete.
struct LevelEnd : PhaseFixture {
    LevelEnd()
    {
        state[gs::GamePhase] = PhasePlaying;
        state[gs::TutorialState] = -1;
        state[gs::Lives] = 3;
        state[gs::LevelNumber] = 5;
        // One more than a single level end uses up, so a test that ends one level gets the next
        // level and not an interlude.
        state[gs::InterludeCountdown] = 2;
        state[gs::Multiplier] = 1;
        context.speedOption = 1.0f;
        // Clears the record and with it levelEndTimer, and must come before the Avatar() writes
        // below, which need its address.
        MakeAvatar();
        Avatar().transitionOffset = 2.0f; // above the completion threshold 1.0
        // With speedOption 1.0 the timer grows by 250 a frame: 250, then 500.
        Avatar().timeScale = 250.0f;
        globals.scoreFactor = 1.0f;
        state[gs::PhaseScreen] = 0;
    }
    // Frames until the level-end timer has passed 400 (tally, 250, 500).
    void RunToLevelEnd()
    {
        for (int i = 0; i < 2; ++i)
            Frame();
    }
};

TEST(PhasePlaying, TallyOnceThenTimerThenLevelEnd)
{
    LevelEnd game;
    game.state[gs::PickupCount] = 4;
    game.state[gs::Score] = 20000;
    game.globals.levelStartScore = 15000;
    game.SetWord(phases::Phase_WorldTalliesAddr(), 3);
    game.Avatar().specialCount = 5;
    game.SetWord(phases::Phase_BonusPickupFlagAddr(), 1);

    game.Frame();
    // Lives x 10000 + (tally 0 x factor) x 100 + pickups x 1000.
    auto scores = game.Calls("addScore");
    // One call carries all three bonuses: 30000 + 1500 + 4000 = 35500.
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0]->args[0], 30000 + 1500 + 4000);
    EXPECT_EQ(game.TextAt(phases::kTallyLinesAddr + 1 * phases::kTextBytes),
              "PICKUPS  4000  X MULTIPLIER");
    EXPECT_EQ(game.TextAt(phases::kTallyLinesAddr + 2 * phases::kTextBytes),
              "TARGET BONUS  1500  X MULTIPLIER");
    EXPECT_EQ(game.TextAt(phases::kTallyLinesAddr + 3 * phases::kTextBytes),
              "LIVES BONUS  30000  X MULTIPLIER");
    // The completed level counts: one more level before the interlude.
    EXPECT_EQ(game.state[gs::InterludeCountdown], 1);
    EXPECT_EQ(game.TextAt(phases::kTallyLinesAddr + 4 * phases::kTextBytes),
              "LEVELS TO THE INTERLUDE  1");
    EXPECT_EQ(game.TextAt(phases::kTallyLinesAddr), "RANK  Cadet I");
    auto spawns = game.Calls("updateFloatingTexts");
    // The first call is the frame's regular text update, the second the spawn of the tally.
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_EQ(spawns[1]->args, (std::vector<int64_t>{img::PhaseTallyText, 0, 1}));
    // The 1500 above was still worked out with factor 1.0; the factor rises afterwards.
    EXPECT_FLOAT_EQ(game.globals.scoreFactor, 1.05f);
    EXPECT_EQ(int32_t(game.Avatar().levelEndTimer), 250);

    game.Clear();
    game.Frame();
    EXPECT_EQ(game.Count("addScore"), 0) << "the tally shows once";
    EXPECT_EQ(int32_t(game.Avatar().levelEndTimer), 500);
    // Next level: block 5 of bank 1, cue 2, the run's score recorded.
    EXPECT_EQ(game.state[gs::ScenePairs][0], 5);
    EXPECT_EQ(game.state[gs::ScenePairs][1], 1);
    // at(0) throws when no cue was recorded, so a missing call fails the test instead of reading
    // past the list.
    EXPECT_EQ(game.Calls("playCue").at(0)->args[0], 2);
    // Still 20000 and not 55500, as the recorded addScore leaves Score alone.
    EXPECT_EQ(game.globals.runLevelScores[5], 20000) << "filed by LevelNumber";
    EXPECT_EQ(game.globals.levelStartScore, 20000);
    EXPECT_EQ(game.state[gs::GamePhase], PhasePlaying);
}

// A life lost while the level ends starts the player's level-end timer again
// (the respawn clears it): the level still pays its tally and counts toward
// the interlude once, and ends when the timer has run again.
TEST(PhasePlaying, ALifeLostWhileTheLevelEndsShowsTheTallyOnce)
{
    LevelEnd game;
    game.state[gs::Score] = 20000;
    // Pays the tally and takes the countdown from 2 to 1, which must not happen again for this
    // level.
    game.Frame();
    ASSERT_EQ(game.Count("addScore"), 1);
    ASSERT_EQ(game.state[gs::InterludeCountdown], 1);
    const int32_t score = game.state[gs::Score];

    game.Avatar().levelEndTimer = 0; // the respawn
    game.Clear();
    game.Frame();
    EXPECT_EQ(game.Count("addScore"), 0) << "no second tally";
    EXPECT_EQ(game.state[gs::InterludeCountdown], 1) << "the level counted once";
    EXPECT_EQ(game.state[gs::Score], score);
    EXPECT_EQ(int32_t(game.Avatar().levelEndTimer), 250);
    game.Frame();
    EXPECT_EQ(game.Calls("playCue").at(0)->args[0], 2) << "the level ends";

    // The next level's tally shows again.
    game.state[gs::LevelNumber] = 6;
    // A new LevelNumber with the timer at 0 stands for the next level; the once-only rule must not
    // outlast the level whose tally was paid.
    game.Avatar().levelEndTimer = 0;
    game.Clear();
    game.Frame();
    EXPECT_EQ(game.Count("addScore"), 1);
}

TEST(PhasePlaying, LevelEndWaitsForTheFrameFlagAndTheGuard)
{
    // The two holds are tried one at a time, since either alone must keep the level from ending.
    for (int which = 0; which < 2; ++which) {
        LevelEnd game;
        if (which == 0)
            game.state[gs::InGameFrameFlag] = 1;
        else
            game.memory.write<int32_t>(img::LevelEndGuard.addr, 1);
        game.RunToLevelEnd();
        game.Frame();
        EXPECT_EQ(game.Count("playCue"), 0) << which;
        // The timer keeps running while the end is held: three frames of 250 reach 750, well past
        // 400.
        EXPECT_EQ(int32_t(game.Avatar().levelEndTimer), 750) << which;
    }
}

TEST(PhasePlaying, LevelEndTimerSaturates)
{
    LevelEnd game;
    // Adding 250 here would overflow a signed 32-bit timer and could turn it negative, below the
    // limit; it stops at the maximum instead.
    game.Avatar().levelEndTimer = std::numeric_limits<int32_t>::max() - 10;
    game.state[gs::InGameFrameFlag] = 1;
    game.Frame();
    EXPECT_EQ(int32_t(game.Avatar().levelEndTimer), std::numeric_limits<int32_t>::max());
}

TEST(PhasePlaying, WhatFollowsALevel)
{
    struct Case {
        const char* what;
        int32_t tutorial, level, countdown, interludes;
        int32_t phase, block, bank, screen;
        bool rebuilt;
        int32_t hudForm; // the HUD panel's form: the counter of play, hidden, or the chart
    };
    // Level 20 maps to block 20 % 16 = 4 of bank 20 / 16 + 1 = 2. The interlude's block is 4 plus
    // the interludes completed modulo 12: 13 gives 4 + 1 = 5. The last row also has a countdown of
    // 1, which by itself would start an interlude, so it shows that the end of the game goes
    // first.
    const Case cases[] = {
        {"tutorial level 3 rebuilds its scene", 0, 3, 2, 0, PhasePlaying, 0, 0, 0, true,
         kHudCounter},
        {"tutorial done at level 4: its results, the HUD as in play", 0, 4, 2, 0, PhaseResults, 3,
         0, 3, true, kHudCounter},
        {"next level", -1, 20, 2, 0, PhasePlaying, 4, 2, 0, true, kHudCounter},
        {"interlude after the last counted level", -1, 20, 1, 13, PhaseInterlude, 4 + 13 % 12, 0, 0,
         true, kHudCounter},
        {"a countdown already out still starts it", -1, 20, 0, 1, PhaseInterlude, 5, 0, 0, true,
         kHudCounter},
        {"all hundred levels", -1, 100, 1, 0, PhaseResults, 3, 0, 4, true, kHudChart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelEnd game;
        game.state[gs::TutorialState] = c.tutorial;
        game.state[gs::LevelNumber] = c.level;
        game.state[gs::InterludeCountdown] = c.countdown;
        game.state[gs::Score] = 1234;
        game.context.interludesCompleted = c.interludes;
        // Set to the counter first, so the chart in the last row can only come from the level end.
        SetHudPanelForm(kHudCounter);
        game.RunToLevelEnd();
        EXPECT_EQ(game.state[gs::GamePhase], c.phase);
        EXPECT_EQ(game.state[gs::ScenePairs][0], c.block);
        EXPECT_EQ(game.state[gs::ScenePairs][1], c.bank);
        EXPECT_EQ(game.state[gs::PhaseScreen], c.screen);
        EXPECT_EQ(game.Count("sceneRebuild"), c.rebuilt ? 1 : 0);
        EXPECT_EQ(game.Count("playCue"), 1);
        EXPECT_EQ(int32_t(hud_panel::Globals().panelForm), c.hudForm);
    }
}

// The level ends of a run: which ones start an interlude, with the interlude
// over before the next level. The count is kept in the tutorial.
TEST(PhasePlaying, InterludesComeAfterTwoThenFourFiveAndSixLevels)
{
    struct Case {
        const char* what;
        int32_t tutorial, levels;
        std::vector<int32_t> interludeAfter; // level numbers whose end starts one
    };
    // The countdown starts at 2, so level 2 starts the first interlude, which sets it to 4 and
    // covers levels 3 to 6. Then 5 leads to level 11 and 6 to level 17; the next would need seven
    // more levels, to 24, past the run's 20.
    const Case cases[] = {
        {"a run", -1, 20, {2, 6, 11, 17}},
        {"the tutorial", 0, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelEnd game;
        game.state[gs::TutorialState] = c.tutorial;
        std::vector<int32_t> seen;
        for (int32_t level = 1; level <= c.levels; ++level) {
            game.state[gs::LevelNumber] = level;
            game.Avatar().levelEndTimer = 0;
            game.RunToLevelEnd();
            if (game.state[gs::GamePhase] == PhaseInterlude) {
                seen.push_back(level);
                EXPECT_EQ(game.state[gs::InterludeCountdown], int32_t(seen.size()) + 3);
                // 3 lets the interlude finish in one frame; it goes back to 0 below so that the
                // value does not carry into the levels that follow.
                game.context.worldReadyOverride = 3;
                game.Frame();
                game.context.worldReadyOverride = 0;
            }
            ASSERT_EQ(game.state[gs::GamePhase], PhasePlaying) << level;
            EXPECT_GE(game.state[gs::InterludeCountdown], 0);
        }
        EXPECT_EQ(seen, c.interludeAfter);
    }
}

TEST(PhasePlaying, InterludeRecordsWhereToReturn)
{
    LevelEnd game;
    game.state[gs::LevelNumber] = 20;
    game.state[gs::InterludeCountdown] = 0;
    // Makes this the second interlude: the count goes to 2 and the countdown to 2 + 3 = 5.
    game.globals.interludeCount = 1;
    game.RunToLevelEnd();
    EXPECT_EQ(game.globals.interludeCount, 2);
    EXPECT_EQ(game.state[gs::InterludeCountdown], 5);
    // The scene of level 20, kept aside because the interlude puts its own pair into ScenePairs.
    EXPECT_EQ(game.globals.savedScenePair[0], 4);
    EXPECT_EQ(game.globals.savedScenePair[1], 2);
    EXPECT_EQ(game.context.worldReadyOverride, 1);
    EXPECT_EQ(game.context.requestedMusicCommand, 3);

    // The interlude waits for the world, then resumes at the saved scene.
    game.Clear();
    // worldReadyOverride is still 1, so this frame leaves the interlude running; the 3 below lets
    // it end.
    game.Frame();
    EXPECT_EQ(game.state[gs::GamePhase], PhaseInterlude);
    game.context.worldReadyOverride = 3;
    // Changed during the interlude, so the filed 9999 can only have been written on the way back
    // to play.
    game.state[gs::Score] = 9999;
    game.Frame();
    EXPECT_EQ(game.state[gs::GamePhase], PhasePlaying);
    EXPECT_EQ(game.state[gs::ScenePairs][0], 4);
    EXPECT_EQ(game.state[gs::ScenePairs][1], 2);
    EXPECT_EQ(game.context.interludesCompleted, 1);
    EXPECT_EQ(game.context.requestedMusicCommand, 1);
    // The score the interlude brings into the next level, filed by LevelNumber.
    EXPECT_EQ(game.globals.runLevelScores[20], 9999);
    // The best is taken as well because LevelEnd has three lives; with two it would stay.
    EXPECT_EQ(game.context.profile.bestTotalScore[20], 9999);
}

TEST(PhasePlaying, TheHundredthLevelEndsTheGame)
{
    LevelEnd game;
    game.state[gs::LevelNumber] = 100;
    game.state[gs::Score] = 777;
    game.globals.startLevel = 0;
    game.RunToLevelEnd();
    auto events = game.Calls("announceEvent");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->args[0], 2);
    EXPECT_EQ(events[1]->args[0], 1);
    // This index counts from 0, so level 100 is 99, while endedRunLevel and highestLevel hold 100.
    EXPECT_EQ(game.globals.resultLevel, 99);
    EXPECT_EQ(game.memory.read<int32_t>(phases::Phase_ResultLevelIndexAddr()), 99);
    EXPECT_EQ(game.globals.continueAllowed, 1);
    // Still 100 although LevelNumber is 0 after the frame: the run has to be recorded from the old
    // number, before the reset loses it.
    EXPECT_EQ(game.context.endedRunLevel, 100);
    EXPECT_EQ(game.context.endedRunScore, 777);
    EXPECT_EQ(game.context.profile.highestLevel, 100);
    EXPECT_EQ(game.context.runState, 1);
    EXPECT_EQ(game.state[gs::LevelNumber], 0);
}

// Where a run's score goes: at a level end, when an interlude resumes play
// and at game over. Every best word and every run-score word is looked at, so
// a word one place off shows as two wrong words.
TEST(PhasePlaying, TheWordsScoresAreFiledIn)
{
    enum When { kLevelEnd, kInterludeOver, kGameOver };
    struct Case {
        const char* what;
        When when;
        int32_t levelNumber, lives;
        int32_t bestWord, runWord; // -1: none written
    };
    // A level end and an interlude's return file under LevelNumber, the index of the level about
    // to start. Game over files under LevelNumber - 1, the level being played: 5 goes to index 4,
    // and 0 would give -1, so nothing is written.
    const Case cases[] = {
        {"level 5 ends: the total brought into index 5", kLevelEnd, 5, 3, 5, 5},
        {"level 1 ends", kLevelEnd, 1, 3, 1, 1},
        {"two lives left: no best", kLevelEnd, 5, 2, -1, 5},
        {"the hundredth level ends: word 100, no run entry (the table ends at 99)", kLevelEnd, 100,
         3, 100, -1},
        {"the interlude after level 20 ends", kInterludeOver, 20, 3, 20, 20},
        {"the interlude with two lives", kInterludeOver, 20, 2, -1, 20},
        {"game over in level 5 (index 4)", kGameOver, 5, 0, -1, 4},
        {"game over before a level started", kGameOver, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelEnd game;
        game.state[gs::LevelNumber] = c.levelNumber;
        game.state[gs::Lives] = c.lives;
        game.state[gs::Score] = 5000;
        switch (c.when) {
        case kLevelEnd:
            game.state[gs::InterludeCountdown] = 3;
            game.RunToLevelEnd();
            break;
        case kInterludeOver:
            // Enters the interlude directly, with no level end before it, so what is filed comes
            // from the return alone.
            game.state[gs::GamePhase] = PhaseInterlude;
            game.context.worldReadyOverride = 3;
            game.Frame();
            break;
        case kGameOver:
            game.Avatar().transitionOffset = 0.0f; // the level is not complete
            // With the row's 0 lives and no countdown left, the run ends in this frame.
            game.Avatar().deathCountdown = 0;
            game.Frame();
            ASSERT_EQ(game.state[gs::GamePhase], PhaseGameOver);
            break;
        }
        const int32_t score = 5000; // the fixture's addScore records the tally's bonuses only
        const auto& best = game.context.profile.bestTotalScore;
        for (int32_t word = 0; word < int32_t(std::size(best)); ++word)
            EXPECT_EQ(best[word], word == c.bestWord ? score : 0) << "best word " << word;
        for (int32_t word = 0; word < 100; ++word)
            EXPECT_EQ(game.globals.runLevelScores[word], word == c.runWord ? score : 0)
                << "run word " << word;
    }
}

// The best total brought into the level after the one that ended, beaten
// only with three lives; the start bonus, at the first level end of a run, is
// the best brought into the level the run started at (the one that ended).
TEST(PhasePlaying, BestScoresAndTheStartBonus)
{
    struct Case {
        const char* what;
        int32_t lives, bestBefore, startLevelBest, startBonus;
        int32_t score, best, bonusNotices, bestNotices;
    };
    // In the bonus row 5000 + 2500 = 7500 is reached before the comparison, so 7500 is also the
    // new best and the score filed for the run. With two lives the old 100 stays although 5000 is
    // higher.
    const Case cases[] = {
        {"new best with three lives", 3, 100, 0, 0, 5000, 5000, 0, 1},
        {"two lives keep the old best", 2, 100, 0, 0, 5000, 100, 0, 0},
        {"no new best below the old one", 3, 9000, 0, 0, 5000, 9000, 0, 0},
        {"start bonus: the best brought into the start level", 3, 100, 2500, 1, 7500, 7500, 1, 1},
        {"no bonus without a stored best", 3, 100, 0, 1, 5000, 5000, 0, 1},
        {"no bonus after the first level end", 3, 100, 2500, 0, 5000, 5000, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelEnd game;
        game.state[gs::Lives] = c.lives;
        game.state[gs::Score] = 5000;
        // Level 5 (index 4) ends: LevelNumber 5 is the index of the next level.
        game.context.profile.bestTotalScore[5] = c.bestBefore;
        game.context.profile.bestTotalScore[4] = c.startLevelBest;
        game.context.startBonus = c.startBonus;
        game.RunToLevelEnd();
        // The tally pays its bonuses through addScore, which the fixture records only.
        EXPECT_EQ(game.state[gs::Score], c.score);
        EXPECT_EQ(game.context.profile.bestTotalScore[5], c.best);
        EXPECT_EQ(game.context.profile.bestTotalScore[4], c.startLevelBest)
            << "the level that ended keeps its own";
        EXPECT_EQ(game.globals.runLevelScores[5], c.score);
        // Cleared even when no bonus was paid, so a later level end cannot pay it.
        EXPECT_EQ(game.context.startBonus, 0);
        int notices = 0;
        for (auto* call : game.Calls("updateFloatingTexts"))
            notices += call->args[0] == img::PhaseAnnouncementText;
        EXPECT_EQ(notices, c.bonusNotices + c.bestNotices);
        // Both notices share one text buffer. When a bonus and a best come together, the best is
        // written last, so its text is the one to expect.
        if (c.bestNotices) {
            EXPECT_EQ(game.TextAt(phases::kNoticeTextAddr),
                      "NEW BEST " + std::to_string(c.best) + " BROUGHT INTO LEVEL 6");
        } else if (c.bonusNotices) {
            EXPECT_EQ(game.TextAt(phases::kNoticeTextAddr), "START BONUS 2500");
        }
    }
}

TEST(PhasePlaying, NoticeDefinitionCarriesTheTextAndColour)
{
    LevelEnd game;
    // The stored best is 0 in a fresh fixture, so 5000 counts as a new best.
    game.state[gs::Score] = 5000;
    game.RunToLevelEnd();
    auto* notice = game.memory.as<text::FloatingTextDefinition>(img::PhaseAnnouncementText);
    EXPECT_EQ(uint32_t(notice->lineColours[0][0]), img::NoticeBestColour());
    // lines leads to a list of guest addresses, whose first entry must point to the notice buffer.
    EXPECT_EQ(game.memory.read<uint32_t>(notice->lines), phases::kNoticeTextAddr);
    EXPECT_EQ(game.TextAt(phases::kNoticeTextAddr), "NEW BEST 5000 BROUGHT INTO LEVEL 6");
}

TEST(PhasePlaying, ANewBestWithoutItsNoticeDefinitionIsStillKept)
{
    LevelEnd game;
    game.state[gs::Score] = 5000;
    // The page of the notice definition is gone: the notice keeps its looks.
    const vell::GuestAddr page = img::PhaseAnnouncementText & ~(vell::GuestMemory::kPageSize - 1);
    // The mask above rounds the definition's address down to the start of the page that holds it,
    // which works because a page size is a power of two.
    game.memory.decommit(page, vell::GuestMemory::kPageSize);
    phases::PhaseFrame frame{game.state, game.context, game.globals};
    phases::RecordBestScore(frame);
    EXPECT_EQ(game.context.profile.bestTotalScore[5], 5000);
    EXPECT_EQ(game.TextAt(phases::kNoticeTextAddr), "NEW BEST 5000 BROUGHT INTO LEVEL 6");
    EXPECT_EQ(game.Calls("updateFloatingTexts").size(), 1u);
}

TEST(PhasePlaying, PauseAndDeath)
{
    struct Case {
        const char* what;
        uint32_t pressed;
        int32_t present, guide, lives, countdown;
        int32_t phase, countdownAfter, paused;
    };
    // With lives left, a countdown of 0 has no effect; with none left, 3 falls to 2 and play goes
    // on, while 0 ends the run. In the last row Start still sets WorldPaused, but game over wins
    // the phase, which leaves paused at 1.
    const Case cases[] = {
        {"Start pauses", 0x10, 1, 0, 2, 0, PhasePause, 0, 1},
        {"a lost pad pauses", 0, 0, 0, 2, 0, PhasePause, 0, 1},
        {"the guide pauses", 0, 1, 1, 2, 0, PhasePause, 0, 1},
        {"A alone does not pause", 0x1000, 1, 0, 2, 0, PhasePlaying, 0, 0},
        {"death countdown runs", 0, 1, 0, 0, 3, PhasePlaying, 2, 0},
        {"countdown out: game over", 0, 1, 0, 0, 0, PhaseGameOver, 0, 0},
        {"Start as the countdown runs out: game over", 0x10, 1, 0, 0, 0, PhaseGameOver, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhaseFixture game;
        game.state[gs::GamePhase] = PhasePlaying;
        // The cleared avatar is below the completion mark, so no level end gets in the way.
        game.MakeAvatar();
        game.context.controllerPresent[0] = c.present;
        game.context.guideVisible = c.guide;
        game.state[gs::Lives] = c.lives;
        game.Avatar().deathCountdown = c.countdown;
        game.Frame(c.pressed);
        EXPECT_EQ(game.state[gs::GamePhase], c.phase);
        EXPECT_EQ(int32_t(game.Avatar().deathCountdown), c.countdownAfter);
        EXPECT_EQ(game.state[gs::WorldPaused], c.paused);
    }
}

TEST(PhasePlaying, GameOverRecordsTheRun)
{
    struct Case {
        int32_t level;
        int32_t recordedIndex; // -1: nothing recorded
        int32_t namedIndex;    // the level the results screen names
    };
    // Level 12 fills index 11. Level 0 gives resultLevel -1, which is kept as it is, records no
    // score and becomes 0 for the level named on the results screen.
    for (const Case& c : {Case{12, 11, 11}, Case{0, -1, 0}, Case{3, 2, 2}}) {
        SCOPED_TRACE(c.level);
        PhaseFixture game;
        game.state[gs::GamePhase] = PhasePlaying;
        game.state[gs::Lives] = 0;
        game.state[gs::LevelNumber] = c.level;
        game.state[gs::Score] = 4321;
        game.context.profile.highestLevel = 8;
        // The word just before the run scores, which a write at index -1 would hit; it is compared
        // again after the frame.
        int32_t before = game.memory.read<int32_t>(phases::kRunLevelScoresAddr - 4);
        game.Frame(); // no player record: no countdown left
        EXPECT_EQ(game.state[gs::GamePhase], PhaseGameOver);
        EXPECT_EQ(game.globals.resultLevel, c.level - 1);
        EXPECT_EQ(game.globals.resultWords[0], 1) << "the chart restarts from the run";
        EXPECT_EQ(game.memory.read<int32_t>(phases::Phase_ResultLevelIndexAddr()), c.namedIndex);
        EXPECT_EQ(game.context.endedRunScore, 4321);
        EXPECT_EQ(game.context.endedRunLevel, c.level);
        EXPECT_EQ(game.context.resultsPanelFlag, 1);
        // The stored 8 rises to 12 for level 12 but stays for levels 0 and 3.
        EXPECT_EQ(game.context.profile.highestLevel, std::max(8, c.level));
        EXPECT_EQ(game.globals.continueAllowed, 1);
        EXPECT_EQ(game.state[gs::ScenePairs][0], 1);
        EXPECT_EQ(game.state[gs::ScenePairs][1], 0);
        if (c.recordedIndex >= 0) {
            EXPECT_EQ(game.globals.runLevelScores[c.recordedIndex], 4321);
        }
        EXPECT_EQ(game.memory.read<int32_t>(phases::kRunLevelScoresAddr - 4), before);
    }
}

TEST(PhaseInterlude, PausesFromTheInterlude)
{
    for (auto [pressed, present] : {std::pair{0x10u, 1}, std::pair{0u, 0}}) {
        PhaseFixture game;
        game.state[gs::GamePhase] = PhaseInterlude;
        game.context.controllerPresent[0] = present;
        // 3 would otherwise end the interlude in this frame, so the test shows that a pause is
        // taken first.
        game.context.worldReadyOverride = 3;
        game.Frame(pressed);
        EXPECT_EQ(game.state[gs::GamePhase], PhasePause);
        // Pausing from play sets 1 and from an interlude 2, so the two can be told apart.
        EXPECT_EQ(game.state[gs::WorldPaused], 2);
        EXPECT_EQ(game.context.runState, 2);
    }
}

} // namespace

/*
 * Checks the way from the title menu through the start choice to the level select or the tutorial,
 * on a PhaseFixture driven frame by frame. The title resets the run values and waits for the front
 * end's word; the start choice works out the level limits and the level order; the level select
 * moves a cursor within those limits and starts the run. Tests seed a phase directly instead of
 * playing through the ones before it, so they also seed what the earlier phase would have left.
 * Random draws go through the crt generator, whose state is shared between fixtures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "game/core/game_state.h"
#include "game/core/image_layout_phases.h"
#include "game/core/pad_buttons.h"
#include "game/flow/phase_bodies.h"
#include "game/flow/phase_machine.h"
#include "game/text/sections.h"
#include "platform/crt/crt.h"
#include "tests/game/flow/phase_fixture.h"

namespace {

using vell::test::PhaseFixture;

// The resets happen whatever the front end answers; only the answer 1 moves on to the start
// choice. The answers 0 and 2 leave the title up with screen 0.
TEST(PhaseTitleMenu, ResetsTheRunValuesEveryFrameAndStartsOnTheFrontEndsWord)
{
    for (int32_t result : {0, 2, 1}) {
        PhaseFixture game;
        game.state[gs::GamePhase] = PhaseTitleMenu;
        game.globals.scoreFactor = 3.0f;
        game.globals.announcedEvents = 0xFF;
        // Level 20 lies above the profile's highest level of 12, so the title has to fall back to
        // level 0.
        game.globals.startLevel = 20;
        game.context.profile.highestLevel = 12;
        game.context.speedOption = 2.0f;
        game.state[gs::CueSequenceControl] = 2;
        game.frontEndResult = result;
        game.Frame();
        SCOPED_TRACE(result);
        EXPECT_FLOAT_EQ(game.globals.scoreFactor, img::BaseSpeed());
        EXPECT_EQ(game.globals.announcedEvents, 0u);
        EXPECT_EQ(game.globals.startLevel, 0) << "beyond the highest level reached";
        EXPECT_EQ(game.globals.selectCursor, 0);
        EXPECT_FLOAT_EQ(game.context.speedOption, img::BaseSpeed());
        EXPECT_FLOAT_EQ(game.context.speedRatio, 1.0f);
        EXPECT_EQ(game.state[gs::CueSequenceControl], -1);
        auto resets = game.Calls("resetRoundValues");
        ASSERT_EQ(resets.size(), 1u);
        // The argument tells the reset whether a run is about to be chosen: 1 in the frame that
        // leaves the title, 0 while it stays.
        EXPECT_EQ(resets[0]->args[0], result == 1 ? 1 : 0);
        if (result != 1) {
            EXPECT_EQ(game.state[gs::GamePhase], PhaseTitleMenu);
            EXPECT_EQ(game.state[gs::PhaseScreen], 0);
            // The expectations below hold only for the frame that goes on to the start choice.
            continue;
        }
        EXPECT_EQ(game.state[gs::GamePhase], PhaseStartChoice);
        EXPECT_EQ(game.state[gs::PhaseScreen], 2);
        EXPECT_EQ(game.context.startBonus, 1);
        EXPECT_FLOAT_EQ(game.state[gs::MusicFadeRate], img::ChoiceMusicFadeRate());
        EXPECT_FLOAT_EQ(game.state[gs::AmbienceFadeRate], img::ChoiceAmbienceFadeRate());
        EXPECT_EQ(game.state[gs::ScenePairs][0], 2);
        EXPECT_EQ(game.state[gs::ScenePairs][1], 0);
        // Code points 1..12 as one-character texts.
        for (uint32_t k = 1; k <= 12; ++k)
            EXPECT_EQ(game.TextAt(phases::kControlCharStringsAddr + (k - 1) * 8),
                      std::string(1, char(k)));
    }
}

// A or Start is looked at before X, and B after them. B can therefore still undo a choice made in
// the same frame, but the values that A prepared stay behind.
TEST(PhaseStartChoice, ButtonsAndTheirOrder)
{
    struct Case {
        const char* what;
        uint32_t pressed;
        int32_t phase, tutorial, selectOpen, continueAllowed;
        int32_t block, bank;
    };
    // With A and B together the continue word stays at -1, the value A wrote; B on this screen
    // leaves it alone, unlike B in the level select, which sets 0. Start level 3 gives block 3 &
    // 15 = 3 and bank (3 >> 4) + 1 = 1.
    const Case cases[] = {
        {"A prepares the level select", 0x1000, PhaseLevelSelect, -1, 1, -1, 3, 1},
        {"Start too", 0x0010, PhaseLevelSelect, -1, 1, -1, 3, 1},
        {"X starts the tutorial", 0x4000, PhasePlaying, 0, 0, 7, 0, 1},
        {"A wins over X", 0x5000, PhaseLevelSelect, -1, 1, -1, 3, 1},
        {"B goes back", 0x2000, PhaseTitleMenu, 5, 7, 7, 0, 0},
        {"A then B in one frame: back at the title", 0x3000, PhaseTitleMenu, -1, 1, -1, 0, 0},
        {"nothing", 0, PhaseStartChoice, 5, 7, 7, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhaseFixture game;
        game.state[gs::GamePhase] = PhaseStartChoice;
        // The 5 here and the 7s below are marker values: where a case expects them again, the
        // button must not have touched that field.
        game.state[gs::TutorialState] = 5;
        game.state[gs::LevelSelectOpen] = 7;
        game.globals.continueAllowed = 7;
        game.globals.startLevel = 3;
        game.state[gs::ScenePairs][0] = 2;
        game.Frame(c.pressed);
        EXPECT_EQ(game.state[gs::GamePhase], c.phase);
        EXPECT_EQ(game.state[gs::TutorialState], c.tutorial);
        EXPECT_EQ(game.state[gs::LevelSelectOpen], c.selectOpen);
        EXPECT_EQ(game.globals.continueAllowed, c.continueAllowed);
        EXPECT_EQ(game.state[gs::ScenePairs][0], c.block);
        EXPECT_EQ(game.state[gs::ScenePairs][1], c.bank);
        // The three prompts are drawn in all cases, also in the frame that leaves the screen.
        EXPECT_EQ(game.Drawn(),
                  (std::vector<std::string>{"A: choose a level", "X: tutorial", "B: main menu"}));
    }
}

// Opening the level select offers at least 9 levels and lets the cursor go 16 further, up to 99 at
// most. It also clears the per-level scores of the last run.
TEST(PhaseStartChoice, LevelSelectLimits)
{
    struct Case {
        int32_t highest, startLevel;
        int32_t selectable, limit, startAfter;
    };
    // Highest 3 is raised to 9 selectable, and 9 + 16 = 25 is the limit. Highest 90 would give
    // 106, which is cut to 99. Highest 20 gives 36, and start level 30 falls back to 0 because it
    // lies beyond 20.
    const Case cases[] = {
        {3, 2, 9, 25, 2},
        {90, 40, 90, 99, 40},
        {20, 30, 20, 36, 0},
    };
    for (const Case& c : cases) {
        PhaseFixture game;
        game.state[gs::GamePhase] = PhaseStartChoice;
        game.context.profile.highestLevel = c.highest;
        game.globals.startLevel = c.startLevel;
        game.globals.runLevelScores[7] = 55;
        game.Frame(pad::kAccept);
        EXPECT_EQ(game.context.selectableLevels, c.selectable) << c.highest;
        EXPECT_EQ(game.globals.selectLimit, c.limit) << c.highest;
        EXPECT_EQ(game.globals.startLevel, c.startAfter) << c.highest;
        EXPECT_EQ(game.state[gs::LevelNumber], c.startAfter);
        EXPECT_EQ(game.globals.runLevelScores[7], 0);
        EXPECT_EQ(game.context.shuffledOrder, 0);
    }
}

// With Y and 100 levels reached, the order and the level seeds depend only on the sum of the best
// scores. The generator is reseeded for the shuffle and afterwards set going again from a value
// drawn before it, so later random numbers do not depend on the scores.
TEST(PhaseStartChoice, ShuffledOrderFollowsTheBestScores)
{
    // Returns the fixture on the heap, so it stays at one address and can be inspected after its
    // frame has run.
    auto prepare = [](int32_t scoreSum, bool y, int32_t highest) {
        auto game = std::make_unique<PhaseFixture>();
        game->state[gs::GamePhase] = PhaseStartChoice;
        game->context.profile.highestLevel = highest;
        // The sum is split between the first and the last level, so a sum that missed either end
        // of the table would give other seeds.
        game->context.profile.bestTotalScore[0] = scoreSum - 10;
        game->context.profile.bestTotalScore[99] = 10;
        game->context.speedOption = 1.0f;
        crt::srand(99);
        // Y goes in through Frame's second argument, separate from the pressed buttons that carry
        // A.
        game->Frame(pad::kAccept, y ? pad::kY : 0);
        return game;
    };
    auto a = prepare(5000, true, 100);
    // Has to be drawn straight after the frame, before anything else uses the shared generator,
    // because it is compared with the expected continuation below.
    int32_t next = crt::rand();
    // Copies of the first result, taken before the second fixture runs, so the later comparison
    // does not read guest memory again.
    std::vector<int32_t> orderA, seedsA;
    for (uint32_t i = 0; i < 100; ++i) {
        orderA.push_back(a->globals.levelOrder[i]);
        seedsA.push_back(a->Word(phases::Phase_LevelSeedTableAddr() + 4 * i));
    }
    EXPECT_EQ(a->context.shuffledOrder, 1);
    EXPECT_FLOAT_EQ(a->context.speedOption, 1.25f);
    EXPECT_FLOAT_EQ(a->context.speedRatio, 1.0f / 1.25f);
    // Sorts a copy: orderA must keep its shuffled order for the comparison with the second player.
    std::vector<int32_t> sorted = orderA;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(sorted[i], i) << "a permutation of the levels";
    // The random sequence goes on from the value drawn before the shuffle.
    crt::srand(99);
    crt::rand(); // the frame's own draw
    // The second draw after srand(99) is the value kept across the shuffle and used as the new
    // seed, so the next number must be the first one from that seed.
    crt::srand(uint32_t(crt::rand()));
    EXPECT_EQ(next, crt::rand());

    // The seeds come from srand(sum of the best scores).
    crt::srand(5000);
    // The first level's seed is the very first draw after seeding, so the shuffle must not draw
    // before it.
    EXPECT_EQ(seedsA[0], crt::rand());

    // Another player with the same sum gets the same order and seeds.
    auto b = prepare(5000, true, 100);
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(b->globals.levelOrder[i], orderA[i]);
        EXPECT_EQ(b->Word(phases::Phase_LevelSeedTableAddr() + 4 * i), seedsA[i]);
    }
    // The start level's scene goes through the order.
    EXPECT_EQ(b->state[gs::ScenePairs][0], orderA[0] & 15);
    EXPECT_EQ(b->state[gs::ScenePairs][1], (orderA[0] >> 4) + 1);

    // Without Y, or with fewer than 100 levels reached, the order is plain.
    EXPECT_EQ(prepare(5000, false, 100)->context.shuffledOrder, 0);
    // One level short of 100 is enough to keep the plain order, even with Y.
    EXPECT_EQ(prepare(5000, true, 99)->context.shuffledOrder, 0);
}

// X clears the score, a tally word, the lock flag and a word of the spawn template, sets three
// lives and keeps the current speed option in speedAtTutorialStart.
TEST(PhaseStartChoice, TutorialStartsFromScratch)
{
    PhaseFixture game;
    game.state[gs::GamePhase] = PhaseStartChoice;
    game.state[gs::Score] = 400;
    game.context.speedOption = 1.5f;
    game.context.selectedLevelLocked = 1;
    game.SetWord(phases::Phase_WorldTalliesAddr() + 8, 9);
    // The address is taken before the frame, so the write and the later check go to the same
    // record.
    vell::GuestAddr spawn = game.state[gs::SpawnTemplate];
    game.memory.write<int32_t>(spawn + 0x60, 3);
    game.Frame(pad::kX);
    EXPECT_EQ(game.state[gs::Score], 0);
    EXPECT_EQ(game.state[gs::Lives], 3);
    EXPECT_FLOAT_EQ(game.globals.speedAtTutorialStart, 1.5f);
    EXPECT_EQ(game.context.selectedLevelLocked, 0);
    EXPECT_EQ(game.Word(phases::Phase_WorldTalliesAddr() + 8), 0);
    EXPECT_EQ(game.memory.read<int32_t>(spawn + 0x60), 0);
}

// The level select with 9 selectable levels (highest reached 3) unless a case says otherwise.
struct LevelSelect : PhaseFixture {
    // The fixture's constructor runs first, so these values replace its defaults. The default
    // limit of 25 is 9 + 16, the pair the start choice works out for a low highest level.
    explicit LevelSelect(int32_t selectable = 9, int32_t limit = 25)
    {
        state[gs::GamePhase] = PhaseLevelSelect;
        context.selectableLevels = selectable;
        globals.selectLimit = limit;
    }
};

// Left and right stop at 0 and at the limit. Up adds 16 and down takes 16 away; a result past
// either end wraps by the limit itself.
TEST(PhaseLevelSelect, CursorMoves)
{
    struct Case {
        int32_t cursor, limit;
        uint32_t pressed;
        int32_t after;
    };
    // From 90 with limit 99, up gives 106 - 99 = 7; from 5, down gives -11 + 99 = 88. With limit
    // 25, 9 goes up to exactly 25 without wrapping, while 10 reaches 26 and wraps to 1. Left with
    // up from 5 gives 4 + 16 = 20.
    const Case cases[] = {
        {0, 25, pad::kLeft, 0},
        {5, 25, pad::kLeft, 4},
        {25, 25, pad::kRight, 25},
        {5, 25, pad::kRight, 6},
        {90, 99, pad::kUp, 7},
        {5, 99, pad::kDown, 88},
        {20, 25, pad::kDown, 4},
        {9, 25, pad::kUp, 25},
        {10, 25, pad::kUp, 1},
        // Moves apply in order, each on the result of the one before: left, right, up, down.
        {5, 25, pad::kLeft | pad::kUp, 20},
        {0, 25, pad::kLeft | pad::kRight, 1},
    };
    for (const Case& c : cases) {
        LevelSelect game(9, c.limit);
        game.globals.selectCursor = c.cursor;
        game.Frame(c.pressed);
        SCOPED_TRACE(testing::Message() << c.cursor << " moves " << c.pressed);
        EXPECT_EQ(game.globals.selectCursor, c.after);
        EXPECT_EQ(game.state[gs::LevelNumber], c.after);
        EXPECT_EQ(game.state[gs::ScenePairs][0], c.after & 15);
        // The scene behind the menu follows the cursor in the same frame, here in the plain order.
        EXPECT_EQ(game.state[gs::ScenePairs][1], (c.after >> 4) + 1);
    }
}

// A push counts when the stick leaves 0, so two frames at 30000 move the cursor once. It has to
// return to 0 before it can move again.
TEST(PhaseLevelSelect, HeldStickMovesOncePerPush)
{
    LevelSelect game;
    game.globals.selectCursor = 5;
    game.context.stickHorizontal[0] = 30000;
    game.Frame();
    game.Frame();
    EXPECT_EQ(game.globals.selectCursor, 6);
    game.context.stickHorizontal[0] = 0;
    game.Frame();
    // Even a deflection of 1 counts as a push, taking the cursor from 6 to 7.
    game.context.stickHorizontal[0] = 1;
    game.Frame();
    EXPECT_EQ(game.globals.selectCursor, 7);
    game.context.stickHorizontal[0] = 0;
    game.context.stickVertical[0] = -5;
    game.Frame();
    // A negative vertical value moves down: 7 - 16 = -9, and adding the limit of 25 gives 16.
    EXPECT_EQ(game.globals.selectCursor, 7 - 16 + 25);
}

// Two comparisons with the 9 selectable levels are at work: a cursor above 9 is shown as locked,
// but only one below 9 can start. Cursor 9 falls between them, drawn as open and yet refused.
TEST(PhaseLevelSelect, OpenAndLockedLevels)
{
    struct Case {
        int32_t cursor;
        int32_t locked;
        bool starts;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {3,
         0,
         true,
         {"Level 4   best total brought in 0", "Stick: choose a level", "A: play   B: back"}},
        // Not above the selectable count: shown open, but A cannot start it.
        {9,
         0,
         false,
         {"Level 10   best total brought in 0", "Stick: choose a level", "A: play   B: back"}},
        {10,
         1,
         false,
         {"Locked: no run has reached this level yet", "Reach it in a run to open it", "B: back"}},
    };
    for (const Case& c : cases) {
        LevelSelect game;
        game.globals.selectCursor = c.cursor;
        game.state[gs::LevelNumber] = c.cursor;
        game.state[gs::Score] = 999;
        game.Frame(pad::kAccept);
        SCOPED_TRACE(c.cursor);
        EXPECT_EQ(game.context.selectedLevelLocked, c.locked);
        EXPECT_EQ(game.Drawn(), c.drawn);
        EXPECT_EQ(game.state[gs::GamePhase], c.starts ? PhasePlaying : PhaseLevelSelect);
        // A refused start is answered with one cue, number 57; a start plays none.
        EXPECT_EQ(game.Count("playCue"), c.starts ? 0 : 1);
        if (!c.starts) {
            EXPECT_EQ(game.Calls("playCue")[0]->args[0], 57);
            continue;
        }
        EXPECT_EQ(game.globals.startLevel, c.cursor);
        EXPECT_EQ(game.globals.startLevelCopy, c.cursor);
        EXPECT_EQ(game.state[gs::Score], 0);
        EXPECT_EQ(game.state[gs::InterludeCountdown], 2);
        EXPECT_EQ(game.context.startedAtLevelZero, 0);
        EXPECT_EQ(game.Count("sceneRebuild"), 1) << "a run rebuilds its scene";
    }
}

// The line's wording comes from string table row 91, so replacing that row in guest memory must
// change what is drawn. The level is shown counted from 1 and the score with its digits grouped.
TEST(PhaseLevelSelect, OpenLevelLineShowsNumberAndBestScore)
{
    LevelSelect game;
    // Row 91 as the format of the line.
    vell::GuestAddr row91 = text::StringTableText(91, 0);
    // Seven bytes are the six characters of the format and its closing zero, without which the
    // rest of the old row would follow.
    game.memory.writeBytes(row91,
                           std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("L%d %s"), 7));
    game.globals.selectCursor = 4;
    game.context.profile.bestTotalScore[4] = 1234567;
    game.Frame();
    ASSERT_FALSE(game.Drawn().empty());
    EXPECT_EQ(game.Drawn()[0], "L5 1,234,567");
}

// B resets the cursor and the score, withdraws the -1 in the continue word and sets the scene's
// bank back to 0.
TEST(PhaseLevelSelect, BackReturnsToTheTitle)
{
    LevelSelect game;
    game.globals.selectCursor = 5;
    game.globals.continueAllowed = -1;
    game.state[gs::Score] = 10;
    game.Frame(pad::kCancel);
    EXPECT_EQ(game.state[gs::GamePhase], PhaseTitleMenu);
    EXPECT_EQ(game.globals.selectCursor, 0);
    EXPECT_EQ(game.globals.continueAllowed, 0);
    EXPECT_EQ(game.state[gs::Score], 0);
    EXPECT_EQ(game.state[gs::ScenePairs][1], 0);
}

} // namespace

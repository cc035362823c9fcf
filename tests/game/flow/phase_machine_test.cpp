/*
 * Drives single frames of RunGamePhase and checks what surrounds a phase's own body: the fade and
 * pending mode, the transition quad, the scene pair with its rebuild, and the return to the title
 * menu on sign-out. A test sets words in the game state, calls Frame once, then compares the state
 * and the recorded calls. The phase is picked for what its body does, such as requesting a certain
 * scene pair. Cases get a fresh PhaseFixture, so no state carries over.
 */
#include <gtest/gtest.h>

#include "game/core/game_state.h"
#include "game/core/image_layout_phases.h"
#include "game/core/pad_buttons.h"
#include "game/flow/phase_bodies.h"
#include "game/flow/phase_machine.h"
#include "game/text/floating_text.h"
#include "platform/crt/crt.h"
#include "tests/game/flow/phase_fixture.h"

namespace {

using vell::test::PhaseFixture;

TEST(PhaseFrame, FadeStepsAndPendingMode)
{
    struct Case {
        // Level 0 is the clear picture and -400 fully faded; step is added once a frame, so -100
        // with step -20 ends at -120.
        int32_t level, step, pending;
        int32_t level2, step2, done, mode; // after the frame
        bool bodyRan;
    };
    const Case cases[] = {
        // Fully faded out: nothing of the frame runs.
        {-400, 0, 0, -400, 0, 0, 6, false},
        // Fading in right after a pending mode: both reset, FadeDone set, then step 0 added.
        {-400, 10, 0, 0, 0, 1, 6, true},
        // A fade that lands exactly on 0 stops there.
        {-10, 10, 0, 0, 0, 1, 6, true},
        // Fading out, still visible.
        {-100, -20, 0, -120, -20, 0, 6, true},
        // Reaching -400 takes the pending mode and starts the fade back in; nothing else runs.
        {-390, -10, 3, -400, 10, 0, 3, false},
        // Clear picture: nothing changes.
        {0, 0, 0, 0, 0, 0, 6, true},
    };
    for (const Case& c : cases) {
        PhaseFixture game;
        game.state[gs::GameMode] = 6;
        // The title menu's body calls frontEndRun once, so that count tells whether the body ran.
        game.state[gs::GamePhase] = PhaseTitleMenu;
        game.state[gs::FadeLevel] = c.level;
        game.state[gs::FadeStep] = c.step;
        game.state[gs::PendingMode] = c.pending;
        game.Frame();
        SCOPED_TRACE(testing::Message() << "level " << c.level << " step " << c.step);
        EXPECT_EQ(game.state[gs::FadeLevel], c.level2);
        EXPECT_EQ(game.state[gs::FadeStep], c.step2);
        EXPECT_EQ(game.state[gs::FadeDone], c.done);
        EXPECT_EQ(game.state[gs::GameMode], c.mode);
        EXPECT_EQ(game.state[gs::PendingMode], 0);
        EXPECT_EQ(game.Count("frontEndRun"), c.bodyRan ? 1 : 0);
        EXPECT_EQ(game.Count("drawTransition"), c.bodyRan ? 1 : 0);
        EXPECT_EQ(game.Count("updateFloatingTexts"), c.bodyRan ? 1 : 0);
    }
}

TEST(PhaseFrame, PhasesOutsideTheTableSkipTheTailButAdvanceTheRandomSequence)
{
    // -1 covers the negative side, where a check of the upper bound alone would let the index
    // through.
    for (int32_t phase : {8, 999, -1}) {
        PhaseFixture game;
        game.state[gs::GamePhase] = phase;
        game.state[gs::ScenePairs][0] = 5; // a pair that differs from the requested one
        crt::srand(1234);
        crt::rand();
        // With the same seed, the test's next draw after the frame equals this second number only
        // if the frame itself drew one.
        int32_t second = crt::rand();
        crt::srand(1234);
        game.Frame();
        EXPECT_EQ(crt::rand(), second) << phase;
        EXPECT_EQ(game.Count("setBlend"), 0) << phase;
        EXPECT_EQ(game.Count("sceneRebuild"), 0) << phase;
        // 77 is the recorder's answer to a text update, so the texts still advance although the
        // tail is skipped.
        EXPECT_EQ(game.state[gs::FloatTextStatus], 77) << phase;
        EXPECT_EQ(game.state[gs::GamePhase], phase);
    }
}

TEST(PhaseFrame, TransitionQuadFollowsTheFadeInBothLayouts)
{
    struct Case {
        uint8_t direct;
        float s;
        int32_t fade;
        // Fade -100 moves y by -1.8 x 100 = -180, from -360 to -540. In the direct layout s = 0.5
        // halves the rest to 180 but not the slope: -180 - 180 = -360.
        float x, y;
        const char* size;
    };
    // Sample data: slope -1.8, rests 360, x -640, 1280 x 720 in both layouts.
    const Case cases[] = {
        {0, 1.0f, 0, -640.0f, -360.0f, "1280.000000x720.000000"},
        {0, 1.0f, -100, -640.0f, -540.0f, "1280.000000x720.000000"},
        {1, 0.5f, -100, -320.0f, -360.0f, "640.000000x360.000000"},
    };
    for (const Case& c : cases) {
        PhaseFixture game;
        game.state[gs::GamePhase] = PhaseStartChoice;
        game.state[gs::DirectToBackBuffer] = c.direct;
        game.state[gs::InitFloatB] = c.s;
        game.state[gs::FadeLevel] = c.fade;
        // The second word of the first layer set is handed on as the quad's second argument, which
        // is why 42 shows up in args.
        game.memory.write<int32_t>(game.layerSets + 4, 42);
        game.Frame();
        auto quads = game.Calls("drawTransition");
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_FLOAT_EQ(quads[0]->y, c.y);
        EXPECT_FLOAT_EQ(quads[0]->x, c.x);
        EXPECT_EQ(quads[0]->text, c.size);
        EXPECT_EQ(quads[0]->args, (std::vector<int64_t>{0, 42, 0}));
    }

    PhaseFixture game;
    game.state[gs::GamePhase] = PhaseStartChoice;
    // With this front end screen value the quad is left out, though the phase is the same as
    // above.
    game.SetWord(phases::Phase_FrontEndScreenAddr(), 980);
    game.Frame();
    EXPECT_EQ(game.Count("drawTransition"), 0);
}

TEST(PhaseFrame, ScenePairStep)
{
    struct Case {
        const char* what;
        // cur, prev and rest are words 0-1, 2-3 and 4-5 of ScenePairs.
        int32_t cur[2], prev[2], rest[2];
        int32_t phase; // the body requests its pair (phase 6 with B requests (0, 0))
        uint32_t pressed;
        int32_t curAfter[2], prevAfter[2], restAfter[2];
        bool rebuilt;
    };
    // The last two rows differ only in rest: from (0, 0) the current pair goes back to (2, 0) and
    // rest takes the same value; with rest already (2, 0) nothing is rebuilt. The third pair thus
    // keeps the rebuild from repeating.
    const Case cases[] = {
        {"same pair, nothing recorded",
         {0, 0},
         {0, 0},
         {0, 0},
         PhaseResults,
         0x20,
         {0, 0},
         {0, 0},
         {0, 0},
         false},
        {"new pair taken and recorded",
         {3, 2},
         {3, 2},
         {0, 0},
         PhaseResults,
         0x20,
         {0, 0},
         {0, 0},
         {0, 0},
         true},
        {"return to the recorded pair",
         {1, 0},
         {2, 0},
         {0, 0},
         PhaseStartChoice,
         0,
         {2, 0},
         {2, 0},
         {2, 0},
         true},
        {"recorded pair already restored",
         {1, 0},
         {2, 0},
         {2, 0},
         PhaseStartChoice,
         0,
         {1, 0},
         {2, 0},
         {2, 0},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhaseFixture game;
        auto pairs = game.state[gs::ScenePairs];
        for (int i = 0; i < 2; ++i) {
            pairs[i] = c.cur[i];
            pairs[2 + i] = c.prev[i];
            pairs[4 + i] = c.rest[i];
        }
        game.state[gs::GamePhase] = c.phase;
        game.state[gs::PhaseScreen] = 1;
        game.context.resultsPanelFlag = 1;
        game.Frame(c.pressed);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(pairs[i], c.curAfter[i]);
            EXPECT_EQ(pairs[2 + i], c.prevAfter[i]);
            EXPECT_EQ(pairs[4 + i], c.restAfter[i]);
        }
        // A rebuild and the run of its layers go together: both happen once or neither does.
        EXPECT_EQ(game.Count("sceneRebuild"), c.rebuilt ? 1 : 0);
        EXPECT_EQ(game.Count("runLayers"), c.rebuilt ? 1 : 0);
        // The tail's blend comes last either way.
        ASSERT_FALSE(game.calls.empty());
        EXPECT_EQ(game.calls.back().name, "setBlend");
        EXPECT_EQ(game.calls.back().args, (std::vector<int64_t>{1, 1, 1}));
    }
}

TEST(PhaseFrame, RebuildFillsTheLayerSetItsBlockNames)
{
    PhaseFixture game;
    // Level index 37: block 5 of bank 3; its block names layer set 4.
    vell::GuestAddr block = game.bankBase + 16 * 3 + 5 * gs::kSceneBlockSize;
    game.memory.write<uint32_t>(block + 8, 4);
    game.state[gs::GamePhase] = PhaseLevelSelect;
    game.globals.selectLimit = 99;
    // Right moves the cursor from 36 to 37: 37 / 16 + 1 is bank 3 and 37 % 16 is block 5. The
    // limit 99 leaves room for the step.
    game.globals.selectCursor = 36;
    game.Frame(pad::kRight);
    auto rebuilds = game.Calls("sceneRebuild");
    ASSERT_EQ(rebuilds.size(), 1u);
    // Set 4 comes from the word at offset 8 of the block, so the target follows the block's
    // contents and not the level number.
    vell::GuestAddr set = game.layerSets + gs::LayerSetDistance(4);
    EXPECT_EQ(rebuilds[0]->args, (std::vector<int64_t>{set, block, 2, 1}));
    auto runs = game.Calls("runLayers");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]->args[0], set);
}

TEST(PhaseFrame, RebuildRefusesScenesItCannotReach)
{
    struct Case {
        const char* what;
        // A flag, not an address: 0 clears bank 1's table entry, 1 keeps the one the fixture made.
        uint32_t bankPointer;
        uint32_t setWord;
    };
    // Sets are numbered 0 to 7, so 8 is the first out of range. 0xFFFFFFFF reads as -1 if taken as
    // signed and would slip under a plain upper bound.
    const Case cases[] = {
        {"bank not restored", 0, 0},
        {"block names a layer set beyond the eight", 1, 8},
        {"block names a huge layer set", 1, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhaseFixture game;
        if (c.bankPointer == 0)
            game.state[gs::SceneBankTable][1] = 0;
        game.memory.write<uint32_t>(game.bankBase + 16 + 8, c.setWord);
        game.state[gs::GamePhase] = PhaseLevelSelect;
        game.globals.selectLimit = 99;
        game.globals.selectCursor = 1;
        game.Frame(pad::kLeft); // level 0: block 0 of bank 1
        // The new pair is taken even though the rebuild is refused.
        EXPECT_EQ(game.state[gs::ScenePairs][1], 1);
        EXPECT_EQ(game.Count("sceneRebuild"), 0);
        EXPECT_EQ(game.Count("runLayers"), 0);
    }
}

TEST(PhaseFrame, SignOutReturnsToTheTitleMenuInTheSameFrame)
{
    // Three phases of a run share the same exit. The game values set below differ from those
    // expected after it, so a reset that is left out shows.
    for (int32_t phase : {PhasePlaying, PhasePause, PhaseInterlude}) {
        PhaseFixture game;
        game.state[gs::GamePhase] = phase;
        game.state[gs::Score] = 5000;
        game.state[gs::Lives] = 1;
        game.state[gs::LevelNumber] = 12;
        game.state[gs::TutorialState] = 0;
        game.state[gs::WorldPaused] = 1;
        // (4, 2) differs from the title menu's (0, 0), so the return has to rebuild the scene
        // once.
        game.state[gs::ScenePairs][0] = 4;
        game.state[gs::ScenePairs][1] = 2;
        game.globals.startLevel = 7;
        game.SetWord(text::kFloatTextActiveAddr + 12, 1);
        game.context.signinStates[0] = 0;
        game.Frame();
        EXPECT_EQ(game.state[gs::GamePhase], PhaseTitleMenu);
        EXPECT_EQ(game.Count("frontEndRun"), 1) << "the title menu ran at once";
        EXPECT_EQ(game.state[gs::Score], 0);
        EXPECT_EQ(game.state[gs::Lives], 3);
        EXPECT_EQ(game.state[gs::LevelNumber], 0);
        EXPECT_EQ(game.state[gs::TutorialState], -1);
        EXPECT_EQ(game.state[gs::WorldPaused], 0);
        EXPECT_EQ(game.globals.startLevel, 0);
        EXPECT_EQ(game.state[gs::PhaseScreen], 0) << "the title menu's own screen";
        EXPECT_FLOAT_EQ(game.state[gs::MusicFadeRate], img::RestMusicFadeRate());
        EXPECT_EQ(game.Word(text::kFloatTextActiveAddr + 12), 0);
        EXPECT_EQ(game.state[gs::ScenePairs][0], 0);
        EXPECT_EQ(game.state[gs::ScenePairs][1], 0);
        EXPECT_EQ(game.Count("sceneRebuild"), 1);
    }
}

} // namespace

/*
 * Runs the game mode function one frame at a time and checks how it moves the mode, phase, fade
 * and countdown values. A test sets the state words for a situation, calls Run and reads the words
 * again. The first frame does a one-time set-up that overwrites many of them, so tests of later
 * frames call Start first and write their values afterwards. Some values live in core::Globals()
 * rather than in the state block and are set by hand for each case. The round reset is called
 * directly, without a mode frame.
 */
#include <gtest/gtest.h>

#include "game/core/core_globals.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_main.h"
#include "game/flow/game_mode.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace vell;

// Call Start before writing the mode, phase, lives or fade level: the first Run overwrites all
// four.
struct ModeFixture : test::RenderFixture {
    void Run() { RunGameMode(state.addressOf(gs::LayerSets)); }
    // The first call's one-time set-up, done.
    void Start()
    {
        Run();
        state[gs::ModeStarted] = 1;
    }
};

TEST(GameMode, TheFirstFrameSetsUpOnceAndEntersThePhaseMachineAtPhaseOne)
{
    ModeFixture f;
    // Phase 4, no lives and a fade of -400 all differ from what the set-up writes (1, 3 and 0), so
    // each check below proves a write.
    f.state[gs::GamePhase] = 4;
    f.state[gs::Lives] = 0;
    f.state[gs::FadeLevel] = -400;
    f.Run();
    EXPECT_EQ(f.state[gs::FadeAtRest], 1) << "judged before the set-up moves the fade";
    EXPECT_EQ(f.state[gs::ModeStarted], 1);
    EXPECT_EQ(f.state[gs::GameMode], kModeInGame);
    EXPECT_EQ(f.state[gs::GamePhase], 1);
    EXPECT_EQ(f.state[gs::CurrentLayerSet], f.state.addressOf(gs::LayerSets));
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(f.state[gs::ShapeSlotReady][i], 1);
        EXPECT_EQ(f.state[gs::ShapeSlotValue][i], 0);
    }
    EXPECT_EQ(f.state[gs::FadeLevel], 0);
    EXPECT_EQ(f.state[gs::Lives], 3);
    EXPECT_EQ(f.state[gs::OverlayOff], 1);
    EXPECT_EQ(f.state[gs::TutorialState], -1);
    EXPECT_EQ(f.state[gs::LastElementWordAF0], 1);
    EXPECT_FLOAT_EQ(f.state[gs::AmbienceFadeRate], img::StartAmbienceFadeRate());

    // Later frames do not set up again.
    f.state[gs::Lives] = 2;
    // Mode 7 runs no mode code of its own, so a change of Lives from 2 could come only from a
    // second set-up.
    f.state[gs::GameMode] = 7;
    f.Run();
    EXPECT_EQ(f.state[gs::Lives], 2);
    // The fade level is 0 on entry this time, where the first frame entered with -400 and got 1.
    EXPECT_EQ(f.state[gs::FadeAtRest], 0);
}

TEST(GameMode, ModesOutsideTheSwitchOnlyRunTheLayerSet)
{
    // The list mixes negative numbers, gaps between the handled modes and a large value. Other
    // tests here rely on -1 and 7 as modes that leave their values alone.
    for (int32_t mode : {-1, -17, 5, 7, 9, -20, 1000}) {
        ModeFixture f;
        f.Start();
        f.state[gs::GameMode] = mode;
        f.state[gs::GamePhase] = 3;
        // A scene rebuild would clear this word, so its staying 1 shows that no such mode ran.
        f.state[gs::OverlayOff] = 1;
        f.Run();
        EXPECT_EQ(f.state[gs::GameMode], mode);
        EXPECT_EQ(f.state[gs::GamePhase], 3);
        EXPECT_EQ(f.state[gs::OverlayOff], 1);
        EXPECT_EQ(f.state[gs::UnsmoothedInputFlag], 1) << "set every frame outside the game";
    }
}

TEST(GameMode, SceneRebuildHandsOverToTheModeAfterIt)
{
    const struct {
        int32_t after;
        int32_t modeAfterTwoFrames;
    } cases[] = {{kModeFrontEnd, kModeFrontEnd}, {kModeSceneRebuild, kModeSceneRebuild}, {6, 6}};
    // The first frame moves to the mode named in ModeAfterRebuild and the second runs that mode.
    // When that is the rebuild itself, the second frame rebuilds again and hands over to the same
    // mode.
    for (const auto& c : cases) {
        ModeFixture f;
        f.Start();
        f.state[gs::GameMode] = kModeSceneRebuild;
        f.state[gs::ModeAfterRebuild] = c.after;
        f.state[gs::OverlayOff] = 1;
        // Cleared for each case, so that the 1 read below comes from this case's rebuild.
        core::Globals().rebuildDone = 0;
        f.Run();
        EXPECT_EQ(f.state[gs::GameMode], c.after);
        EXPECT_EQ(f.state[gs::OverlayOff], 0);
        EXPECT_EQ(core::Globals().rebuildDone, 1);
        f.Run();
        EXPECT_EQ(f.state[gs::GameMode], c.modeAfterTwoFrames);
    }
}

TEST(GameMode, TheInGameModeClearsItsFrameWordsAndSettlesTheFade)
{
    ModeFixture f;
    f.Start();
    f.state[gs::GameMode] = kModeInGame;
    // With this flag clear on entry, the entry rule tested further down does not apply, and the
    // change of FadeDone from 2 to 0 is the in-game mode's own.
    f.state[gs::UnsmoothedInputFlag] = 0;
    f.state[gs::InGameFrameFlag] = 1;
    f.state[gs::InGameFrameValue] = 4;
    f.state[gs::FadeDone] = 2;
    f.Run();
    EXPECT_EQ(f.state[gs::UnsmoothedInputFlag], 0);
    EXPECT_EQ(f.state[gs::InGameFrameFlag], 0);
    // The 4 written before the frame does not turn up here; the word reads 0 afterwards.
    EXPECT_EQ(f.state[gs::InGameFrameValuePrevious], 0);
    EXPECT_EQ(f.state[gs::FadeDone], 0) << "a fade that reached 2 goes back to 0";

    // A frame entered with the flag set (an out-of-game frame before it) clears FadeDone.
    f.state[gs::GameMode] = 7;
    f.state[gs::FadeDone] = 1;
    f.Run();
    EXPECT_EQ(f.state[gs::FadeDone], 1) << "the flag was clear on entry";
    // The frame before entered with the flag clear and set it on its way, so this one enters with
    // it set and clears FadeDone.
    f.Run();
    EXPECT_EQ(f.state[gs::FadeDone], 0);
}

TEST(GameMode, TheFirstFourGameValuesCountDownAndSnapToRest)
{
    ModeFixture f;
    f.Start();
    f.state[gs::GameMode] = -1;
    // Values 0 and 2 are far enough from rest to lose one step, values 1 and 3 are so small that
    // they snap to the rest value. The last four start at 0.7, which would show a step if the
    // countdown reached beyond the first four.
    const float start[8] = {1.0f, 0.005f, 0.5f, 0.01f, 0.7f, 0.7f, 0.7f, 0.7f};
    for (uint32_t i = 0; i < 8; ++i)
        f.state[gs::GameValues][i] = start[i];
    f.Run();
    const float expected[8] = {1.0f - img::GameValueStep0(),
                               img::RestValue(),
                               0.5f - img::GameValueStep0(),
                               img::RestValue(),
                               0.7f,
                               0.7f,
                               0.7f,
                               0.7f};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(f.state[gs::GameValues][i], expected[i]) << i;
}

TEST(GameMode, TheCountdownTextRunsWhileItsTimerIsBelowTheUnitValue)
{
    const struct {
        float timer;
        bool runs;
    } cases[] = {{0.0f, true}, {0.5f, true}, {1.0f, false}, {2.0f, false}};
    for (const auto& c : cases) {
        ModeFixture f;
        // The sum is formed in double and rounded to float once at the end, as the expected value
        // must round the same way. The limit is strict: a timer of exactly 1.0 stays as it is.
        const float after = c.runs ? float(double(c.timer) + img::CountdownStep()) : c.timer;
        f.Start();
        f.state[gs::GameMode] = -1;
        core::Globals().countdownTimer = c.timer;
        core::Globals().countdownTextIndex = 1;
        f.Run();
        EXPECT_FLOAT_EQ(core::Globals().countdownTimer, after) << c.timer;
    }
}

TEST(GameMode, ResetRoundValuesOnlyWithAFlag)
{
    ModeFixture f;
    f.state[gs::GamePhase] = 5;
    f.state[gs::FadeLevel] = -400;
    // Only the first input channel is watched. The 9 must outlast the call without a flag to be
    // there for the second call to clear.
    f.memory.write<int32_t>(f.state.addressOf(gs::InputChannels), 9);
    EXPECT_EQ(Game_ResetRoundValues(0), 0);
    EXPECT_EQ(f.state[gs::GamePhase], 5);
    EXPECT_EQ(f.state[gs::FadeLevel], -400);

    // With the flag set the call returns 1 and clears the phase, fade and input, but the two fade
    // rates get round values of their own instead of 0.
    EXPECT_EQ(Game_ResetRoundValues(1), 1);
    EXPECT_EQ(f.state[gs::GamePhase], 0);
    EXPECT_EQ(f.state[gs::FadeLevel], 0);
    EXPECT_EQ(f.state[gs::FadeStep], 0);
    EXPECT_EQ(f.memory.read<int32_t>(f.state.addressOf(gs::InputChannels)), 0);
    EXPECT_FLOAT_EQ(f.state[gs::MusicFadeRate], img::RoundMusicFadeRate());
    EXPECT_FLOAT_EQ(f.state[gs::AmbienceFadeRate], img::RoundAmbienceFadeRate());
}

} // namespace

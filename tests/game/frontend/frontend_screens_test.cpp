#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "game/core/pad_buttons.h"
#include "game/frontend/image_layout_frontend.h"
#include "game/text/hud_text.h"
#include "game/text/text_glyphs.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tests/support/game_fixture.h"

namespace vell::test {
namespace {

using pad::kA;
using pad::kB;
using pad::kDown;
using pad::kStart;
using pad::kUp;

TEST(FrontEndMainMenu, TheCursorWalksTheSixEntriesAndWraps)
{
    FrontEndFixture f;
    struct Case {
        int32_t from;
        uint32_t button;
        int32_t to;
    };
    const Case cases[] = {{3, kDown, 4}, {4, kDown, 5}, {5, kUp, 4},
                          {5, kDown, 0}, {0, kUp, 5},   {1, kDown, 2}};
    for (const Case& c : cases) {
        f.g.screen = 0;
        f.g.cursor = c.from;
        f.Frame(c.button);
        EXPECT_EQ(f.g.cursor, c.to) << c.from;
    }
}

TEST(FrontEndMainMenu, PlayReadsTheProfileThenStartsTheRun)
{
    FrontEndFixture f;
    f.g.screen = 0;
    f.g.cursor = 0;
    f.context.awardCount = 3;
    EXPECT_EQ(f.Frame(kA), kFrontEndNothing);
    EXPECT_EQ(f.g.screen, 50);
    EXPECT_EQ(f.g.startPending, 1);
    EXPECT_EQ(f.context.awardCount, 0);
    EXPECT_EQ(f.context.awardQueue[0].controller, 50);
    int32_t result = 0;
    for (int i = 0; i < 10 && result != kFrontEndStartRun; ++i)
        result = f.Frame();
    EXPECT_EQ(result, kFrontEndStartRun);
    EXPECT_EQ(f.g.startPending, 0);
    EXPECT_EQ(f.g.screen, 0);
}

TEST(FrontEndMainMenu, APlayerWhoIsNotOnlineSeesTheNoticeAndMayPlayOn)
{
    FrontEndFixture f;
    f.context.signinStates[0] = 1;
    f.g.screen = 0;
    f.g.cursor = 0;
    f.Frame(kA);
    EXPECT_EQ(f.g.screen, 56);
    EXPECT_EQ(f.Frame(kA), kFrontEndStartRun);

    f.g.screen = 56;
    f.g.startPending = 1;
    EXPECT_EQ(f.Frame(kB), kFrontEndNothing);
    EXPECT_EQ(f.g.screen, 0);
    EXPECT_EQ(f.g.startPending, 0);
}

TEST(FrontEndMainMenu, OptionsAndQuit)
{
    FrontEndFixture f;
    f.g.screen = 0;
    f.g.cursor = 3;
    f.Frame(kA);
    EXPECT_EQ(f.g.screen, 24);
    EXPECT_EQ(f.g.cursor, 0);
    f.Frame(kB);
    EXPECT_EQ(f.g.screen, 0);
    f.g.cursor = 4;
    f.Frame(kA);
    EXPECT_EQ(f.g.screen, 34) << "Storage";
    f.g.screen = 0;
    f.g.cursor = 5;
    f.Frame(kA);
    EXPECT_EQ(f.state[gs::GamePhase], 999);
}

TEST(FrontEndMessageBox, Answers)
{
    FrontEndFixture f;
    struct Case {
        int32_t kind, storageChanged, quitToMenu;
        uint32_t buttons;
        int32_t wantScreen, wantRequest;
    };
    const Case cases[] = {
        {99, 0, 0, kA, 25, 0}, // no text of its own: A returns
        {99, 0, 0, kB, 999, 0},
        {1, 0, 0, kA, 990, 0},     // the read failed: A goes back to the title
        {1, 0, 0, kB, 50, 0},      // the retry is offered without a storage notification
        {1, 0, 0, kA | kB, 50, 0}, // the retry wins over A
        {2, 0, 0, kB, 999, 0},     // the write's retry needs one
        {2, 1, 0, kB, 25, 0},
        {8, 0, 0, kA, 30, 55},
        {8, 0, 1, kA, 0, 0},        // the player quit: back to the main menu
        {6, 1, 0, kA | kB, 26, 58}, // the retry wins over A
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " buttons " << c.buttons);
        f.g.screen = 999;
        f.g.returnScreen = 25;
        f.g.request = 0;
        f.g.requestInFlight = 0;
        f.g.messageBox = c.kind;
        f.g.quitToMenu = c.quitToMenu;
        f.context.storageChanged = c.storageChanged;
        f.state[gs::PlayerButtonsPressed][0] = c.buttons;
        FrontEnd_Run();
        EXPECT_EQ(f.g.screen, c.wantScreen);
        EXPECT_EQ(f.g.request, c.wantRequest);
        if (c.kind == 1) {
            EXPECT_EQ(f.g.startPending, c.wantScreen == 50 ? 1 : 0);
        }
        f.g.requestInFlight = 0;
    }
}

TEST(FrontEndPauseMenu, CursorResumeAndQuitConfirmation)
{
    FrontEndFixture f;
    f.context.runState = 2;
    EXPECT_EQ(f.Frame(), kFrontEndInGameMenu);
    EXPECT_EQ(f.g.screen, 25);
    EXPECT_EQ(f.g.returnScreen, 25);

    struct Case {
        int32_t from;
        uint32_t button;
        int32_t to;
    };
    const Case cases[] = {{2, kUp, 0}, {0, kDown, 2}, {0, kUp, 5}, {5, kDown, 0}};
    for (const Case& c : cases) {
        f.g.cursor = c.from;
        f.Frame(c.button);
        EXPECT_EQ(f.g.cursor, c.to) << c.from;
    }

    // START while the guide shows does nothing; without it the run resumes.
    f.context.guideVisible = 1;
    EXPECT_EQ(f.Frame(kStart), kFrontEndInGameMenu);
    f.context.guideVisible = 0;
    EXPECT_EQ(f.Frame(kStart), kFrontEndResume);
    EXPECT_EQ(f.g.screen, 0);
    EXPECT_EQ(f.g.returnScreen, 0);

    // Quit: the confirmation, back returns to the pause menu, accept to the main menu.
    f.g.screen = 25;
    f.g.cursor = 5;
    f.Frame(kA);
    EXPECT_EQ(f.g.screen, 31);
    f.Frame(kB);
    EXPECT_EQ(f.g.screen, 25);
    f.g.cursor = 5;
    f.Frame(kA);
    EXPECT_EQ(f.Frame(kA), kFrontEndNothing);
    EXPECT_EQ(f.g.screen, 0);
    EXPECT_EQ(f.g.quitToMenu, 1);

    // Options from the pause menu keep the in-game result and come back.
    f.context.runState = 2;
    f.Frame();
    f.g.cursor = 2;
    EXPECT_EQ(f.Frame(kA), kFrontEndInGameMenu);
    EXPECT_EQ(f.g.screen, 24);
    EXPECT_EQ(f.g.cursor, 2);
    f.Frame(kB);
    EXPECT_EQ(f.g.screen, 25);
}

TEST(FrontEndSplash, TheSecondPictureThenTheTitle)
{
    FrontEndFixture f;
    ASSERT_EQ(f.g.screen, 980) << "the image starts the front end on the splash";
    const int32_t a = img::SplashTimerAStart();
    const int32_t b = img::SplashTimerBStart();
    int frames = 0;
    int32_t result = kFrontEndSplash;
    while (f.g.screen == 980 && frames < 1000) {
        result = f.Frame();
        ++frames;
    }
    // The second timer steps in the frame the first runs out; a first timer
    // that starts at 0 skips the first picture.
    EXPECT_EQ(frames, a > 0 ? a + b - 1 : b);
    EXPECT_EQ(f.g.screen, 990);
    EXPECT_EQ(result, kFrontEndNothing);
    // The sample's second timer starts where the pictures fade in from, so the
    // splash cue (second timer at 279) starts once and the picture reaches
    // full brightness.
    EXPECT_EQ(b, 280);
    EXPECT_EQ(fe::SplashAlpha(b), 0u);
    EXPECT_EQ(fe::SplashAlpha(b / 2), 255u);
}

TEST(FrontEndSplash, PicturesFadeInFrom280AndOutOverTheLast64Frames)
{
    const struct {
        int32_t b;
        uint32_t alpha;
    } cases[] = {{280, 0},  {279, 4},  {250, 120}, {217, 252}, {216, 255},
                 {64, 255}, {63, 252}, {1, 4},     {0, 0},     {-3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(fe::SplashAlpha(c.b), c.alpha) << c.b;
}

TEST(FrontEndTitle, ASignedOutPlayerOpensTheSignInScreen)
{
    FrontEndFixture f;
    sys::SetUserSigninState(0, 0);
    f.SyncSignIn();
    f.g.screen = 990;
    f.Frame(kA);
    EXPECT_EQ(f.g.screen, 58);
    EXPECT_EQ(f.context.guideVisible, 1);
    // The guide closes with the player still signed out: the title again.
    f.context.guideVisible = 0;
    f.Frame();
    EXPECT_EQ(f.g.screen, 990);

    // The signed-out notice takes A only.
    f.g.screen = 59;
    f.context.signedOutFlags[0] = 1;
    f.Frame(kB);
    EXPECT_EQ(f.g.screen, 59);
    f.Frame(kA);
    EXPECT_EQ(f.g.screen, 990);
    EXPECT_EQ(f.context.signedOutFlags[0], 0);
}

} // namespace
} // namespace vell::test

namespace vell::test {
namespace {

using pad::kLeft;
using pad::kRight;

TEST(FrontEndOptions, CursorWrapsAndEntriesOpenTheirScreens)
{
    FrontEndFixture f;
    struct Case {
        int32_t from;
        uint32_t buttons;
        int32_t to;
    };
    const Case cases[] = {{0, kUp, 4}, {4, kDown, 0}, {2, kUp | kDown, 2}};
    for (const Case& c : cases) {
        f.g.screen = 24;
        f.g.cursor = c.from;
        f.Frame(c.buttons);
        EXPECT_EQ(f.g.cursor, c.to) << c.from;
    }
    const int32_t screens[] = {27, 28, 26, 29, 0};
    for (int32_t entry = 0; entry < 5; ++entry) {
        f.g.screen = 24;
        f.g.returnScreen = 0;
        f.g.request = 0;
        f.g.cursor = entry;
        f.Frame(kA);
        EXPECT_EQ(f.g.screen, screens[entry]) << entry;
    }
}

// Every A on the pause menu, also one that does nothing, holds the player's
// buttons off for 60 frames, so the A that resumes is not a press in play;
// START and B resume without it.
TEST(FrontEndPauseMenu, EveryAHoldsThePlayersButtonsOffFor60Frames)
{
    FrontEndFixture f;
    auto holdOff = [] { return Memory().read<int32_t>(text::kResumeDelayAddr); };
    struct Case {
        int32_t cursor, guideVisible;
        uint32_t button;
        int32_t wantResult, wantHoldOff;
    };
    const Case cases[] = {
        {0, 0, kA, kFrontEndResume, 60},     // resume
        {0, 1, kA, kFrontEndInGameMenu, 60}, // the guide shows: nothing else happens
        {2, 0, kA, kFrontEndInGameMenu, 60}, // options
        {0, 0, kStart, kFrontEndResume, 0},  {0, 0, kB, kFrontEndResume, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << c.cursor << " buttons " << c.button);
        Memory().write<int32_t>(text::kResumeDelayAddr, 0);
        f.g.screen = 25;
        f.g.returnScreen = 25;
        f.g.cursor = c.cursor;
        f.context.guideVisible = c.guideVisible;
        EXPECT_EQ(f.Frame(c.button), c.wantResult);
        EXPECT_EQ(holdOff(), c.wantHoldOff);
    }
}

// Language columns 5 and 6 draw the audio settings with the narrow text
// scale; the scale is back to the base scale afterwards.
TEST(FrontEndAudio, ColumnsFiveAndSixDrawTheSettingsNarrower)
{
    FrontEndFixture f;
    // The sample fonts, so that the text has glyphs.
    for (const auto& [name, bytes] : SampleData().files) {
        const std::filesystem::path path = f.base / "game" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    text::LoadFonts();
    f.g.screen = 26;
    f.g.cursor = 0;
    // The last text drawn is the second setting's value: where the pen ends
    // after it tells how wide it was drawn.
    std::vector<float> ends;
    for (int32_t language : {0, 5, 6, 4}) {
        text::Globals().languageIndex = language;
        fe::AudioStep(f.context);
        const text::Font* font = text::FontOrNull(fe::CurrentFont());
        ASSERT_NE(font, nullptr);
        ends.push_back(font->penX);
        EXPECT_EQ(float(font->xScale), img::FrontEndUnit()) << "the base scale again, " << language;
    }
    EXPECT_LT(ends[1], ends[0]);
    EXPECT_EQ(ends[2], ends[1]);
    EXPECT_EQ(ends[3], ends[0]) << "other columns keep the base scale";
}

TEST(FrontEndAudio, SettingsStepWithinTheirRangeAndRepeatEveryEleventhFrame)
{
    FrontEndFixture f;
    ProfileBlob& p = f.context.profile;
    f.g.screen = 26;
    f.g.cursor = 2;
    p.volumeOption = 0;
    p.musicVolumeOption = 10;
    f.Frame();
    EXPECT_EQ(f.g.cursor, 1) << "the cursor is limited to the two settings";
    std::vector<int32_t> values;
    for (int i = 0; i < 23; ++i) {
        f.Frame(kRight);
        values.push_back(p.volumeOption);
    }
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[10], 1);
    EXPECT_EQ(values[11], 2);
    EXPECT_EQ(values[22], 3);
    f.Frame();
    f.Frame(kRight);
    EXPECT_EQ(p.volumeOption, 4) << "a frame without left or right resets the repeat";

    f.Frame();
    f.Frame(kUp);
    f.Frame(kUp);
    EXPECT_EQ(f.g.cursor, 0);
    f.Frame(kRight);
    EXPECT_EQ(p.musicVolumeOption, 10) << "not above 10";

    // A stored value out of range steps from the nearest end, and stays as
    // stored until the player changes it.
    p.volumeOption = 500;
    f.g.cursor = 1;
    f.Frame();
    EXPECT_EQ(p.volumeOption, 500);
    f.Frame(kLeft);
    EXPECT_EQ(p.volumeOption, 9);
}

TEST(FrontEndAudio, BackWritesTheSettingsOnceAndTheyAreReadAgainAfterARestart)
{
    FrontEndFixture f;
    f.g.screen = 26;
    f.g.cursor = 1;
    f.context.profile.volumeOption = 5;
    f.Frame(kRight);
    EXPECT_EQ(f.context.profile.volumeOption, 6);
    f.FrontEnd_RunOnce(); // no service step: the write stays in flight
    f.state[gs::PlayerButtonsPressed][0] = kB;
    FrontEnd_Run();
    EXPECT_EQ(f.g.request, 58);
    // A second back while the write is in flight changes nothing.
    f.g.completion[0] = 997;
    f.g.requestInFlight = 1;
    f.state[gs::PlayerButtonsPressed][0] = kB | kRight;
    FrontEnd_Run();
    f.state[gs::PlayerButtonsPressed][0] = 0u;
    EXPECT_EQ(f.context.profile.volumeOption, 6);
    EXPECT_EQ(f.g.screen, 26);
    sys::StepRequests();
    f.Frame();
    f.Frame();
    EXPECT_EQ(f.g.screen, 24);
    EXPECT_EQ(f.g.cursor, 2);

    f.Restart();
    f.context.profile.volumeOption = 0;
    f.g.screen = 990;
    f.Frame(kA);
    f.FramesUntil(0);
    EXPECT_EQ(f.context.profile.volumeOption, 6);
}

} // namespace
} // namespace vell::test

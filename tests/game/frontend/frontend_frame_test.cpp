/*
 * Drives the front end's frame from planted state: a test writes screens, request codes and
 * completion words into the globals, runs a frame and reads the globals back. Between them the
 * tests cover the event word, sign-out, the choice of user, collection of finished requests,
 * failure boxes and the wait for system screens; the last one checks bounded formatting. Frame
 * also steps the services, while FrontEnd_RunOnce leaves them alone. Cases of a loop share one
 * fixture, so each sets again the fields it depends on.
 */
#include <gtest/gtest.h>

#include "tests/game/frontend/frontend_fixture.h"

namespace vell::test {
namespace {

TEST(FrontEndFrame, EventWordAndTailResults)
{
    FrontEndFixture f;
    struct Case {
        int32_t screen, returnScreen, event;
        int32_t wantScreen, wantResult;
    };
    // Rows with event 0 keep their screen. Their result can still depend on the return screen: 24
    // over 25 counts as the in-game menu.
    const Case cases[] = {
        {0, 0, 1, 30, kFrontEndResults},     // a run ended
        {24, 0, 2, 25, kFrontEndInGameMenu}, // paused: the pause menu holds its return screen
        {30, 0, 0, 30, kFrontEndResults},
        {24, 25, 0, 24, kFrontEndInGameMenu}, // options over the running game
        {980, 0, 0, 980, kFrontEndSplash},
        {12345, 0, 0, 12345, kFrontEndNothing}, // a state nobody knows does nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        f.g.screen = c.screen;
        f.g.returnScreen = c.returnScreen;
        f.g.splashStarted = 1;
        f.g.splashTimerA = 50;
        f.context.runState = c.event;
        const int32_t result = f.Frame();
        EXPECT_EQ(f.g.screen, c.wantScreen);
        EXPECT_EQ(result, c.wantResult);
        // The frame consumes the event word; left set, it would be there for the next frame too.
        EXPECT_EQ(f.context.runState, 0);
    }
}

TEST(FrontEndFrame, SignOutSendsTheMenusToTheTitleOrTheSignedOutNotice)
{
    FrontEndFixture f;
    struct Case {
        int32_t screen, flag, want;
    };
    // The flag picks between the notice (59) and the title (990); screen 30 stays put.
    const Case cases[] = {{24, 0, 990}, {24, 1, 59}, {0, 0, 990}, {56, 1, 59}, {30, 0, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        f.g.screen = c.screen;
        f.g.request = 0;
        // Only the context's copy is signed out. Frame does not call SyncSignIn, so the system's
        // own state does not overwrite it.
        f.context.signinStates[0] = 0;
        f.context.signedOutFlags[0] = c.flag;
        f.Frame();
        EXPECT_EQ(f.g.screen, c.want);
    }
}

TEST(FrontEndFrame, HeadPicksTheUserInTheTitleAndBuildsTheMenuInput)
{
    FrontEndFixture f;
    f.g.screen = 990;
    f.context.controllerPresent[2] = 1;
    f.state[gs::PlayerButtonsPressed][2] = 0x4000u;
    f.context.stickVertical[2] = -5;
    f.FrontEnd_RunOnce();
    EXPECT_EQ(f.g.userIndex, 2);
    // The stick is folded into the button word: 0x4000 from the pad, and bit 0x2 for the value -5.
    EXPECT_EQ(uint32_t(f.g.menuInput), 0x4002u);
    EXPECT_EQ(f.context.stickVertical[2], 0) << "the tail clears the user's stick";

    // Nothing pressed: user 0 again; START is dropped in the game-over phase.
    f.state[gs::PlayerButtonsPressed][2] = 0u;
    f.state[gs::GamePhase] = 6;
    // START is bit 0x10 of this word; 0x1000 is a second button pressed with it.
    f.state[gs::PlayerButtonsPressed][0] = 0x1010u;
    f.FrontEnd_RunOnce();
    EXPECT_EQ(f.g.userIndex, 0);
    EXPECT_EQ(uint32_t(f.g.menuInput) & 0x10u, 0u);
}

TEST(FrontEndFrame, CollectionOfTheRequestInFlight)
{
    FrontEndFixture f;
    f.g.screen = 0;
    // Still pending: nothing changes.
    f.g.request = fe::kRequestWrite;
    f.g.requestInFlight = 1;
    // The value 997 marks the request as still running, so neither the flag nor the code may be
    // cleared.
    f.g.completion[0] = 997;
    f.Frame();
    EXPECT_EQ(f.g.requestInFlight, 1);
    EXPECT_EQ(f.g.request, fe::kRequestWrite);

    // "No more items" counts as success; a code above 58 is dropped.
    struct Case {
        int32_t code;
        uint32_t extended;
        int32_t wantRequest, wantScreen;
    };
    // The first completion word is 0 in all rows, so the extended word alone separates the first
    // row from the last, which use the same request code.
    const Case cases[] = {
        {fe::kRequestWrite, 0x80070012u, fe::kRequestWriteDone, 0},
        {70, 0, 0, 0},
        {43, 0, 0, 0},
        {fe::kRequestWrite, 0x8007001Du, 0, 999}, // failed: box 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        f.g.screen = 0;
        f.g.request = c.code;
        f.g.requestInFlight = 1;
        f.g.completion[0] = 0;
        f.g.completion[6] = c.extended;
        f.Frame();
        EXPECT_EQ(f.g.requestInFlight, 0);
        EXPECT_EQ(f.g.request, c.wantRequest);
        EXPECT_EQ(f.g.screen, c.wantScreen);
        EXPECT_EQ(f.g.lastResult, 0);
    }
    // Holds only because the failing row comes last in the table.
    EXPECT_EQ(f.g.messageBox, 2);
}

TEST(FrontEndFrame, FailuresChooseTheirBoxAndCleanUp)
{
    FrontEndFixture f;
    struct Case {
        int32_t code, screen, box, wantBox, wantReturn;
    };
    // Code and screen choose the box together: 54 gives box 2 on screen 0 but box 8 on screen 30.
    // A wantReturn of 0 means the return screen is not checked.
    const Case cases[] = {
        {9, 0, 77, 0, 0}, // no box of its own: the neutral kind, not the old one
        {52, 0, 0, 1, 0},  {54, 0, 0, 2, 0},  {54, 30, 0, 8, 0}, {58, 26, 0, 6, 0},
        {58, 28, 0, 7, 0}, {33, 20, 0, 4, 0}, {33, 5, 77, 0, 0}, {14, 11, 0, 5, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " in " << c.screen);
        f.g.screen = c.screen;
        f.g.returnScreen = 0;
        f.g.messageBox = c.box;
        f.g.request = c.code;
        f.g.requestInFlight = 1;
        // Planted non-zero, like the score below, so that the clean-up shows.
        f.g.startPending = 1;
        f.context.endedRunScore = 1000;
        f.g.completion[0] = 0x1D;
        f.g.completion[6] = 0x8007001Du;
        f.FrontEnd_RunOnce();
        EXPECT_EQ(f.g.messageBox, c.wantBox);
        EXPECT_EQ(f.g.screen, 999);
        EXPECT_EQ(f.g.request, 0);
        EXPECT_EQ(f.g.startPending, 0);
        EXPECT_EQ(f.context.endedRunScore, 0);
        EXPECT_EQ(uint32_t(f.g.enumHandle), 0xFFFFFFFFu);
        if (c.wantReturn != 0) {
            EXPECT_EQ(f.g.returnScreen, c.wantReturn);
        }
    }

    // A user who signed out meanwhile gets the rest state instead of a box.
    online::StopServices();
    // Without the sign-out, code 54 on screen 0 would give box 2, as in the table above.
    sys::SetUserSigninState(0, 0);
    f.context.signedOutFlags[0] = 1;
    f.g.screen = 0;
    f.g.request = 54;
    f.g.requestInFlight = 1;
    f.g.completion[0] = 0x1D;
    f.g.completion[6] = 0x8007001Du;
    f.FrontEnd_RunOnce();
    EXPECT_EQ(f.g.screen, 59);
}

TEST(FrontEndFrame, SystemScreenWaitsEndEvenWhenTheGuideNeverAppears)
{
    FrontEndFixture f;
    f.g.screen = 3;
    f.g.returnScreen = 25;
    f.context.guideVisible = 0;
    // The limit keeps a wait that never ends from hanging the test; the screen has to give up
    // within 700 frames.
    for (int i = 0; i < 700 && f.g.screen == 3; ++i)
        f.FrontEnd_RunOnce();
    EXPECT_EQ(f.g.screen, 25);

    // With the guide: 3 -> 4 when it shows, 4 -> the return screen when it closes.
    f.g.screen = 3;
    f.context.guideVisible = 1;
    f.FrontEnd_RunOnce();
    EXPECT_EQ(f.g.screen, 4);
    f.context.guideVisible = 0;
    f.FrontEnd_RunOnce();
    EXPECT_EQ(f.g.screen, 25);
}

TEST(FrontEndFrame, BoundedFormattingStopsAtItsBuffer)
{
    FrontEndFixture f;
    GuestMemory& memory = f.memory;
    const GuestAddr format = memory.heap().alloc(16);
    const uint8_t percentS[] = {'%', 's', 0};
    memory.writeBytes(format, percentS);
    const GuestAddr buffer = memory.heap().alloc(300);
    // A guard byte just behind the eight bytes the first call may use.
    memory.write<uint8_t>(buffer + 8, 0xAB);
    const std::string longText(400, 'x');
    const auto text = crt::FormatArg::Text(longText);
    // Eight bytes hold seven characters and the terminator, hence 7 for a text of 400.
    EXPECT_EQ(FrontEnd_FormatString(buffer, 8, format, text), 7);
    EXPECT_EQ(memory.read<uint8_t>(buffer + 8), 0xAB) << "nothing past the buffer";
    // This variant takes no size and has a bound of its own; a text that does not fit yields -1
    // and an empty string, not a cut one.
    EXPECT_EQ(FrontEnd_FormatBounded(buffer, format, text), -1);
    EXPECT_EQ(memory.read<uint8_t>(buffer), 0);
    EXPECT_EQ(FrontEnd_FormatBounded(buffer, format, crt::FormatArg::Text("short")), 5);
}

} // namespace
} // namespace vell::test

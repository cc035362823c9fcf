#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/core/front_end_context.h"
#include "game/core/game_online.h"
#include "game/core/game_state.h"
#include "game/core/input_poll.h"
#include "platform/online/online.h"
#include "platform/online/online_store.h"
#include "platform/sys/sys_input.h"
#include "platform/sys/sys_overlapped.h"
#include "platform/sys/sys_requests.h"
#include "platform/sys/sys_time.h"
#include "platform/sys/users.h"
#include "runtime/input/input_system.h"
#include "runtime/input/keyboard_pad.h"
#include "runtime/input/simulated_pad.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_folder.h"

namespace {

using namespace vell;

struct OnlineFixture : test::GameStateFixture {
    OnlineFixture()
    {
        for (uint32_t u = 0; u < 4; ++u)
            sys::SetUserSigninState(u, sys::kNotSignedIn);
    }
    ~OnlineFixture()
    {
        for (uint32_t u = 0; u < 4; ++u)
            sys::SetUserSigninState(u, sys::kNotSignedIn);
    }
    FrontEndContext& Context() { return *FrontEnd_Context(); }
    sys::GuestOverlapped& Request()
    {
        return *reinterpret_cast<sys::GuestOverlapped*>(Context().requestRecord);
    }
};

TEST(GameOnline, OnlyUsersWhoSignOutAreFlagged)
{
    OnlineFixture f;
    sys::SetUserSigninState(1, sys::kSignedInLocally);
    sys::SetUserSigninState(2, sys::kSignedInOnline);
    GameOnline_OnSigninChanged(f.block, 0);
    EXPECT_EQ(f.Context().signinStates[1], 1);
    EXPECT_EQ(f.Context().signinStates[2], 2);
    for (uint32_t u = 0; u < 4; ++u)
        EXPECT_EQ(f.Context().signedOutFlags[u], 0) << "signing in sets no flag";

    sys::SetUserSigninState(2, sys::kNotSignedIn);
    sys::SetUserSigninState(3, sys::kSignedInLocally);
    GameOnline_OnSigninChanged(f.block, 0);
    const int32_t expected[4] = {0, 0, 1, 0};
    for (uint32_t u = 0; u < 4; ++u)
        EXPECT_EQ(f.Context().signedOutFlags[u], expected[u]) << "user " << u;
    EXPECT_EQ(f.Context().signinStates[2], 0);
}

TEST(GameOnline, SystemEventsLandInTheContext)
{
    OnlineFixture f;
    input::InputSystem system;
    auto* pads = static_cast<input::SimulatedPad*>(
        system.AddDriver(std::make_unique<input::SimulatedPad>()));
    input::SetCurrentInputSystem(&system);
    pads->Plug(1);
    GameOnline_OnInputDevicesChanged(f.block);
    input::SetCurrentInputSystem(nullptr);
    const int32_t present[4] = {0, 1, 0, 0};
    for (uint32_t c = 0; c < 4; ++c)
        EXPECT_EQ(f.Context().controllerPresent[c], present[c]) << "controller " << c;

    GameOnline_SetGuideVisible(f.block, 1);
    EXPECT_EQ(f.Context().guideVisible, 1);
    GameOnline_OnStorageChanged(f.block);
    EXPECT_EQ(f.Context().storageChanged, 1);

    f.Context().musicCommand = 3;
    EXPECT_EQ(GameOnline_TakeMusicCommand(f.block), 3);
    EXPECT_EQ(GameOnline_TakeMusicCommand(f.block), 0) << "a command is taken once";
}

// When the devices change, the game asks every controller whether it is there
// (a read of its state) before the frame reads the pads: a tap made since the
// last frame still shows as one press in the frame's read, and not again in the
// next frame. Events and frames, in order: 't' Enter tapped (down and up), 'c'
// the presence check, '|' the frame's poll of the pads and its end (the
// present); `pressed` is what each poll shows as newly pressed of A.
TEST(GameOnline, TheControllerCheckLeavesAPendingTapToTheFramesRead)
{
    struct Case {
        const char* what;
        const char* events;
        const char* pressed;
    };
    const Case cases[] = {
        {"a tap before the check: one press in the frame's poll", "|tc||", "-x-"},
        {"a tap after the check, before the poll", "|ct||", "-x-"},
        {"a check in the frame after the tap's", "|t|c||", "-x--"},
        {"two taps, each before a check", "|tc||tc||", "-x-x-"},
        {"no tap", "|c||", "---"},
    };
    for (const Case& c : cases) {
        OnlineFixture f;
        input::InputSystem system;
        auto* keyboard = static_cast<input::KeyboardPad*>(
            system.AddDriver(std::make_unique<input::KeyboardPad>()));
        input::SetCurrentInputSystem(&system);
        const GuestAddr first = f.memory.heap().alloc(5 * sizeof(PadState));
        const GuestAddr pads = f.memory.heap().alloc(4 * sizeof(PadState));
        std::memset(f.memory.translate(pads), 0, 4 * sizeof(PadState));
        std::string pressed;
        for (const char* e = c.events; *e; ++e) {
            switch (*e) {
            case 't':
                keyboard->KeyDown(input::Key::Enter);
                keyboard->KeyUp(input::Key::Enter);
                break;
            case 'c':
                GameOnline_OnInputDevicesChanged(f.block);
                EXPECT_EQ(f.Context().controllerPresent[0], 1) << "the keyboard is controller 0";
                EXPECT_EQ(f.Context().controllerPresent[1], 0);
                break;
            default:
                Input_Poll(first, pads);
                sys::EndInputFrame();
                pressed += (f.memory.as<PadState>(pads)->pressedMask & input::kButtonA) ? 'x' : '-';
                break;
            }
        }
        input::SetCurrentInputSystem(nullptr);
        EXPECT_EQ(pressed, c.pressed) << c.what << " (" << c.events << ")";
    }
}

TEST(GameOnline, MusicTitleIsCutAtSixtyThreeCharacters)
{
    OnlineFixture f;
    const std::string longTitle(100, 'x');
    const struct {
        std::string text;
        std::string stored;
    } cases[] = {{"Night Drive", "Night Drive"}, {longTitle, std::string(63, 'x')}};
    for (const auto& c : cases) {
        Game_SetMusicTitle(f.block, f.Text(c.text.c_str()));
        EXPECT_EQ(f.TextAt(f.block + gs::MusicTitle.offset, 64), c.stored);
    }
}

TEST(GameOnline, PresenceValuesArriveOnlyWhileTheirKindIsClean)
{
    OnlineFixture f;
    FrontEndContext& c = f.Context();
    EXPECT_EQ(c.presenceContextValue, -1);
    EXPECT_EQ(c.presencePropertyValue, 1);

    // A property change marks both kinds; the context change in the same call is dropped.
    GameOnline_SetPresence(5, 7);
    EXPECT_EQ(c.presencePropertyValue, 7);
    EXPECT_EQ(c.propertySendState, 1);
    EXPECT_EQ(c.contextSendState, 1);
    EXPECT_EQ(c.presenceContextValue, -1);

    // While marked, new values are dropped, not queued.
    GameOnline_SetPresence(6, 8);
    EXPECT_EQ(c.presencePropertyValue, 7);
    EXPECT_EQ(c.presenceContextValue, -1);

    // Sent kinds come back clean only through a completed request.
    c.contextSendState = -1;
    c.propertySendState = -1;
    GameOnline_ClearPresenceInFlight(f.block);
    EXPECT_EQ(c.contextSendState, 0);
    EXPECT_EQ(c.propertySendState, 0);
    GameOnline_SetPresence(6, -1);
    EXPECT_EQ(c.presenceContextValue, 6);
    EXPECT_EQ(c.contextSendState, 1);
    EXPECT_EQ(c.presencePropertyValue, 7) << "-1 leaves the property";
}

TEST(GameOnline, ATickBehindTheStoredTimeReArmsTheTimerInsteadOfSending)
{
    OnlineFixture f;
    FrontEndContext& c = f.Context();
    c.contextSendState = 1;
    c.propertySendState = 1;
    const uint32_t ahead = Sys_GetTickCount() + 60000;
    c.contextSentTime = ahead;
    c.propertySentTime = ahead;
    GameOnline_UpdatePresenceProperty(f.block);
    GameOnline_UpdatePresenceContext(f.block);
    EXPECT_LE(uint32_t(c.contextSentTime) - Sys_GetTickCount(), 5u) << "now stored";
    EXPECT_LE(uint32_t(c.propertySentTime) - Sys_GetTickCount(), 5u);
    EXPECT_EQ(c.contextSendState, 1);
    EXPECT_EQ(c.requestInFlight, 0);
}

TEST(GameOnline, AFailedSendLeavesThePresenceToBeSentAgain)
{
    OnlineFixture f;
    FrontEndContext& c = f.Context();
    GameOnline_SetPresence(9, -1);
    ASSERT_EQ(c.contextSendState, 1);
    // Start-up stamps lie 22,000 ms back, so the first send is due at once;
    // the active user is signed out, so the service refuses it and it stays
    // pending.
    GameOnline_UpdatePresenceContext(f.block);
    EXPECT_EQ(c.contextSendState, 1);
    EXPECT_EQ(c.requestInFlight, 0);
}

TEST(GameOnline, EveryAwardCallTakesOneFromTheCount)
{
    OnlineFixture f;
    FrontEndContext& c = f.Context();
    // The image's queue reads as empty: with no award queued, nothing goes out
    // as a (0, 0) award.
    for (const AwardEntry& entry : c.awardQueue)
        ASSERT_EQ(entry.controller, kAwardEmpty);
    c.awardEntry12 = kAwardEmpty; // the 13th entry, which the reset clears
    c.awardQueue[3] = {1, 7};     // controller 1, award 7
    c.awardCount = 3;

    // The queued award goes out first; a write refused at once loses it.
    EXPECT_EQ(GameOnline_SendNextAward(f.block), -3);
    EXPECT_EQ(c.awardRecord.controller, 1);
    EXPECT_EQ(c.awardRecord.award, 7);
    EXPECT_EQ(c.awardQueue[3].controller, kAwardEmpty);
    EXPECT_EQ(c.awardCount, 2);
    // A count above the queued entries still drops by one per call, without a write.
    EXPECT_EQ(GameOnline_SendNextAward(f.block), 0);
    EXPECT_EQ(c.awardCount, 1);
    EXPECT_EQ(GameOnline_AwardCount(f.block), 1);

    // A 13th entry takes the count as its award word: it goes out last, and
    // its call takes one from the count as every call does.
    c.awardEntry12 = 2;
    c.awardCount = 5;
    EXPECT_EQ(GameOnline_SendNextAward(f.block), -3);
    EXPECT_EQ(c.awardRecord.controller, 2);
    EXPECT_EQ(c.awardRecord.award, 5);
    EXPECT_EQ(c.awardEntry12, kAwardEmpty);
    EXPECT_EQ(c.awardCount, 4);
}

TEST(GameOnline, AnAwardOfASignedInUserIsWrittenAndCollectedOnTheNextFrame)
{
    OnlineFixture f;
    const test::TestFolder folder("vell-game-online-award");
    ASSERT_TRUE(online::StartServices(folder / "online.db"));
    ASSERT_TRUE(sys::SetUserSigninState(0, sys::kSignedInOnline));
    FrontEndContext& c = f.Context();
    for (AwardEntry& entry : c.awardQueue)
        entry.controller = kAwardEmpty;
    c.awardQueue[0] = {0, 4};
    c.awardCount = 1;
    EXPECT_EQ(GameOnline_SendNextAward(f.block), 0);
    EXPECT_EQ(c.requestInFlight, 1);
    EXPECT_EQ(GameOnline_RequestDone(f.block), 0);
    sys::StepRequests(); // the frame's present
    EXPECT_EQ(GameOnline_RequestDone(f.block), 1);
    EXPECT_EQ(GameOnline_RequestResult(f.block), 0);
    const auto awards = online::ServiceStore()->awards(sys::GetUser(0).playerId);
    ASSERT_EQ(awards.size(), 1u);
    EXPECT_EQ(awards[0].id, 4u);
    online::StopServices();
}

TEST(GameOnline, TheRequestIsDoneOnceItsStatusIsNoLongerPending)
{
    OnlineFixture f;
    f.Request().status = sys::kErrorIoPending;
    EXPECT_EQ(GameOnline_RequestDone(f.block), 0);
    f.Request().extendedError = uint32_t(-5);
    f.Request().status = 0;
    EXPECT_EQ(GameOnline_RequestDone(f.block), 1);
    EXPECT_EQ(GameOnline_RequestResult(f.block), -5);
    GameOnline_SetRequestPending(f.block, 1);
    EXPECT_EQ(GameOnline_RequestPending(f.block), 1);
}

} // namespace

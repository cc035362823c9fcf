// The end-of-run results: the upload of the run's score through the online
// session chain, its failures and tear-down, the profile save and leaving.
#include <gtest/gtest.h>

#include "game/core/pad_buttons.h"
#include "game/frontend/frontend_online.h"
#include "platform/online/online_store.h"
#include "platform/sys/sys_handles.h"
#include "tests/game/frontend/frontend_fixture.h"

namespace vell::test {
namespace {

using pad::kA;
constexpr int32_t kResults = 30, kUpload = 11, kMessageBox = 999;

struct ResultsFixture : FrontEndFixture {
    ResultsFixture()
    {
        g.screen = 0;
        g.returnScreen = 0;
        context.activeUser = 0;
    }
    // The phase machine ends a run: score and level, and the event word.
    void EndRun(int32_t score, int32_t level, bool fromLevelZero)
    {
        context.endedRunScore = score;
        context.endedRunLevel = level;
        context.startedAtLevelZero = fromLevelZero ? 1 : 0;
        context.runState = 1;
    }
    // Frames until the screen is ready to be left (request 55).
    void UntilReady(int limit = 40)
    {
        for (int i = 0; i < limit && !(g.screen == kResults && g.request == 55); ++i)
            Frame();
    }
    online::BoardRow Row(uint32_t view)
    {
        online::OnlineStore* store = online::ServiceStore();
        EXPECT_NE(store, nullptr);
        const auto rows = store->rowsOf(view, {sys::GetUser(0).playerId});
        return rows.empty() ? online::BoardRow{} : rows.front();
    }
};

TEST(FrontEndResults, TheRunsScoreReachesTheBoardsThenTheProfileIsSavedAndTheScreenLeft)
{
    for (bool fromLevelZero : {false, true}) {
        SCOPED_TRACE(fromLevelZero);
        ResultsFixture f;
        f.EndRun(5000, 3, fromLevelZero);
        EXPECT_EQ(f.Frame(), kFrontEndResults);
        EXPECT_EQ(f.g.screen, kUpload);
        EXPECT_EQ(f.g.request, 10);
        // Nothing leaves the screen while the upload runs.
        EXPECT_EQ(f.Frame(kA), kFrontEndResults);
        EXPECT_EQ(f.g.screen, kUpload);
        f.UntilReady();
        ASSERT_EQ(f.g.screen, kResults);
        EXPECT_EQ(f.g.request, 55);
        EXPECT_EQ(f.g.onlineBusy, 0);
        EXPECT_EQ(f.context.endedRunScore, 0);
        EXPECT_EQ(f.context.startedAtLevelZero, 0);
        EXPECT_EQ(uint32_t(f.g.sessionHandle), fe::kNoHandle);
        EXPECT_EQ(f.Row(3).rating, 5000);
        EXPECT_EQ(f.Row(3).level, 3);
        EXPECT_EQ(f.Row(1).rating, 5000);
        // The third board only takes runs that started at the first level.
        EXPECT_EQ(f.Row(2).rating, fromLevelZero ? 5000 : 0);
        EXPECT_EQ(f.Frame(kA), kFrontEndNothing);
        EXPECT_EQ(f.g.screen, 0);
        EXPECT_EQ(f.g.request, 0);
    }
}

// The results draw no dimming backdrop of their own, while the save runs and
// once the screen can be left (their rows are checked in the picture, by
// front_end_layout_gl_test).
TEST(FrontEndResults, NoBackdropOfTheirOwn)
{
    ResultsFixture f;
    f.context.signinStates[0] = 1; // signed in, not online: the save alone
    f.EndRun(5000, 3, false);
    for (int i = 0; i < 5 && !(f.g.screen == kResults && f.g.request == 54); ++i)
        f.Frame();
    ASSERT_EQ(f.g.screen, kResults);
    EXPECT_EQ(f.g.request, 54) << "the save in flight";
    f.FrontEnd_RunOnce();
    f.UntilReady();
    ASSERT_EQ(f.g.request, 55);
    f.FrontEnd_RunOnce();
    EXPECT_EQ(f.BackdropDraws(), 0u);
}

TEST(FrontEndResults, ARefusedSessionDropsTheScoreButStillSavesAndLeaves)
{
    ResultsFixture f;
    // The platform has the user signed in locally only: creation is refused.
    sys::SetUserSigninState(0, 1);
    f.context.signinStates[0] = 2;
    f.EndRun(700, 0, false);
    f.Frame();
    EXPECT_EQ(f.g.screen, kMessageBox);
    EXPECT_EQ(f.g.messageBox, 99);
    EXPECT_EQ(f.context.endedRunScore, 0);
    EXPECT_EQ(f.g.returnScreen, kResults);
    EXPECT_EQ(uint32_t(f.g.sessionHandle), fe::kNoHandle);
    f.Frame();
    f.Frame(kA);
    EXPECT_EQ(f.g.screen, kResults);
    f.UntilReady();
    EXPECT_EQ(f.g.request, 55);
    f.Frame(kA);
    EXPECT_EQ(f.g.screen, 0);
    EXPECT_EQ(f.Row(3).rating, 0) << "nothing was uploaded";
}

TEST(FrontEndResults, AFailedLinkTearsTheSessionDownAndShowsTheUploadBox)
{
    // A completion that fails (the session was deleted under the upload) and
    // a link the platform refuses at once (the session handle is gone).
    enum Fault { kLinkFails, kJoinRefused };
    for (Fault fault : {kLinkFails, kJoinRefused}) {
        SCOPED_TRACE(int(fault));
        ResultsFixture f;
        f.EndRun(900, 1, false);
        f.Frame();
        ASSERT_EQ(f.g.screen, kUpload);
        if (fault == kJoinRefused) {
            Sys_CloseHandle(f.g.sessionHandle);
        } else {
            for (int i = 0; i < 20 && f.g.request != 11; ++i)
                f.Frame();
            ASSERT_EQ(f.g.request, 11);
            Online_SessionDelete(f.g.sessionHandle, 0);
        }
        for (int i = 0; i < 5 && f.g.screen == kUpload; ++i)
            f.Frame();
        EXPECT_EQ(f.g.screen, kMessageBox);
        EXPECT_EQ(f.g.messageBox, 5);
        EXPECT_EQ(f.g.returnScreen, kResults);
        EXPECT_EQ(f.g.request, 0);
        EXPECT_EQ(f.g.requestInFlight, 0);
        EXPECT_EQ(uint32_t(f.g.sessionHandle), fe::kNoHandle);
        EXPECT_EQ(f.context.endedRunScore, 0);
        f.Frame(kA);
        EXPECT_EQ(f.g.screen, kResults);
        f.UntilReady();
        EXPECT_EQ(f.g.request, 55);
        EXPECT_EQ(f.Row(3).rating, 0);
    }
}

TEST(FrontEndResults, LeavingTheUploadMidChainClosesTheSession)
{
    ResultsFixture f;
    f.EndRun(900, 1, false);
    f.Frame();
    for (int i = 0; i < 10 && f.g.request != 14; ++i)
        f.Frame();
    ASSERT_EQ(f.g.request, 14);
    // The pause event takes the front end off the upload before the write.
    f.context.runState = 2;
    f.Frame();
    EXPECT_EQ(f.g.screen, 25);
    EXPECT_EQ(f.g.request, 0);
    EXPECT_EQ(f.g.requestInFlight, 0);
    EXPECT_EQ(uint32_t(f.g.sessionHandle), fe::kNoHandle);
    EXPECT_EQ(f.context.endedRunScore, 0);
}

TEST(FrontEndResults, PlayersWhoAreNotOnline)
{
    {
        SCOPED_TRACE("signed out: nothing uploaded or saved, then the title");
        ResultsFixture f;
        f.EndRun(900, 1, false);
        f.context.signinStates[0] = 0;
        f.context.awardCount = 2;
        f.Frame();
        EXPECT_EQ(f.g.request, 55);
        EXPECT_EQ(f.g.requestInFlight, 0);
        EXPECT_EQ(f.context.endedRunScore, 0);
        EXPECT_EQ(f.context.awardCount, 0);
        f.Frame();
        EXPECT_EQ(f.g.screen, 990);
        EXPECT_EQ(f.g.request, 0);
    }
    {
        SCOPED_TRACE("signed in locally: no upload, the profile is saved");
        ResultsFixture f;
        sys::SetUserSigninState(0, 1);
        f.SyncSignIn();
        f.EndRun(900, 1, false);
        f.Frame();
        EXPECT_EQ(f.g.screen, kResults);
        EXPECT_EQ(f.g.request, 54);
        EXPECT_EQ(f.context.endedRunScore, 0);
        f.UntilReady();
        EXPECT_EQ(f.g.request, 55);
    }
}

TEST(FrontEndResults, QueuedAwardsHoldTheSaveAndTheSkippedScreenLeavesByItself)
{
    ResultsFixture f;
    f.g.screen = kResults;
    f.context.awardCount = 2;
    f.Frame();
    f.Frame();
    EXPECT_EQ(f.g.request, 0) << "no save while awards wait";
    // A count driven below zero counts as drained.
    f.context.awardCount = -1;
    f.Frame();
    EXPECT_EQ(f.g.request, 54);
    f.UntilReady();
    ASSERT_EQ(f.g.request, 55);
    // With the end screens skipped the screen leaves without a button.
    f.context.backRequested = 1;
    f.Frame();
    EXPECT_EQ(f.g.screen, 0);
    EXPECT_EQ(f.g.request, 0);
}

TEST(FrontEndSessions, StepsWithoutASessionAndTheirBounds)
{
    ResultsFixture f;
    EXPECT_EQ(FrontEnd_SessionStatsStep(0, 1), -1);
    EXPECT_EQ(FrontEnd_EndSession(8), -3);
    EXPECT_EQ(FrontEnd_EndSession(-6), -3);
    f.context.signinStates[0] = 0;
    f.g.sessionHandle = 1234;
    EXPECT_EQ(FrontEnd_CreateSession(0), -1);
    EXPECT_EQ(uint32_t(f.g.sessionHandle), 1234u) << "a signed-out user touches nothing";
    f.SyncSignIn();
    f.g.sessionHandle = fe::kNoHandle;
    ASSERT_EQ(FrontEnd_CreateSession(0), 0);
    f.Frame();
    EXPECT_NE(uint32_t(f.g.sessionHandle), fe::kNoHandle);
    EXPECT_EQ(FrontEnd_SessionStatsStep(0, 0), -1);
    EXPECT_EQ(FrontEnd_SessionStatsStep(0, 6), -1);
    EXPECT_EQ(FrontEnd_EndSession(5), -3);
    // A user index of 4 or more stands for user 0; a refused flush still
    // drops the score.
    f.context.endedRunScore = 10;
    EXPECT_EQ(FrontEnd_SessionStatsStep(~7, 1), 0);
    EXPECT_EQ(fe::Online().sessionUsers.userIndex, 0u);
    EXPECT_EQ(uint64_t(fe::Online().sessionUsers.playerId), sys::GetUser(0).playerId);
    EXPECT_EQ(FrontEnd_SessionStatsStep(~0, 4), -1) << "not started";
    EXPECT_EQ(f.context.endedRunScore, 0);
    EXPECT_EQ(FrontEnd_EndSession(8), 0);
    EXPECT_EQ(uint32_t(f.g.sessionHandle), fe::kNoHandle);
}

} // namespace
} // namespace vell::test

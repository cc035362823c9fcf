/*
 * Drives the system dialogs from the game's call to their effect. A show call opens a dialog and
 * posts the guide notification with 1; an answer from the test, a host or the automatic setting is
 * held until StepRequests, which applies it, completes any overlapped record and posts the guide
 * notification with 0. The dialog, settings and host are process-wide state, so the fixture sets
 * them up and restores them around each test. One dialog can be open at a time, so each needs its
 * answer and step before the next is shown.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/sys/sys_input.h"
#include "platform/sys/sys_notify.h"
#include "platform/sys/sys_overlapped.h"
#include "platform/sys/sys_requests.h"
#include "platform/sys/sys_ui.h"
#include "platform/sys/users.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace vell;
using Notes = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kGuide = 0x09;
constexpr uint32_t kSignin = 0x0A;

// The default users, a listener of the system's notifications and dialogs
// that wait for the test's answer.
struct UiFixture : test::MemoryFixture {
    UiFixture()
    {
        sys::ApplySettings({});
        sys::SetSystemDialogAutoAnswer(false);
        // Created after the settings are reset, so anything that reset posts is not seen by this
        // listener.
        listener = Sys_CreateNotificationListener(1);
        words = memory.heap().alloc(8);
    }
    ~UiFixture()
    {
        // An answer only acts on a step, so both calls are needed to clear a dialog that a failed
        // assertion left open. This runs before the MemoryFixture base is destroyed, while guest
        // memory can still be written.
        sys::AnswerSystemDialog(kernel::kDialogClosed);
        sys::StepRequests();
        sys::SetSystemDialogAutoAnswer(true);
        kernel::SetSystemDialogHost(nullptr);
        sys::ApplySettings({});
    }
    Notes Take()
    {
        Notes out;
        // Reading empties the queue, so the next Take returns only what was posted since this one.
        while (Sys_NotifyGetNext(listener, 0, words, words + 4))
            out.emplace_back(memory.read<uint32_t>(words), memory.read<uint32_t>(words + 4));
        return out;
    }
    GuestAddr Record()
    {
        GuestAddr r = memory.heap().alloc(28);
        // Seven words of four bytes clear the whole 28-byte record, so a pending status found
        // later was put there by the call under test.
        for (uint32_t i = 0; i < 7; ++i)
            memory.write<uint32_t>(r + 4 * i, 0);
        return r;
    }
    uint32_t listener = 0;
    GuestAddr words = 0;
};

TEST(SystemUi, TheSigninDialogSignsTheChosenProfileInAndPostsBothGuideStates)
{
    UiFixture f;
    struct Case {
        int32_t choice;
        uint32_t user1After;
        Notes notes;
    };
    // The rows depend on their order, since user 1's state carries over: the first choice signs
    // the user in, the same choice again signs the user out, and closing the dialog changes
    // nothing. The sign-in parameter has one bit per changed user, so user 1 gives 1 << 1 = 2, and
    // a closed dialog gives 0.
    const Case cases[] = {
        {1, sys::kSignedInOnline, {{kGuide, 1}, {kSignin, 2}, {kGuide, 0}}},
        {1, sys::kNotSignedIn, {{kGuide, 1}, {kSignin, 2}, {kGuide, 0}}},
        {kernel::kDialogClosed, sys::kNotSignedIn, {{kGuide, 1}, {kSignin, 0}, {kGuide, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        ASSERT_EQ(Sys_ShowSigninUI(1, 0), 0u);
        const auto open = sys::OpenSystemDialog();
        ASSERT_TRUE(open);
        ASSERT_EQ(open->choices.size(), 4u);
        // Choices are numbered from 0, so choice 1 is the second profile.
        EXPECT_NE(open->choices[1].find("Player 2"), std::string::npos);
        // Another dialog waits for this one.
        EXPECT_EQ(Sys_ShowAchievementsUI(0), sys::kErrorBusy);
        // Nothing changes until the player answers and a step passes.
        sys::StepRequests();
        EXPECT_TRUE(sys::OpenSystemDialog());
        const uint32_t before = Sys_GetUserSigninState(1);
        EXPECT_TRUE(sys::AnswerSystemDialog(c.choice));
        EXPECT_EQ(Sys_GetUserSigninState(1), before); // the choice acts on the step
        sys::StepRequests();
        EXPECT_FALSE(sys::OpenSystemDialog());
        EXPECT_EQ(Sys_GetUserSigninState(1), c.user1After);
        // One pair of guide states is expected, so the refused achievements dialog must have
        // posted nothing.
        EXPECT_EQ(f.Take(), c.notes);
    }
}

TEST(SystemUi, TheDeviceSelectorCompletesWithTheDeviceOrAsAFailureWhenCancelled)
{
    UiFixture f;
    const GuestAddr device = f.memory.heap().alloc(4);
    for (int32_t choice : {0, int32_t(kernel::kDialogClosed)}) {
        SCOPED_TRACE(choice);
        // The first pass leaves a device id here; clearing it lets the cancelled pass show that
        // nothing was written.
        f.memory.write<uint32_t>(device, 0);
        const GuestAddr record = f.Record();
        ASSERT_EQ(Sys_ShowDeviceSelectorUI(0, 1, 0, 332, device, record), sys::kErrorIoPending);
        EXPECT_EQ(f.memory.read<uint32_t>(record), sys::kErrorIoPending);
        sys::StepRequests();
        EXPECT_EQ(f.memory.read<uint32_t>(record), sys::kErrorIoPending); // the player decides
        ASSERT_TRUE(sys::AnswerSystemDialog(choice));
        sys::StepRequests();
        const uint32_t result = Sys_GetOverlappedExtendedError(record);
        if (choice == 0) {
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(f.memory.read<uint32_t>(device), sys::kStorageDeviceId);
        } else {
            EXPECT_EQ(result, sys::kHresultCancelled);
            // A failing HRESULT has its top bit set, so it is negative when read as signed.
            EXPECT_LT(int32_t(result), 0);
            EXPECT_EQ(f.memory.read<uint32_t>(device), 0u);
        }
        EXPECT_EQ(f.Take(), (Notes{{kGuide, 1}, {kGuide, 0}}));
    }
    // User indexes run from 0 to 3, so 4 is refused, and so is a call without a record to
    // complete. Both fail at once instead of going pending.
    EXPECT_EQ(Sys_ShowDeviceSelectorUI(4, 1, 0, 332, device, f.Record()), sys::kErrorBadArguments);
    EXPECT_EQ(Sys_ShowDeviceSelectorUI(0, 1, 0, 332, device, 0), sys::kErrorBadArguments);
}

TEST(SystemUi, WithoutAHostDialogsAnswerThemselvesOnTheNextStep)
{
    UiFixture f;
    // Undoes the fixture's setting, which leaves dialogs waiting for the test.
    sys::SetSystemDialogAutoAnswer(true);
    const GuestAddr device = f.memory.heap().alloc(4);
    const GuestAddr record = f.Record();
    ASSERT_EQ(Sys_ShowDeviceSelectorUI(0, 1, 0, 332, device, record), sys::kErrorIoPending);
    EXPECT_EQ(f.memory.read<uint32_t>(record), sys::kErrorIoPending);
    sys::StepRequests();
    EXPECT_EQ(Sys_GetOverlappedExtendedError(record), 0u);
    EXPECT_EQ(f.memory.read<uint32_t>(device), sys::kStorageDeviceId);
    // This dialog takes no overlapped record, so success is 0 and not the pending code. The step
    // after it closes it; without that step the next dialog would be refused as busy.
    ASSERT_EQ(Sys_ShowPlayerCardUI(0, sys::GetUser(2).playerId), 0u);
    sys::StepRequests();
    ASSERT_EQ(Sys_ShowAchievementsUI(3), 0u);
    sys::StepRequests();
    EXPECT_EQ(
        f.Take(),
        (Notes{{kGuide, 1}, {kGuide, 0}, {kGuide, 1}, {kGuide, 0}, {kGuide, 1}, {kGuide, 0}}));
    EXPECT_EQ(Sys_ShowPlayerCardUI(7, 1), sys::kErrorBadArguments);
}

// The awards dialog says of each award what it asks, whether it is locked
// or not; an award without a description keeps its line as it was.
TEST(SystemUi, TheAwardsDialogSaysWhatEachAwardAsks)
{
    std::vector<kernel::Achievement> awards = {
        {1, "CATCHER", "Catch more than 20 shots in one level", 10, false, 0},
        {2, "NINE AND NINE", "Hold nine lives at multiplier 9", 10, true, 86400},
        {3, "PLAIN", "", 10, false, 0},
    };
    // One summary line comes first, then one line per award in the order given: 1 + 3 = 4.
    const std::vector<std::string> lines = sys::AwardLines("Player 1", awards);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Player 1: 1 of 3 unlocked");
    EXPECT_EQ(lines[1], "CATCHER - locked: Catch more than 20 shots in one level");
    // The expected text uses the same formatting function, so the test does not depend on how a
    // time is written.
    EXPECT_EQ(lines[2], "NINE AND NINE - unlocked " + kernel::FormatUnlockTime(86400) +
                            ": Hold nine lives at multiplier 9");
    EXPECT_EQ(lines[3], "PLAIN - locked");
}

// A host that keeps what it was asked to show.
struct RecordingHost : kernel::SystemDialogHost {
    void Show(const kernel::SystemDialog& dialog, std::function<void(int32_t)> closed) override
    {
        shown.push_back(dialog);
        // The callback is kept and not called, so the dialog stays open until the test calls it.
        pending = std::move(closed);
    }
    std::vector<kernel::SystemDialog> shown;
    std::function<void(int32_t)> pending;
};

TEST(SystemUi, AHostShowsTheDialogAndItsAnswerTakesEffect)
{
    UiFixture f;
    RecordingHost host;
    kernel::SetSystemDialogHost(&host);
    sys::SetSystemDialogAutoAnswer(true); // a host is there: no answer of its own
    const uint64_t id = sys::GetUser(1).playerId;
    ASSERT_EQ(Sys_ShowPlayerCardUI(0, id), 0u);
    // The host is called within the show call itself, before any step.
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].title, "Player card");
    EXPECT_EQ(host.shown[0].lines[0], "Player 2");
    sys::StepRequests();
    EXPECT_TRUE(sys::OpenSystemDialog());
    // The host's callback does the work of AnswerSystemDialog, and its answer likewise waits for
    // the next step.
    host.pending(kernel::kDialogClosed);
    sys::StepRequests();
    EXPECT_FALSE(sys::OpenSystemDialog());
    EXPECT_EQ(f.Take(), (Notes{{kGuide, 1}, {kGuide, 0}}));
}

} // namespace

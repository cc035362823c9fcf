/*
 * Publishes a two-award profile to a manager and checks what an unlock returns, what the callbacks
 * hear and what Current() reports afterwards. An unlock succeeds only for a locked award of the
 * published profile, and a successful one is what the callbacks are told about. Each test builds
 * its own manager, so callbacks and unlocks do not carry over.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "runtime/kernel/achievement_manager.h"

namespace vell::kernel {
namespace {

using ::testing::ElementsAre;

// Award 1 starts locked and award 2 starts unlocked at time 100, so the pair covers both outcomes
// of Unlock.
std::vector<Achievement> Awards()
{
    return {{1, "First", "Play", 10, false, 0}, {2, "Second", "Win", 20, true, 100}};
}

TEST(AchievementManager, UnlockNotifiesEveryCallbackOnceAndRecordsTheTime)
{
    AchievementManager manager;
    manager.SetProfile(1, "Player 2", Awards());
    std::vector<std::string> heard;
    const uint64_t a = manager.RegisterNotificationCallback(
        [&](const AchievementEvent& e) { heard.push_back("a " + e.achievement.name); });
    const uint64_t b = manager.RegisterNotificationCallback([&](const AchievementEvent& e) {
        heard.push_back("b " + e.profile + " " + std::to_string(e.user));
    });
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);

    struct Case {
        uint32_t id;
        bool unlocked;
    };
    const Case cases[] = {
        {1, true},   // locked award
        {1, false},  // unlocked already
        {2, false},  // unlocked when the profile was published
        {99, false}, // no such award
    };
    // The order of the cases matters: the first unlock of 1 is what makes the second one return
    // false.
    for (const Case& c : cases)
        EXPECT_EQ(manager.Unlock(c.id, 5000), c.unlocked) << c.id;
    // One entry per callback for the single successful unlock, in the order of registration; the
    // trailing 1 is the user index given to SetProfile.
    EXPECT_THAT(heard, ElementsAre("a First", "b Player 2 1"));
    const auto current = manager.Current();
    ASSERT_EQ(current.awards.size(), 2u);
    EXPECT_TRUE(current.awards[0].unlocked);
    EXPECT_EQ(current.awards[0].unlock_time, 5000);
    EXPECT_EQ(current.awards[1].unlock_time, 100) << "an earlier unlock keeps its time";
}

TEST(AchievementManager, UnregisteredCallbacksAndSignedOutProfilesHearNothing)
{
    AchievementManager manager;
    int heard = 0;
    const uint64_t id =
        manager.RegisterNotificationCallback([&](const AchievementEvent&) { ++heard; });
    EXPECT_FALSE(manager.Unlock(1, 0)) << "no profile is signed in";
    EXPECT_FALSE(manager.Current().signed_in);
    manager.SetProfile(0, "Player 1", Awards());
    manager.UnregisterCallback(id);
    // An id that is already gone has to be accepted quietly.
    manager.UnregisterCallback(id);
    EXPECT_TRUE(manager.Unlock(1, 0));
    EXPECT_EQ(heard, 0);
    manager.ClearProfile();
    EXPECT_FALSE(manager.Unlock(2, 0));
    EXPECT_TRUE(manager.Current().awards.empty());
}

TEST(AchievementManager, ACallbackMayRegisterAnotherWhileItRuns)
{
    AchievementManager manager;
    manager.SetProfile(0, "Player 1", Awards());
    int inner = 0;
    manager.RegisterNotificationCallback([&](const AchievementEvent&) {
        // This registers while Unlock is still notifying: walking the live list, or holding a
        // non-recursive lock during the calls, would break here.
        manager.RegisterNotificationCallback([&](const AchievementEvent&) { ++inner; });
    });
    EXPECT_TRUE(manager.Unlock(1, 0));
    EXPECT_EQ(inner, 0) << "the new callback hears the next award";
}

} // namespace
} // namespace vell::kernel

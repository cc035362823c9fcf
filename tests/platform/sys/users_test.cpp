#include <gtest/gtest.h>

#include <set>

#include "platform/sys/sys_notify.h"
#include "platform/sys/users.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace vell;

// Each test starts from the default settings and leaves them so.
struct UsersFixture : test::MemoryFixture {
    UsersFixture() { sys::ApplySettings({}); }
    ~UsersFixture() { sys::ApplySettings({}); }

    // Reads the listener's notifications as (id, param) words.
    std::vector<std::pair<uint32_t, uint32_t>> Notifications(uint32_t listener)
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        GuestAddr words = memory.heap().alloc(8);
        while (Sys_NotifyGetNext(listener, 0, words, words + 4))
            out.emplace_back(memory.read<uint32_t>(words), memory.read<uint32_t>(words + 4));
        return out;
    }
};

TEST(Users, StartingSigninStates)
{
    UsersFixture f;
    struct Case {
        bool startSignedOut;
        uint32_t states[4];
    };
    const Case cases[] = {
        {false, {2, 0, 0, 0}},
        {true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        sys::SystemSettings settings;
        settings.startSignedOut = c.startSignedOut;
        sys::ApplySettings(settings);
        for (uint32_t user = 0; user < 4; ++user)
            EXPECT_EQ(Sys_GetUserSigninState(user), c.states[user]) << user;
        EXPECT_EQ(Sys_GetUserSigninState(4), 0u);
        EXPECT_EQ(Sys_GetUserSigninState(0xFFFFFFFF), 0u);
    }
}

TEST(Users, NamesFromTheSettingsAndStableDistinctPlayerIds)
{
    UsersFixture f;
    sys::SystemSettings settings;
    settings.userNames = {"Ada", "Ada", "Bo", "Cy"};
    sys::ApplySettings(settings);
    std::set<uint64_t> ids;
    for (uint32_t user = 0; user < 4; ++user) {
        sys::LocalUser u = sys::GetUser(user);
        EXPECT_EQ(u.name, settings.userNames[user]);
        EXPECT_NE(u.playerId, 0u);
        ids.insert(u.playerId);
    }
    EXPECT_EQ(ids.size(), 4u) << "two profiles with one name still differ";
    uint64_t before = sys::GetUser(2).playerId;
    sys::ApplySettings(settings);
    EXPECT_EQ(sys::GetUser(2).playerId, before) << "the same profile keeps its id";
    EXPECT_EQ(sys::PlayerIdFor(2, "Bo"), before) << "and gets it again in the next run";
    EXPECT_EQ(sys::GetUser(9).playerId, 0u);
}

TEST(Users, SigninChangesRaiseTheNotification)
{
    UsersFixture f;
    uint32_t listener = Sys_CreateNotificationListener(0x21);
    EXPECT_TRUE(sys::SetUserSigninState(2, sys::kSignedInLocally));
    EXPECT_TRUE(sys::SetUserSigninState(2, sys::kSignedInLocally)); // no change, no notification
    EXPECT_TRUE(sys::SetUserSigninState(0, sys::kNotSignedIn));
    EXPECT_FALSE(sys::SetUserSigninState(4, sys::kSignedInOnline));
    EXPECT_FALSE(sys::SetUserSigninState(1, 3));
    EXPECT_EQ(Sys_GetUserSigninState(2), 1u);
    EXPECT_EQ(Sys_GetUserSigninState(0), 0u);
    EXPECT_EQ(Sys_GetUserSigninState(1), 0u);
    using Pair = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(f.Notifications(listener), (std::vector<Pair>{{0x0A, 0x4}, {0x0A, 0x1}}));
}

} // namespace

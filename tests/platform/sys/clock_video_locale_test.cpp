/*
 * Checks the video mode, clock, sleep, locale and settings calls against fixed values or the
 * host's clock. Calls that fill a record get the address of a guest heap block, and the test reads
 * the fields back at fixed offsets. Settings are shared by the whole process: ApplySettings feeds
 * both the getters and the flags, so the tests that change them apply the defaults first and again
 * at the end.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "platform/sys/sys_locale.h"
#include "platform/sys/sys_settings.h"
#include "platform/sys/sys_time.h"
#include "platform/sys/sys_video.h"
#include "platform/sys/users.h"
#include "runtime/cvar/registry.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace vell;

TEST(SysVideo, ModeRecordIsWidescreenHighDefinition720p)
{
    test::MemoryFixture f;
    GuestAddr record = f.memory.heap().alloc(48);
    // Fills the 48 bytes with a pattern first, so that a word the call leaves unwritten cannot
    // pass for one of the expected zeros.
    for (uint32_t i = 0; i < 12; ++i)
        f.memory.write<uint32_t>(record + 4 * i, 0xCCCCCCCC);
    Sys_GetVideoMode(record);
    // The sixth word is a float's bits: exponent 0x84 gives 2^5 and the fraction 1.875, so 1.875 *
    // 32 = 60.
    const uint32_t expected[12] = {1280, 720, 0, 1, 1, 0x42700000 /* 60.0f */, 1, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(f.memory.read<uint32_t>(record + 4 * i), expected[i]) << "word " << i;
    Sys_GetVideoMode(0x20000000); // outside guest memory: nothing happens
}

TEST(SysTime, TickCountFollowsSleep)
{
    uint32_t before = Sys_GetTickCount();
    Sys_Sleep(20);
    uint32_t elapsed = Sys_GetTickCount() - before; // unsigned difference survives a wrap
    // There is no upper bound, since a busy host may wake the thread late.
    EXPECT_GE(elapsed, 20u);
    Sys_Sleep(0);
}

TEST(SysTime, LocalTimeRecordMatchesTheHostClock)
{
    test::MemoryFixture f;
    GuestAddr record = f.memory.heap().alloc(16);
    std::time_t now = std::time(nullptr);
    Sys_GetLocalTime(record);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so a tm_year of 124 must read as 2024 and
    // January as 1.
    EXPECT_EQ(f.memory.read<uint16_t>(record + 0), local.tm_year + 1900);
    EXPECT_EQ(f.memory.read<uint16_t>(record + 2), local.tm_mon + 1);
    uint16_t dayOfWeek = f.memory.read<uint16_t>(record + 4);
    uint16_t day = f.memory.read<uint16_t>(record + 6);
    // The host's clock is read before the call, so the finer fields are checked by range and not
    // for equality.
    EXPECT_LE(dayOfWeek, 6);
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 31);
    EXPECT_LE(f.memory.read<uint16_t>(record + 8), 23);
    EXPECT_LE(f.memory.read<uint16_t>(record + 10), 59);
    EXPECT_LE(f.memory.read<uint16_t>(record + 12), 60);
    EXPECT_LE(f.memory.read<uint16_t>(record + 14), 999);
}

TEST(SysLocale, DefaultsGiveEnglishAndSettingsChangeThem)
{
    sys::ApplySettings({});
    EXPECT_EQ(Sys_GetLanguage(), 1u);
    EXPECT_EQ(Sys_GetLocale(), 1u);
    EXPECT_EQ(Sys_GetGameRegion(), 1u);
    sys::SystemSettings settings;
    // The three values differ from each other and from the default 1, so a getter that reads the
    // wrong setting shows.
    settings.language = 9;
    settings.locale = 27;
    settings.region = 255;
    sys::ApplySettings(settings);
    EXPECT_EQ(Sys_GetLanguage(), 9u);
    EXPECT_EQ(Sys_GetLocale(), 27u);
    EXPECT_EQ(Sys_GetGameRegion(), 255u);
    sys::ApplySettings({});
}

TEST(SysSettings, AreFlagsOfTheSystemCategory)
{
    sys::ApplySettings({});
    for (const char* name :
         {"user0_name", "user1_name", "user2_name", "user3_name", "start_signed_out",
          "console_language", "console_locale", "game_region"}) {
        auto flag = cvar::FindFlag(name);
        ASSERT_TRUE(flag.has_value()) << name;
        EXPECT_EQ(flag->category, "System") << name;
    }
    EXPECT_EQ(cvar::SetFlag("console_language", "3", cvar::FlagSource::Runtime),
              cvar::SetResult::Applied);
    EXPECT_EQ(Sys_GetLanguage(), 3u) << "the language follows its flag at once";
    cvar::SetFlag("user1_name", "Flagged", cvar::FlagSource::Runtime);
    cvar::SetFlag("start_signed_out", "yes", cvar::FlagSource::Runtime);
    // The language needed no further step, but the user flags are carried over here:
    // CurrentSettings hands them to ResetUsers before the users are looked at.
    sys::ResetUsers(sys::CurrentSettings());
    EXPECT_EQ(sys::GetUser(1).name, "Flagged");
    EXPECT_EQ(sys::GetUser(0).signinState, 0u);
    // Applying the defaults must also write the flags back and reset the users: user 0 goes from
    // state 0 to 2 with no call of ResetUsers.
    sys::ApplySettings({});
    EXPECT_EQ(*cvar::GetFlag("user1_name"), "Player 2");
    EXPECT_EQ(sys::GetUser(0).signinState, 2u);
}

} // namespace

// The online services on a fresh database in a temporary folder, the default
// users, and an achievement manager of the test's own that hears the awards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/online/online.h"
#include "platform/sys/sys_input.h"
#include "platform/sys/sys_overlapped.h"
#include "platform/sys/sys_requests.h"
#include "platform/sys/users.h"
#include "runtime/kernel/achievement_manager.h"
#include "runtime/kernel/data_roots.h"
#include "runtime/log/log_capture_sink.h"
#include "tests/support/game_fixture.h"
#include "tests/support/test_folder.h"

namespace vell::test {

struct OnlineFixture : MemoryFixture {
    OnlineFixture()
    {
        std::filesystem::create_directories(base / "user");
        kernel::SetDataRoots({base / "game", base / "user", base / "cache"});
        sys::ApplySettings({});
        online::UseAchievementManager(&achievements);
        achievements.RegisterNotificationCallback(
            [this](const kernel::AchievementEvent& e) { toasts.push_back(e); });
        EXPECT_TRUE(online::StartServices(DatabasePath()));
    }
    ~OnlineFixture()
    {
        online::StopServices();
        online::UseAchievementManager(nullptr);
        sys::ApplySettings({});
        kernel::SetDataRoots({});
    }

    std::filesystem::path DatabasePath() const { return base / "user" / "online.db"; }

    void Restart()
    {
        online::StopServices();
        ASSERT_TRUE(online::StartServices(DatabasePath()));
    }

    // A cleared completion record (seven words).
    GuestAddr Record()
    {
        GuestAddr r = memory.heap().alloc(28);
        for (uint32_t i = 0; i < 7; ++i)
            memory.write<uint32_t>(r + 4 * i, 0);
        return r;
    }
    uint32_t Status(GuestAddr record) const { return memory.read<uint32_t>(record); }
    uint32_t Extended(GuestAddr record) const { return memory.read<uint32_t>(record + 24); }
    uint32_t Count(GuestAddr record) const { return memory.read<uint32_t>(record + 4); }

    GuestAddr Alloc(uint32_t size)
    {
        GuestAddr a = memory.heap().alloc(size);
        for (uint32_t i = 0; i < size; ++i)
            memory.write<uint8_t>(a + i, 0);
        return a;
    }

    // Steps the services until the record completes (a handful of steps at
    // most); the number of steps it took.
    int Finish(GuestAddr record)
    {
        int steps = 0;
        while (Status(record) == sys::kErrorIoPending && steps < 16) {
            sys::StepRequests();
            ++steps;
        }
        return steps;
    }

    uint64_t PlayerId(uint32_t user) const { return sys::GetUser(user).playerId; }

    TestFolder folder{"vell-online"};
    std::filesystem::path base = folder.path();
    kernel::AchievementManager achievements;
    std::vector<kernel::AchievementEvent> toasts;
};

// The texts of the warnings and errors the sink caught, in order.
inline std::vector<std::string> WarningsAndErrors(const LogCaptureSink& sink)
{
    std::vector<std::string> lines;
    for (const LogCaptureSink::Line& line : sink.Lines())
        if (line.level >= spdlog::level::warn)
            lines.push_back(line.text);
    return lines;
}

} // namespace vell::test

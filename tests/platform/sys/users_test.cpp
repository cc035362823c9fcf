#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <fmt/format.h>

#include "platform/sys/sys_notify.h"
#include "platform/sys/users.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/log/logging.h"
#include "tests/platform/sys/data_roots_fixture.h"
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

// A name from the settings is kept as given when it is a short UTF-8 text;
// control characters and broken bytes are left out, a long name is cut at a
// whole character, and the log says what was changed.
TEST(Users, NamesAreCheckedAndEveryChangeIsLogged)
{
    UsersFixture f;
    struct Case {
        std::string given, used;
    };
    const Case cases[] = {
        {"Ada", "Ada"},
        {"Zo\xC3\xAB \xE2\x98\x85", "Zo\xC3\xAB \xE2\x98\x85"}, // letters and a star
        {"A\tB\nC\x7F", "ABC"},
        {"Bad\xFF\xC3(UTF", "Bad(UTF"},
        {std::string(100000, 'x'), std::string(15, 'x')},
        {"abcdefghijklmn\xC3\xAB", "abcdefghijklmn"}, // the last letter would pass 15 bytes
        {"\x01\x02", "Player 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        InitLoggingEarly();
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        sys::SystemSettings settings;
        settings.userNames[0] = c.given;
        sys::ApplySettings(settings);
        const sys::LocalUser user = sys::GetUser(0);
        InitLoggingEarly(); // drops the capture sink
        EXPECT_EQ(user.name, c.used);
        EXPECT_EQ(user.playerId, sys::PlayerIdFor(0, c.used));
        bool said = false;
        for (const LogCaptureSink::Line& line : sink->Lines())
            said |= line.level == spdlog::level::warn &&
                    line.text.find("user0_name of " + std::to_string(c.given.size()) + " bytes") !=
                        std::string::npos &&
                    line.text.find("\"" + c.used + "\"") != std::string::npos;
        EXPECT_EQ(said, c.given != c.used);
    }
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

// The player ids a user data folder keeps: a slot seen for the first time
// keeps the id of its current name (the id its saves were made under), a
// kept id wins over the name, a line that is not "slot id" is logged and its
// slot takes its name's id again; a file that cannot be read is left as it is.
TEST(Users, PlayerIdsAreKeptInTheUserDataFolder)
{
    test::DataRootsFixture roots;
    const std::filesystem::path file = roots.roots.userData / sys::kPlayerIdsFileName;
    const std::array<std::string, 4> names = {"Ada", "Bo", "Cy", "Di"};
    auto hashed = [&names](uint32_t slot) { return sys::PlayerIdFor(slot, names[slot]); };
    auto read = [&file] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto line = [](uint32_t slot, uint64_t id) { return fmt::format("{} {:016x}\n", slot, id); };
    // Applies the names, with what that logs.
    auto apply = [&names] {
        auto sink = std::make_shared<LogCaptureSink>();
        InitLoggingEarly();
        AddSink(sink);
        sys::SystemSettings settings;
        settings.userNames = names;
        sys::ApplySettings(settings);
        InitLoggingEarly(); // drops the capture sink
        return sink->Lines();
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        std::array<uint64_t, 4> ids;
        bool warned;
    };
    const uint64_t kept = 0x1234567890ABCDEFull;
    const Case cases[] = {
        {"no file yet", [] {}, {hashed(0), hashed(1), hashed(2), hashed(3)}, false},
        {"a kept id",
         [&] { std::ofstream(file) << line(1, kept); },
         {hashed(0), kept, hashed(2), hashed(3)},
         false},
        {"lines that are not ids",
         [&] {
             std::ofstream(file) << "garbage\n"
                                 << line(7, kept) << line(2, 0) << line(0, kept) << line(0, 5)
                                 << line(3, kept) << "1 12345678ABCDEF90\n";
         },
         {kept, hashed(1), hashed(2), hashed(3)},
         true},
        {"an id of another slot's name",
         [&] { std::ofstream(file) << line(0, hashed(1)); },
         {hashed(1), sys::PlayerIdFor(1, "Bo#1"), hashed(2), hashed(3)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file);
        c.make();
        const std::vector<LogCaptureSink::Line> logged = apply();
        std::string expected;
        for (uint32_t slot = 0; slot < 4; ++slot) {
            EXPECT_EQ(sys::GetUser(slot).playerId, c.ids[slot]) << slot;
            expected += line(slot, c.ids[slot]);
        }
        EXPECT_EQ(read(), expected) << "every slot is kept from its first use";
        bool warned = false;
        for (const LogCaptureSink::Line& said : logged)
            warned |= said.level == spdlog::level::warn &&
                      said.text.find("is not a player id of a profile") != std::string::npos;
        EXPECT_EQ(warned, c.warned);
    }

    // Something else where the file should be: the names decide, it is left
    // as it is (a named pipe is not waited on), and the log says why.
    struct NotAFile {
        const char* name;
        std::function<void()> make;
        std::function<bool()> still_there;
        const char* why;
    };
    const NotAFile others[] = {
        {"a folder", [&] { std::filesystem::create_directories(file / "inside"); },
         [&] { return std::filesystem::is_directory(file / "inside"); },
         "it is a folder, not a file"},
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); },
         [&] { return std::filesystem::is_fifo(file); }, "it is a named pipe (FIFO), not a file"},
    };
    for (const NotAFile& c : others) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file);
        c.make();
        const std::vector<LogCaptureSink::Line> logged = apply();
        EXPECT_EQ(sys::GetUser(0).playerId, hashed(0));
        EXPECT_TRUE(c.still_there());
        bool said = false;
        for (const LogCaptureSink::Line& line : logged)
            said |= line.level == spdlog::level::err &&
                    line.text == "The profiles' player ids in " + file.string() +
                                     " cannot be read (" + c.why +
                                     "): this run uses the ids of the profiles' names and "
                                     "leaves it as it is";
        EXPECT_TRUE(said);
    }
    std::filesystem::remove_all(file);
    sys::ApplySettings({});
}

/*
 * Checks what VellApp::SetupEnvironment leaves behind: the resolved paths, the effective log
 * levels, the banner lines and the log file. Flags go into a process-wide registry, and TOML files
 * onto disk, before SetupEnvironment runs, because that call reads them. Results are then read
 * back from the app's accessors, its capture sink and the loggers. Since flags outlive a test, the
 * fixture restores the defaults around each one, and the tests that loop over cases restore them
 * again per case.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "runtime/cvar/registry.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/host/filesystem.h"
#include "runtime/log/logging.h"
#include "test_app.h"
#include "tests/support/test_folder.h"

namespace vell::launcher::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

class SetupEnvironmentTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Runs before each test, so registration repeats within one process; it comes first so
        // that the flags exist when Set names them.
        cvar::RegisterRuntimeFlags();
        cvar::RestoreDefaults();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The final 1 overwrites the value an earlier test left. The default user folder thus
        // becomes xdg/<name_> inside this test's own folder, not one in the real home.
        setenv("XDG_DATA_HOME", (folder_ / "xdg").c_str(), 1);
        // A name of this test's own keeps the log file apart from other tests'.
        name_ = std::string("envtest_") + info->name();
    }
    void TearDown() override { cvar::RestoreDefaults(); }

    void Set(const char* flag, const std::string& value)
    {
        // A failed ASSERT_EQ leaves only Set: the test is marked as failed, but its body carries
        // on. The CommandLine source matters too, as it makes these values win over a
        // configuration file.
        ASSERT_EQ(cvar::SetFlag(flag, value, cvar::FlagSource::CommandLine),
                  cvar::SetResult::Applied);
    }
    // The debug lines the application logged under "core".
    static std::vector<std::string> CoreDebugLines(const TestApp& app)
    {
        std::vector<std::string> lines;
        // Only lines at exactly debug level pass, so info or warning lines from "core" cannot
        // upset the exact comparisons. Logging order is kept, so index 0 is the earliest debug
        // line.
        for (const LogCaptureSink::Line& line : app.capture_sink()->Lines())
            if (line.category == "core" && line.level == spdlog::level::debug)
                lines.push_back(line.text);
        return lines;
    }

    // Declaration order matters here: context_ is built from journal_, and folder_ from dir_.
    Journal journal_;
    FakeContext context_{journal_};
    vell::test::TestFolder dir_{"vell-launcher"};
    fs::path folder_ = dir_.path();
    std::string name_;
};

TEST_F(SetupEnvironmentTest, PathsWithoutFlagsFollowTheUserFolder)
{
    TestApp app(context_, journal_, name_);
    ASSERT_TRUE(app.SetupEnvironment());
    const fs::path user = folder_ / "xdg" / name_;
    // The fields run game data, user data, update data, cache, metadata, configuration file.
    // Without flags, the user folder, the cache below it and the configuration file get a value;
    // the other three stay empty.
    const PathConfig expected{
        "", user, "", user / "cache", "", filesystem::GetExecutableFolder() / (name_ + ".toml")};
    EXPECT_EQ(app.computed_paths, expected);
    EXPECT_EQ(app.paths(), expected);
    EXPECT_EQ(app.game_data_root(), "");
    EXPECT_EQ(app.user_data_root(), user);
    EXPECT_EQ(app.update_data_root(), "");
    EXPECT_EQ(app.cache_root(), user / "cache");
    EXPECT_EQ(app.metadata_root(), "");
    EXPECT_EQ(app.config_path(), expected.config_file);
    EXPECT_TRUE(fs::exists(filesystem::GetExecutableFolder() / "logs" / (name_ + ".log")))
        << "without log_file the log goes under the executable's logs folder";
}

TEST_F(SetupEnvironmentTest, PathsFromFlags)
{
    struct Case {
        std::vector<std::pair<const char*, std::string>> flags;
        PathConfig expected; // without the configuration file
    };
    const fs::path xdg_user = folder_ / "xdg" / name_;
    // The cache follows whichever user folder is in force: user_data_root "/u" alone gives
    // "/u/cache". A cache_root alone leaves the user folder at its default, and a relative path
    // stays relative, as "rel/cache" shows.
    const Case cases[] = {
        {{{"game_data_root", "/g"},
          {"user_data_root", "/u"},
          {"update_data_root", "/up"},
          {"cache_root", "/c"},
          {"metadata_root", "/m"}},
         {"/g", "/u", "/up", "/c", "/m", ""}},
        {{{"user_data_root", "/u"}}, {"", "/u", "", "/u/cache", "", ""}},
        {{{"cache_root", "rel/cache"}}, {"", xdg_user, "", "rel/cache", "", ""}},
        {{{"game_data_root", "data dir/ü"}},
         {"data dir/ü", xdg_user, "", xdg_user / "cache", "", ""}},
    };
    for (const Case& c : cases) {
        // Without this, the second case would still see "/g" and the other flags of the first.
        cvar::RestoreDefaults();
        for (const auto& [flag, value] : c.flags)
            Set(flag, value);
        TestApp app(context_, journal_, name_);
        ASSERT_TRUE(app.SetupEnvironment());
        PathConfig expected = c.expected;
        expected.config_file = filesystem::GetExecutableFolder() / (name_ + ".toml");
        EXPECT_EQ(app.paths(), expected) << c.flags.front().first;
        EXPECT_EQ(app.game_data_root(), expected.game_data_root);
        EXPECT_EQ(app.cache_root(), expected.cache_root);
    }
}

TEST_F(SetupEnvironmentTest, AdjustedPathsAreTheOnesKept)
{
    // This replaces TestApp's own hook without calling it, so computed_paths and config_file play
    // no part in this test.
    class Adjusting : public TestApp {
      public:
        using TestApp::TestApp;
        void AdjustPaths(PathConfig& paths) override
        {
            paths.game_data_root = "/adjusted";
            // The cache default is not filled in again after the hook: a path cleared here stays
            // empty instead of becoming <user>/cache.
            paths.cache_root.clear();
        }
    };
    Adjusting app(context_, journal_, name_);
    ASSERT_TRUE(app.SetupEnvironment());
    EXPECT_EQ(app.game_data_root(), "/adjusted");
    EXPECT_EQ(app.paths().game_data_root, "/adjusted");
    EXPECT_EQ(app.cache_root(), "");
}

TEST_F(SetupEnvironmentTest, BannerLinesAtDebugLevel)
{
    struct Case {
        std::vector<std::pair<const char*, std::string>> flags;
        std::vector<std::string> lines;
    };
    // Empty paths get no banner line, while a derived one does: user_data_root "/u" alone also
    // prints "/u/cache". NAME is a placeholder, replaced below once the test's name is known.
    const Case cases[] = {
        {{{"user_data_root", "/u"}},
         {"NAME starting", "  User data:      /u", "  Cache root:     /u/cache"}},
        {{{"game_data_root", "/g"},
          {"user_data_root", "/u"},
          {"update_data_root", "/up"},
          {"cache_root", "/c"},
          {"metadata_root", "/m"}},
         {"NAME starting", "  Game directory: /g", "  User data:      /u", "  Update data:    /up",
          "  Cache root:     /c", "  Metadata root:  /m"}},
    };
    for (const Case& c : cases) {
        cvar::RestoreDefaults();
        Set("log_level", "debug");
        for (const auto& [flag, value] : c.flags)
            Set(flag, value);
        TestApp app(context_, journal_, name_);
        ASSERT_TRUE(app.SetupEnvironment());
        std::vector<std::string> expected = c.lines;
        expected[0] = name_ + " starting";
        // ElementsAreArray demands the same lines in the same order with none left over, so a line
        // for an unset path would fail the first case.
        EXPECT_THAT(CoreDebugLines(app), ElementsAreArray(expected));
    }
}

TEST_F(SetupEnvironmentTest, BannerIsHiddenAtInfoLevel)
{
    TestApp app(context_, journal_, name_);
    ASSERT_TRUE(app.SetupEnvironment());
    EXPECT_TRUE(CoreDebugLines(app).empty());
}

TEST_F(SetupEnvironmentTest, ConfigurationFileThatSetsNothingIsStillNamed)
{
    const fs::path config = folder_ / "settings folder" / "empty.toml";
    fs::create_directories(config.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // SetupEnvironment reads it.
    std::ofstream(config) << "# nothing here\n";
    Set("log_level", "debug");
    TestApp app(context_, journal_, name_);
    // Reaches the application through TestApp::AdjustPaths, which shows that the file is loaded
    // from the path left after that hook.
    app.config_file = config;
    ASSERT_TRUE(app.SetupEnvironment());
    const std::vector<std::string> lines = CoreDebugLines(app);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Loaded config: empty.toml");
    EXPECT_EQ(lines[1], name_ + " starting");
}

TEST_F(SetupEnvironmentTest, ConfigurationFileSetsFlagsPathsAndCategoryLevels)
{
    // The program's own file: next to the executable, named after the application.
    const fs::path config = filesystem::GetExecutableFolder() / (name_ + ".toml");
    std::ofstream(config) << "[Storage]\ngame_data_root = \"/from/file\"\n"
                             "user_data_root = \"/file/user\"\n"
                             "[Logging]\nlog_level = \"debug\"\nlog_file = \""
                          << (folder_ / "named.log").string()
                          << "\"\n[log_levels]\ncpu = \"trace\"\n";
    // The file sets user_data_root as well, to force a conflict; game_data_root is set in the file
    // alone.
    Set("user_data_root", "/line");
    TestApp app(context_, journal_, name_);
    // Kept in a variable instead of asserted at once: a failing ASSERT would return before the
    // removal and leave the file beside the executable.
    const bool set_up = app.SetupEnvironment();
    fs::remove(config);
    ASSERT_TRUE(set_up);
    EXPECT_EQ(app.game_data_root(), "/from/file");
    EXPECT_EQ(app.user_data_root(), "/line") << "the command line wins over the file";
    EXPECT_THAT(CoreDebugLines(app), ::testing::Contains("Loaded config: " + name_ + ".toml"))
        << "the file's log_level applies to the banner";
    // The category's own entry beats the general level: "cpu" gets trace, while "core", which has
    // no entry, follows log_level to debug.
    EXPECT_EQ(GetLoggerRaw(RegisterLogCategory("cpu"))->level(), spdlog::level::trace);
    EXPECT_EQ(GetLoggerRaw(RegisterLogCategory("core"))->level(), spdlog::level::debug);
    FlushLogging();
    EXPECT_TRUE(fs::exists(folder_ / "named.log"));
}

TEST_F(SetupEnvironmentTest, VerboseRaisesOnlyInfo)
{
    struct Case {
        const char* level;
        spdlog::level::level_enum effective;
    };
    // With log_verbose set, info drops to trace, but an explicit debug stays at debug although
    // trace would show more, and warn stays at warn.
    const Case cases[] = {
        {"info", spdlog::level::trace},
        {"debug", spdlog::level::debug},
        {"warn", spdlog::level::warn},
    };
    for (const Case& c : cases) {
        cvar::RestoreDefaults();
        Set("log_level", c.level);
        Set("log_verbose", "true");
        TestApp app(context_, journal_, name_);
        ASSERT_TRUE(app.SetupEnvironment());
        EXPECT_EQ(GetLoggerRaw(RegisterLogCategory("core"))->level(), c.effective) << c.level;
    }
}

TEST_F(SetupEnvironmentTest, MalformedConfigurationFileIsSkipped)
{
    const fs::path config = folder_ / "broken.toml";
    // The unclosed bracket is on the second line, hence "broken.toml:2:" in the message. The first
    // line is valid by itself, yet log_level remains "info": nothing is taken from a file that
    // fails to parse.
    std::ofstream(config) << "log_level = \"debug\"\n[Storage\n";
    TestApp app(context_, journal_, name_);
    app.config_file = config;
    ::testing::internal::CaptureStderr();
    // EXPECT, not ASSERT, so that a failure still reaches GetCapturedStderr, which ends the
    // capture.
    EXPECT_TRUE(app.SetupEnvironment());
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("broken.toml:2:"));
    EXPECT_EQ(cvar::log_level(), "info");
}

} // namespace
} // namespace vell::launcher::test

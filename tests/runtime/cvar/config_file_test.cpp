#include <fstream>
#include <string>

#include <gmock/gmock.h>

#include "runtime/cvar/cvar.h"
#include "test_flags.h"

namespace vell::cvar {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

using ConfigFileTest = FlagFixture;

TEST_F(ConfigFileTest, FlatKeysAndCategoryTablesSetFlags)
{
    const auto path = WriteFile("set.toml", "test_text = \"from file\"\n"
                                            "test_switch = true\n"
                                            "test_count = 42\n"
                                            "[Logging]\n"
                                            "log_level = \"debug\"\n"
                                            "log_verbose = \"yes\"\n"
                                            "[log_levels]\n"
                                            "cpu = \"trace\"\n");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(LoadConfig(path));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty())
        << "the log_levels table sets no flag and is no unknown key";
    EXPECT_EQ(text.Get(), "from file");
    EXPECT_TRUE(on.Get());
    EXPECT_EQ(count.Get(), 42u);
    EXPECT_EQ(log_level(), "debug");
    EXPECT_TRUE(log_verbose());
    EXPECT_EQ(FindFlag("test_text")->source, FlagSource::ConfigFile);
}

TEST_F(ConfigFileTest, BadKeysAreReportedWithTheirLineAndSkippedAlone)
{
    struct Case {
        std::string line;
        std::string report;
    };
    const Case cases[] = {
        {"no_such_flag = 1", "bad.toml:2: unknown flag 'no_such_flag'"},
        {"test_count = \"many\"",
         "bad.toml:2: --test_count expects an unsigned 32-bit number, not 'many'"},
        {"test_count = -4", "bad.toml:2: --test_count expects an unsigned 32-bit number, not '-4'"},
        {"test_count = true", "bad.toml:2: 'test_count' has a value of the wrong kind"},
        {"test_count = 1.5", "bad.toml:2: 'test_count' has a value of the wrong kind"},
        {"log_file = 5", "bad.toml:2: 'log_file' has a value of the wrong kind"},
        {"test_switch = 5", "bad.toml:2: 'test_switch' has a value of the wrong kind"},
        {"test_count = [1]", "bad.toml:2: 'test_count' has a value of the wrong kind"},
        {"log_level = \"loud\"", "bad.toml:2: --log_level expects one of"},
        {"[Nested]\nother = 1", "bad.toml:3: unknown flag 'other'"},
    };
    for (const Case& c : cases) {
        RestoreDefaults();
        const auto path = WriteFile("bad.toml", "test_text = \"kept\"\n" + c.line +
                                                    "\n[Test]\ntest_switch = true\n");
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(LoadConfig(path)) << c.line;
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(report, HasSubstr(c.report)) << c.line;
        EXPECT_EQ(text.Get(), "kept") << "keys before the bad one apply: " << c.line;
        EXPECT_TRUE(on.Get()) << "keys after the bad one apply: " << c.line;
        EXPECT_EQ(count.Get(), 3u) << c.line;
        EXPECT_EQ(log_level(), "info") << c.line;
        EXPECT_EQ(log_file(), "") << c.line;
    }
}

TEST_F(ConfigFileTest, MalformedFilesAreReportedAndSkippedWhole)
{
    struct Case {
        std::string name;
        std::string contents;
        std::string report;
    };
    const Case cases[] = {
        {"unterminated.toml", "test_text = \"set\"\ntest_count = \"4\n", "unterminated.toml:2:"},
        {"duplicate.toml", "test_count = 4\ntest_count = 5\n", "duplicate.toml:2:"},
        {"truncated.toml", "test_text = \"set\"\n[Log", "truncated.toml:2:"},
        {"garbage.toml", std::string("\xff\xfe\x00\x01\x80 = 1", 9), "garbage.toml:1:"},
        {"nul.toml", std::string("test_text = \"a\0b\"\n", 18), "nul.toml:1:"},
    };
    for (const Case& c : cases) {
        RestoreDefaults();
        const auto path = WriteFile(c.name, c.contents);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadConfig(path)) << c.name;
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(report, HasSubstr(c.report)) << c.name;
        EXPECT_THAT(report, HasSubstr("file skipped")) << c.name;
        EXPECT_EQ(text.Get(), "start") << "nothing of a malformed file applies: " << c.name;
        EXPECT_EQ(count.Get(), 3u) << c.name;
    }
}

TEST_F(ConfigFileTest, MissingFileIsReportedNotFatal)
{
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadConfig(WriteFile("x", "").parent_path() / "absent.toml"));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("absent.toml"));
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ConfigFileTest, SaveWritesChangedFlagsAndKeepsTheRestOfTheFile)
{
    const auto path = WriteFile("saved.toml", "test_text = \"from file\"\n"
                                              "[Test]\n"
                                              "test_switch = true\n"
                                              "[log_levels]\n"
                                              "cpu = \"trace\"\n");
    ASSERT_TRUE(LoadConfig(path));
    ASSERT_EQ(SetFlag("test_count", "7", FlagSource::Runtime), SetResult::Applied);
    ASSERT_EQ(SetFlag("test_switch", "false", FlagSource::Runtime), SetResult::Applied);
    ASSERT_EQ(SetFlag("log_level", "debug", FlagSource::CommandLine), SetResult::Applied);
    std::string error;
    ASSERT_TRUE(SaveConfig(path, error)) << error;

    const std::string saved = ReadFile(path);
    EXPECT_THAT(saved, HasSubstr("test_count = 7"));
    EXPECT_THAT(saved, HasSubstr("test_text = 'from file'"));
    EXPECT_THAT(saved, HasSubstr("[Test]\ntest_switch = false")) << "updated where it was";
    EXPECT_THAT(saved, HasSubstr("[log_levels]\ncpu = 'trace'"));
    EXPECT_THAT(saved, ::testing::Not(HasSubstr("log_level ="))) << "not from the command line";
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));

    RestoreDefaults();
    ASSERT_TRUE(LoadConfig(path));
    EXPECT_EQ(count.Get(), 7u);
    EXPECT_FALSE(on.Get());
    EXPECT_EQ(text.Get(), "from file");
}

TEST_F(ConfigFileTest, SaveCreatesAMissingFileAndLeavesAnUnreadableOneAlone)
{
    const auto folder = WriteFile("placeholder", "").parent_path();
    const auto fresh = folder / "fresh.toml";
    std::filesystem::remove(fresh);
    ASSERT_EQ(SetFlag("test_text", "new", FlagSource::Runtime), SetResult::Applied);
    std::string error;
    ASSERT_TRUE(SaveConfig(fresh, error)) << error;
    EXPECT_EQ(ReadFile(fresh), "test_text = 'new'\n");

    const std::string broken = "test_text = [unclosed\n";
    const auto unreadable = WriteFile("broken.toml", broken);
    EXPECT_FALSE(SaveConfig(unreadable, error));
    EXPECT_THAT(error, HasSubstr("broken.toml"));
    EXPECT_EQ(ReadFile(unreadable), broken);
}

} // namespace
} // namespace vell::cvar

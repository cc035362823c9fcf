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

} // namespace
} // namespace vell::cvar

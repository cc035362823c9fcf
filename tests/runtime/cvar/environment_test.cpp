/*
 * Checks how flags take their values from environment variables: the variable name derived from a
 * flag's name, the ranking against the command line and the config file, and the report for a
 * refused value. Each test hands ApplyEnvironmentFrom a lookup of its own, so the process
 * environment plays no part there. The exit check at the end is different, as ApplyEnvironment
 * reads a variable put in place with setenv.
 */
#include <map>
#include <string>

#include <gmock/gmock.h>

#include "runtime/cvar/cvar.h"
#include "test_flags.h"

namespace vell::cvar {
namespace {

using EnvironmentTest = FlagFixture;

TEST_F(EnvironmentTest, EachFlagHasOneVariableNamedAfterIt)
{
    EXPECT_EQ(EnvironmentName("log_level"), "VELL_LOG_LEVEL");
    EXPECT_EQ(EnvironmentName("vellcrt_heap_size_mb"), "VELL_VELLCRT_HEAP_SIZE_MB");

    const std::map<std::string, std::string> environment{
        {"VELL_TEST_TEXT", "from env"},
        {"VELL_TEST_SWITCH", "yes"},
        {"vell_test_count", "8"}, // names are case-sensitive: not this flag's
        {"VELL_LOG_LEVEL", "warn"},
    };
    // A null return stands for an unset variable, and the flag then keeps the value it had, as
    // test_count keeps 3 below.
    const auto lookup = [&](const char* name) -> const char* {
        auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    };
    EXPECT_TRUE(ApplyEnvironmentFrom(lookup).empty());
    EXPECT_EQ(text.Get(), "from env");
    EXPECT_TRUE(on.Get());
    EXPECT_EQ(count.Get(), 3u);
    EXPECT_EQ(log_level(), "warn");
}

TEST_F(EnvironmentTest, CommandLineWinsOverEnvironmentWhichWinsOverTheFile)
{
    const std::vector<std::string> args{"--test_text=line"};
    ParseCommandLine(args);
    const auto lookup = [](const char* name) -> const char* {
        const std::string_view n(name);
        return n == "VELL_TEST_TEXT" ? "env" : n == "VELL_TEST_COUNT" ? "5" : nullptr;
    };
    ApplyEnvironmentFrom(lookup);
    // Loaded last, the file still loses test_text to the command line and test_count to the
    // environment; test_switch, set by neither, takes its value.
    LoadConfig(WriteFile("order.toml", "test_text = \"file\"\ntest_count = 6\n"
                                       "test_switch = true\n"));
    EXPECT_EQ(text.Get(), "line");
    EXPECT_EQ(count.Get(), 5u);
    EXPECT_TRUE(on.Get());
}

TEST_F(EnvironmentTest, RefusedValuesAreReportedAndExitWithOne)
{
    const auto lookup = [](const char* name) -> const char* {
        return std::string_view(name) == "VELL_TEST_COUNT" ? "many" : nullptr;
    };
    const std::vector<std::string> errors = ApplyEnvironmentFrom(lookup);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], ::testing::HasSubstr("VELL_TEST_COUNT"));
    EXPECT_THAT(errors[0], ::testing::HasSubstr("not 'many'"));

    // The block runs in a child process, so the variable and the exit do not reach the other
    // tests.
    EXPECT_EXIT(
        {
            setenv("VELL_VELLCRT_HEAP_SIZE_MB", "-5", 1);
            ApplyEnvironment();
        },
        ::testing::ExitedWithCode(1), "VELL_VELLCRT_HEAP_SIZE_MB");
}

} // namespace
} // namespace vell::cvar

/*
 * Runs the command-line parser, Init and the help text against real registered flags and checks
 * what comes out. A case hands its arguments to ParseCommandLine, then reads both the returned
 * result (errors, help, positional arguments) and the flags themselves, because parsing sets them
 * as a side effect. Flags outlive a parse, so the table loops put the defaults back before every
 * case. Init ends the process on a bad flag or on --help, so those calls run inside death tests.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "runtime/cvar/cvar.h"
#include "test_flags.h"

namespace vell::cvar {
namespace {

using ::testing::HasSubstr;

using CommandLineTest = FlagFixture;

TEST_F(CommandLineTest, FormsSetFlagsAndKeepPositionalArguments)
{
    struct Case {
        std::vector<std::string> args;
        std::string text;
        bool on;
        uint32_t count;
        std::vector<std::string> positional;
    };
    // The expected values are those after the parse, and a flag the arguments do not touch keeps
    // its default: "start", false or 3. A text flag takes the next argument whatever it looks
    // like, so "--test_text --test_switch" sets the text and leaves the switch off. A switch never
    // takes the next argument, so "file" stays positional. After "--" everything is positional.
    const Case cases[] = {
        {{}, "start", false, 3, {}},
        {{"--test_text=abc"}, "abc", false, 3, {}},
        {{"--test_text", "abc"}, "abc", false, 3, {}},
        {{"--test_text=a=b"}, "a=b", false, 3, {}},
        {{"--test_text="}, "", false, 3, {}},
        {{"--test_text", "--test_switch"}, "--test_switch", false, 3, {}},
        {{"--test_switch"}, "start", true, 3, {}},
        {{"--test_switch", "file"}, "start", true, 3, {"file"}},
        {{"--test_switch=yes"}, "start", true, 3, {}},
        {{"--test_switch=1"}, "start", true, 3, {}},
        {{"--test_switch=True"}, "start", false, 3, {}},
        {{"--test_switch=no"}, "start", false, 3, {}},
        {{"--test_count=12"}, "start", false, 12, {}},
        {{"--test_count", "7"}, "start", false, 7, {}},
        {{"a", "--test_count=1", "b"}, "start", false, 1, {"a", "b"}},
        {{"-x", "-"}, "start", false, 3, {"-x", "-"}},
        {{"--", "--test_text=x", "--nope"}, "start", false, 3, {"--test_text=x", "--nope"}},
        {{"--test_text=later", "--test_text=last"}, "last", false, 3, {}},
    };
    for (const Case& c : cases) {
        RestoreDefaults();
        const CommandLine result = ParseCommandLine(c.args);
        const std::string label = ::testing::PrintToString(c.args);
        // The streamed message is evaluated only when the check fails, which is just when errors
        // has a front element to read.
        EXPECT_TRUE(result.errors.empty()) << label << ": " << result.errors.front();
        EXPECT_FALSE(result.help) << label;
        EXPECT_EQ(text.Get(), c.text) << label;
        EXPECT_EQ(on.Get(), c.on) << label;
        EXPECT_EQ(count.Get(), c.count) << label;
        EXPECT_EQ(result.positional, c.positional) << label;
    }
}

TEST_F(CommandLineTest, UnknownFlagsAndWrongKindsAreNamed)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Flag names are matched with their case, and "--=1" is an unknown flag with an empty name.
    // "-2" after --test_count is consumed as its value and then refused, so it gives one error and
    // not an extra positional argument.
    const Case cases[] = {
        {{"--nope"}, "unknown flag --nope"},
        {{"--nope=1"}, "unknown flag --nope"},
        {{"--=1"}, "unknown flag --"},
        {{"--Test_text=x"}, "unknown flag --Test_text"},
        {{"--test_count=abc"}, "--test_count expects an unsigned 32-bit number, not 'abc'"},
        {{"--test_count", "-2"}, "--test_count expects an unsigned 32-bit number, not '-2'"},
        {{"--test_count=99999999999"}, "not '99999999999'"},
        {{"--test_text"}, "--test_text needs a value"},
        {{"--log_level=loud"}, "--log_level expects one of: trace, debug, info"},
    };
    for (const Case& c : cases) {
        RestoreDefaults();
        const CommandLine result = ParseCommandLine(c.args);
        // Has to be an ASSERT: the next check reads errors[0], which must exist.
        ASSERT_EQ(result.errors.size(), 1u) << ::testing::PrintToString(c.args);
        EXPECT_THAT(result.errors[0], HasSubstr(c.error));
        EXPECT_EQ(count.Get(), 3u) << "a refused value leaves the flag alone";
    }
}

TEST_F(CommandLineTest, EveryProblemIsReportedNotJustTheFirst)
{
    // "--a", the bad count and "--b" make the three errors. The valid --test_text between them
    // still applies, so an error neither stops the parse nor undoes other flags.
    const std::vector<std::string> args{"--a", "--test_count=x", "--test_text=ok", "--b"};
    const CommandLine result = ParseCommandLine(args);
    EXPECT_EQ(result.errors.size(), 3u);
    EXPECT_EQ(text.Get(), "ok");
}

TEST_F(CommandLineTest, InitExitsWithOneBeforeAnythingStarts)
{
    // Init takes argv as main does: writable strings, the program name first and a null pointer
    // last that is not counted. EXPECT_EXIT runs the call in a child process and matches the
    // pattern against its stderr.
    char program[] = "quorvandelle";
    char bad[] = "--bogus_flag";
    char* argv[] = {program, bad, nullptr};
    EXPECT_EXIT(Init(2, argv), ::testing::ExitedWithCode(1), "unknown flag --bogus_flag");

    char wrong[] = "--vellcrt_heap_size_mb=lots";
    char* argv2[] = {program, wrong, nullptr};
    EXPECT_EXIT(Init(2, argv2), ::testing::ExitedWithCode(1),
                "vellcrt_heap_size_mb expects an unsigned 32-bit number, not 'lots'");
}

TEST_F(CommandLineTest, InitReturnsPositionalArguments)
{
    char program[] = "quorvandelle";
    char first[] = "first";
    char flag[] = "--log_verbose";
    char second[] = "second";
    char* argv[] = {program, first, flag, second, nullptr};
    // The program name is left out of the result, and "second" survives although it follows a
    // switch.
    EXPECT_EQ(Init(4, argv), (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(log_verbose());
}

TEST_F(CommandLineTest, HelpListsEveryFlagWithCategoryDefaultAndHelp)
{
    const std::vector<std::string> args{"--help", "--test_text=x"};
    EXPECT_TRUE(ParseCommandLine(args).help);

    const std::string help = FormatHelp("quorvandelle");
    for (const FlagInfo& flag : ListFlags()) {
        EXPECT_THAT(help, HasSubstr("--" + flag.name + " (")) << flag.name;
        EXPECT_THAT(help, HasSubstr("\n" + flag.category + ":\n")) << flag.name;
    }
    EXPECT_THAT(help, HasSubstr("Test:\n  --test_count (number, default 3)\n      A number.\n"));
    EXPECT_THAT(help, HasSubstr("  --test_text (text, default \"start\")\n      A text.\n"));
    EXPECT_THAT(help, HasSubstr("  --log_level (text, default \"info\")\n      One of: trace,"));

    char program[] = "quorvandelle";
    char help_flag[] = "--help";
    char* argv[] = {program, help_flag, nullptr};
    // The empty pattern matches whatever is on stderr, so this checks the exit code alone.
    EXPECT_EXIT(Init(2, argv), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vell::cvar

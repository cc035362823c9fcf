/*
 * Checks how a command line is split into arguments and how the startup code hands them to a
 * title's main. RecordingMain plays that main: it reads argv back out of guest memory into g_seen,
 * then returns g_result or leaves through crt::exit. It talks to the tests through the g_
 * variables, so g_result and g_exit have to be set before RunTitleStartup is called.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "platform/crt/exit.h"
#include "platform/crt/startup.h"
#include "runtime/kernel/kernel_state.h"
#include "tests/support/game_fixture.h"

namespace crt {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(SplitCommandLine, BlanksQuotesAndBackslashes)
{
    struct Case {
        std::string line;
        std::vector<std::string> arguments;
    };
    // Quotes group blanks but do not end an argument, so a"b c"d is the single argument "ab cd".
    // An empty pair of quotes still yields an argument, while a line of blanks yields none.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"default.xex", {"default.xex"}},
        {"  a\tb   c  ", {"a", "b", "c"}},
        {"\"game:\\default.xex\"", {"game:\\default.xex"}},
        {"\"two words\" three", {"two words", "three"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"\"\" x", {"", "x"}},
        {"a\\\\b", {"a\\\\b"}},           // backslashes not before a quote stay
        {"a\\\"b", {"a\"b"}},             // 1 backslash + quote: a literal quote
        {"a\\\\\"b c\"", {"a\\b c"}},     // 2 backslashes + quote: one backslash, quote groups
        {"a\\\\\\\"b", {"a\\\"b"}},       // 3 backslashes + quote: one backslash, literal quote
        {"\"open ended", {"open ended"}}, // an unclosed quote runs to the end
        {"trailing\\", {"trailing\\"}},
    };
    for (const Case& c : cases)
        EXPECT_THAT(SplitCommandLine(c.line), ElementsAreArray(c.arguments)) << c.line;
}

std::vector<std::string> g_seen;
int32_t g_result = 0;
bool g_exit = false;

int32_t RecordingMain(int32_t argc, vell::GuestAddr argv)
{
    g_seen.clear();
    // argv is an array of 32-bit guest addresses, so entry i lies 4 * i bytes in and has to be
    // read before the string it points to.
    for (int32_t i = 0; i < argc; ++i)
        g_seen.push_back(vell::Memory().readString(vell::Memory().read<uint32_t>(argv + i * 4)));
    // Records the entry after the last argument as a number. It must be null, which is why each
    // expected list ends in "0".
    g_seen.push_back(std::to_string(vell::Memory().read<uint32_t>(argv + argc * 4)));
    // The exit code differs from the return value by one, so the test can tell which of the two
    // came back: with g_result 41, leaving through exit gives 42.
    if (g_exit)
        crt::exit(g_result + 1);
    return g_result;
}

TEST(RunTitleStartup, MainGetsTheKernelsCommandLineAndItsResultComesBack)
{
    struct Case {
        std::string command_line;
        bool exit;
        int32_t result;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"\"game:\\default.xex\"", false, 0, {"game:\\default.xex", "0"}},
        {"default.xex -fast \"a b\"", false, -5, {"default.xex", "-fast", "a b", "0"}},
        {"", false, 3, {"0"}},
        {"x", true, 41, {"x", "0"}}, // exit's code, not main's
    };
    for (const Case& c : cases) {
        vell::test::MemoryFixture fixture;
        vell::kernel::KernelState kernel;
        vell::kernel::InitializeKernel(kernel);
        kernel.SetTitle(1, c.command_line);
        g_result = c.result;
        g_exit = c.exit;
        // Measured after the kernel is set up, so that what the setup itself allocates is not
        // taken for a leak of argv.
        const uint64_t in_use = fixture.memory.heap().bytesInUse();
        EXPECT_EQ(RunTitleStartup(&RecordingMain), c.exit ? c.result + 1 : c.result);
        EXPECT_EQ(g_seen, c.seen) << c.command_line;
        EXPECT_EQ(fixture.memory.heap().bytesInUse(), in_use) << "argv is freed after main";
    }
}

TEST(RunTitleStartup, WithoutAKernelMainGetsNoArguments)
{
    vell::test::MemoryFixture fixture;
    g_result = 9;
    g_exit = false;
    EXPECT_EQ(RunTitleStartup(&RecordingMain), 9);
    // Even with argc 0, argv must point at a readable null word. RecordingMain clears g_seen
    // first, so arguments from an earlier test cannot show here.
    EXPECT_THAT(g_seen, ElementsAre("0"));
}

} // namespace
} // namespace crt

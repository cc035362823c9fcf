#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "runtime/cvar/registry.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/log/logging.h"
#include "tests/support/test_folder.h"

namespace vell {
namespace {

using ::testing::HasSubstr;

class LoggingTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        cvar::RegisterRuntimeFlags();
        cvar::RestoreDefaults();
    }
    void TearDown() override { cvar::RestoreDefaults(); }

    // Starts logging with the configuration and captures every line after it.
    std::shared_ptr<LogCaptureSink> Start(const LogConfig& config)
    {
        InitLogging(config);
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        return sink;
    }
    LogConfig FileConfig(std::string level,
                         std::map<std::string, std::string, std::less<>> map = {})
    {
        return BuildLogConfig(folder_ / "test.log", std::move(level), std::move(map));
    }
    static std::vector<std::string> Texts(const LogCaptureSink& sink)
    {
        std::vector<std::string> texts;
        for (const LogCaptureSink::Line& line : sink.Lines())
            texts.push_back(line.category + ": " + line.text);
        return texts;
    }
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::TestFolder dir_{"vell-log"};
    std::filesystem::path folder_ = dir_.path();
};

TEST_F(LoggingTest, CategoriesAreRegisteredOnceAndKeepTheirIds)
{
    const LogCategoryId core = RegisterLogCategory("core");
    const LogCategoryId cpu = RegisterLogCategory("cpu");
    EXPECT_NE(core, cpu);
    EXPECT_EQ(RegisterLogCategory("core"), core);
    ASSERT_NE(GetLoggerRaw(cpu), nullptr);
    EXPECT_EQ(GetLoggerRaw(cpu)->name(), "cpu");
    EXPECT_EQ(GetLoggerRaw(cpu + 1000), nullptr);
}

TEST_F(LoggingTest, VerboseRaisesOnlyInfoToTrace)
{
    struct Case {
        const char* level;
        bool verbose;
        const char* effective;
    };
    const Case cases[] = {
        {"info", true, "trace"}, {"info", false, "info"},  {"debug", true, "debug"},
        {"warn", true, "warn"},  {"trace", true, "trace"}, {"Info", true, "Info"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EffectiveLogLevel(c.level, c.verbose), c.effective)
            << c.level << " verbose " << c.verbose;
}

TEST_F(LoggingTest, CategoryLevelsOverrideTheGeneralLevel)
{
    const LogCategoryId core = RegisterLogCategory("core");
    const LogCategoryId cpu = RegisterLogCategory("cpu");
    auto sink = Start(FileConfig("warn", {{"cpu", "trace"}, {"later", "error"}}));
    Log(core, spdlog::level::info, "core info");
    Log(core, spdlog::level::warn, "core warn");
    Log(cpu, spdlog::level::trace, "cpu trace");
    const LogCategoryId later = RegisterLogCategory("later");
    Log(later, spdlog::level::warn, "later warn");
    Log(later, spdlog::level::err, "later error");
    EXPECT_EQ(Texts(*sink), (std::vector<std::string>{"core: core warn", "cpu: cpu trace",
                                                      "later: later error"}));
}

TEST_F(LoggingTest, LevelFollowsLaterFlagChanges)
{
    const LogCategoryId core = RegisterLogCategory("core");
    auto sink = Start(FileConfig("info"));
    RegisterLogLevelCallback();
    Log(core, spdlog::level::debug, "hidden");
    cvar::SetFlag("log_level", "debug", cvar::FlagSource::Runtime);
    Log(core, spdlog::level::debug, "shown");
    Log(core, spdlog::level::trace, "hidden trace");
    cvar::SetFlag("log_level", "info", cvar::FlagSource::Runtime);
    cvar::SetFlag("log_verbose", "true", cvar::FlagSource::Runtime);
    Log(core, spdlog::level::trace, "verbose trace");
    EXPECT_EQ(Texts(*sink), (std::vector<std::string>{"core: shown", "core: verbose trace"}));
}

TEST_F(LoggingTest, FileIsNamedByTheFlagOrAfterTheApplication)
{
    const LogCategoryId core = RegisterLogCategory("core");
    InitLogging(FileConfig("info"));
    Log(core, spdlog::level::info, "into the named file");
    FlushLogging();
    EXPECT_THAT(ReadFile(folder_ / "test.log"), HasSubstr("[core] [info] into the named file"));

    LogConfig unnamed = BuildLogConfig(std::nullopt, "info", {});
    unnamed.app_name = "someapp";
    unnamed.log_folder = (folder_ / "logs").string();
    InitLogging(unnamed);
    Log(core, spdlog::level::info, "into the default file");
    FlushLogging();
    EXPECT_THAT(ReadFile(folder_ / "logs" / "someapp.log"), HasSubstr("into the default file"));
    EXPECT_THAT(ReadFile(folder_ / "test.log"), ::testing::Not(HasSubstr("default file")));
}

TEST_F(LoggingTest, UnopenableFileAndBadLevelsAreReportedAndLoggingGoesOn)
{
    const LogCategoryId core = RegisterLogCategory("core");
    ::testing::internal::CaptureStderr();
    InitLogging(BuildLogConfig(folder_, "loud", {{"cpu", "noisy"}})); // a folder, not a file
    Log(core, spdlog::level::info, "still logging");
    FlushLogging();
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(console, HasSubstr("Cannot open log file"));
    EXPECT_THAT(console, HasSubstr("Unknown log level 'loud'"));
    EXPECT_THAT(console, HasSubstr("Unknown log level 'noisy'"));
    EXPECT_THAT(console, HasSubstr("still logging")) << "the level falls back to info";
}

// A log file that takes no more bytes (a full disk) loses its lines but never
// throws out of a log call or a flush, the ones at the program's end included;
// the console hears of it once.
TEST_F(LoggingTest, ALogFileThatCannotBeWrittenNeverEndsTheProgram)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const LogCategoryId core = RegisterLogCategory("core");
    ::testing::internal::CaptureStderr();
    InitLogging(BuildLogConfig("/dev/full", "info", {}));
    EXPECT_NO_THROW({
        Log(core, spdlog::level::warn, "a warning flushes at once");
        for (int i = 0; i < 200; ++i) // more than the file's buffer takes
            Log(core, spdlog::level::info, "line {} {}", i, std::string(100, 'x'));
        Log(core, spdlog::level::err, "still logging");
        FlushLogging();
        FlushLogging();
        // A flush with nothing to write works even on a full disk: it is no
        // sign that the file takes lines again.
        for (int i = 0; i < 3; ++i) {
            Log(core, spdlog::level::warn, "a warning after an empty flush");
            FlushLogging();
        }
    });
    InitLoggingEarly(); // lets go of the file
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(console, HasSubstr("still logging"));
    const std::string said = "The log file /dev/full cannot be written";
    const size_t first = console.find(said);
    ASSERT_NE(first, std::string::npos) << console;
    EXPECT_EQ(console.find(said, first + 1), std::string::npos) << "said once, not per line";
}

// Each start begins its log anew and keeps the one of the start before beside
// it, so the lines that said what that start found survive the next start;
// only a regular file is moved.
TEST_F(LoggingTest, TheLogOfTheStartBeforeIsKeptBesideTheNewOne)
{
    const LogCategoryId core = RegisterLogCategory("core");
    const std::filesystem::path file = folder_ / "test.log";
    const std::filesystem::path kept = folder_ / "test.log.1";
    auto start = [&](const std::string& line) {
        InitLogging(FileConfig("info"));
        Log(core, spdlog::level::info, "{}", line);
        FlushLogging();
        InitLoggingEarly(); // lets go of the file
    };
    start("the first start");
    EXPECT_FALSE(std::filesystem::exists(kept)) << "no start before the first";
    start("the second start");
    EXPECT_THAT(ReadFile(kept), HasSubstr("the first start"));
    EXPECT_THAT(ReadFile(file), HasSubstr("the second start"));
    EXPECT_THAT(ReadFile(file), ::testing::Not(HasSubstr("the first start")));
    start("the third start");
    EXPECT_THAT(ReadFile(kept), HasSubstr("the second start"));
    EXPECT_THAT(ReadFile(kept), ::testing::Not(HasSubstr("the first start")))
        << "only the start before is kept";

    // A log file named through a link: the link stays, its target is written.
    const std::filesystem::path target = folder_ / "target.log";
    std::ofstream(target) << "before\n";
    std::filesystem::remove(file);
    std::filesystem::remove(kept);
    std::filesystem::create_symlink(target, file);
    start("through the link");
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_THAT(ReadFile(target), HasSubstr("through the link"));

    // Where the kept log cannot go (a folder in its place), the start says
    // so and logs all the same.
    std::filesystem::remove(file);
    std::ofstream(file) << "before\n";
    std::filesystem::create_directories(kept / "inside");
    ::testing::internal::CaptureStderr();
    start("over the old log");
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(console,
                HasSubstr("The log of the start before cannot be kept as " + kept.string() + " ("));
    EXPECT_THAT(ReadFile(file), HasSubstr("over the old log"));
}

// A log another running copy of the program writes (a second copy started
// while the first runs, which the user data lock then refuses) is neither
// moved nor cut: the first copy's lines and the kept log of the start before
// it stay, and the second's lines are added. Once the first has let go, the
// next start keeps the log as usual. The other copy is stood in for by a
// descriptor of the test's own with the shared lock a running copy holds.
TEST_F(LoggingTest, ALogAnotherRunningCopyWritesIsNeitherMovedNorCut)
{
    const LogCategoryId core = RegisterLogCategory("core");
    const std::filesystem::path file = folder_ / "test.log";
    const std::filesystem::path kept = folder_ / "test.log.1";
    std::ofstream(kept) << "the start before the running copy\n";
    std::ofstream(file) << "the running copy's lines\n";
    const int running = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(running, 0);
    ASSERT_EQ(flock(running, LOCK_SH | LOCK_NB), 0);

    InitLogging(FileConfig("info"));
    Log(core, spdlog::level::info, "the second copy");
    FlushLogging();
    InitLoggingEarly();
    EXPECT_THAT(ReadFile(file), HasSubstr("the running copy's lines"));
    EXPECT_THAT(ReadFile(file), HasSubstr("the second copy"));
    EXPECT_THAT(ReadFile(file), HasSubstr("is in use by another running copy of the program"));
    EXPECT_THAT(ReadFile(kept), HasSubstr("the start before the running copy"));

    close(running);
    InitLogging(FileConfig("info"));
    Log(core, spdlog::level::info, "a later start");
    FlushLogging();
    InitLoggingEarly();
    EXPECT_THAT(ReadFile(kept), HasSubstr("the running copy's lines"));
    EXPECT_THAT(ReadFile(file), HasSubstr("a later start"));
    EXPECT_THAT(ReadFile(file), ::testing::Not(HasSubstr("the second copy")));
}

// A line below warning level stays in the file's buffer until a flush; the
// flush that is due every second writes it out, and one right after it does
// nothing more.
TEST_F(LoggingTest, ALineBelowWarningReachesTheFileWhenTheFlushIsDue)
{
    const LogCategoryId core = RegisterLogCategory("core");
    const std::filesystem::path file = folder_ / "test.log";
    InitLogging(FileConfig("info"));
    FlushLoggingWhenDue(); // starts the second over, whenever the last flush was
    Log(core, spdlog::level::info, "an info line");
    EXPECT_THAT(ReadFile(file), ::testing::Not(HasSubstr("an info line")))
        << "flushed before a second passed";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ReadFile(file).find("an info line") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        FlushLoggingWhenDue();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_THAT(ReadFile(file), HasSubstr("[core] [info] an info line"));
    InitLoggingEarly();
}

// A fatal signal's line, in the file's own pattern with the local date and
// time, follows the lines logged before it; stderr has it too; the signal
// still ends the process.
TEST_F(LoggingTest, AFatalSignalWritesItsNameAfterTheLinesBeforeIt)
{
    const std::filesystem::path file = folder_ / "crash.log";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof(date), "%Y-%m-%d", &local);
    EXPECT_EXIT(
        {
            InitLogging(BuildLogConfig(file, "info", {}));
            InstallCrashFlush();
            Log(RegisterLogCategory("core"), spdlog::level::info, "the last line before");
            std::raise(SIGABRT);
        },
        ::testing::KilledBySignal(SIGABRT),
        "\\[core\\] \\[critical\\] The program ends on signal SIGABRT \\(the program "
        "aborted\\)");
    const std::string text = ReadFile(file);
    const size_t before = text.find("the last line before");
    const size_t line = text.find(std::string("[") + date + " ");
    ASSERT_NE(before, std::string::npos) << text;
    const size_t crash = text.find("] [core] [critical] The program ends on signal SIGABRT (the "
                                   "program aborted)\n");
    ASSERT_NE(crash, std::string::npos) << text;
    EXPECT_LT(before, crash);
    EXPECT_NE(line, std::string::npos) << "the line carries today's local date: " << text;
    // "[YYYY-MM-DD HH:MM:SS.mmm] [thread] " in front of it, like every line.
    const size_t start = text.rfind('\n', crash);
    const std::string head = text.substr(start == std::string::npos ? 0 : start + 1,
                                         crash - (start == std::string::npos ? 0 : start + 1));
    EXPECT_THAT(head, ::testing::MatchesRegex("\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:"
                                              "[0-9]{2}\\.[0-9]{3}\\] \\[[0-9]+"));
}

TEST_F(LoggingTest, CategoryLevelsComeFromTheLogLevelsTable)
{
    const auto path = folder_ / "levels.toml";
    std::ofstream(path) << "log_level = \"debug\"\n[log_levels]\ncpu = \"trace\"\ncore = \"warn\"\n"
                           "bad = \"loud\"\nnumber = 3\n";
    ::testing::internal::CaptureStderr();
    const auto levels = ParseCategoryLevelsFromConfig(path);
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(levels, (std::map<std::string, std::string, std::less<>>{{"core", "warn"},
                                                                       {"cpu", "trace"}}));
    EXPECT_THAT(report, HasSubstr("levels.toml:5: log level of category 'bad'"));
    EXPECT_THAT(report, HasSubstr("levels.toml:6: log level of category 'number'"));

    std::ofstream(folder_ / "broken.toml") << "[log_levels\ncpu = ";
    EXPECT_TRUE(ParseCategoryLevelsFromConfig(folder_ / "broken.toml").empty());
    EXPECT_TRUE(ParseCategoryLevelsFromConfig(folder_ / "absent.toml").empty());
    std::ofstream(folder_ / "none.toml") << "log_level = \"info\"\n";
    EXPECT_TRUE(ParseCategoryLevelsFromConfig(folder_ / "none.toml").empty());
}

} // namespace
} // namespace vell

#include "runtime/log/logging.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "runtime/cvar/registry.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/log/log_categories.h"

namespace vell {
namespace {

constexpr const char* kConsolePattern = "[%H:%M:%S.%e] [%n] [%^%l%$] %v";
constexpr const char* kFilePattern = "[%Y-%m-%d %H:%M:%S.%e] [%t] [%n] [%l] %v";

// Every category logger writes to the one fan-out sink, so that changing the
// set of outputs never touches the loggers themselves.
struct LogState {
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> fanout =
        std::make_shared<spdlog::sinks::dist_sink_mt>();
    std::vector<std::shared_ptr<spdlog::logger>> loggers; // index = category id
    spdlog::level::level_enum level = spdlog::level::info;
    std::map<std::string, spdlog::level::level_enum, std::less<>> category_levels;
    bool level_callback_registered = false;
};

LogState& State()
{
    static LogState state;
    return state;
}

// Keeps the text of the last message at error level or above, from every
// logger (also those that log through spdlog directly).
class LastErrorSink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    LastErrorSink() { set_level(spdlog::level::err); }
    std::string text()
    {
        std::lock_guard lock(mutex_);
        return text_;
    }

  protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        text_.assign(message.payload.data(), message.payload.size());
    }
    void flush_() override {}

  private:
    std::string text_;
};

const std::shared_ptr<LastErrorSink>& TheLastErrorSink()
{
    static const std::shared_ptr<LastErrorSink> sink = std::make_shared<LastErrorSink>();
    return sink;
}

// The log file behind a guard: a file that can no longer be written (a full
// disk, /dev/full) costs its lines, never the program. The first failure of a
// run of them is said once on stderr; a flush that writes lines again ends the
// run. A flush with no line to write works on a full disk too (the lines a
// failed write held are dropped with it), so it ends nothing.
class GuardedFileSink : public spdlog::sinks::sink {
  public:
    GuardedFileSink(std::shared_ptr<spdlog::sinks::sink> file, std::string path)
        : file_(std::move(file)), path_(std::move(path))
    {
    }
    void log(const spdlog::details::log_msg& message) override
    {
        try {
            file_->log(message);
            unflushed_.store(true, std::memory_order_relaxed);
        } catch (const std::exception& error) {
            Report(error);
        }
    }
    void flush() override
    {
        try {
            file_->flush();
            if (unflushed_.exchange(false, std::memory_order_relaxed))
                failing_.store(false, std::memory_order_relaxed);
        } catch (const std::exception& error) {
            Report(error);
        }
    }
    void set_pattern(const std::string& pattern) override { file_->set_pattern(pattern); }
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override
    {
        file_->set_formatter(std::move(formatter));
    }

  private:
    void Report(const std::exception& error)
    {
        unflushed_.store(false, std::memory_order_relaxed);
        if (failing_.exchange(true))
            return;
        std::fprintf(stderr, "The log file %s cannot be written (%s); its lines are lost\n",
                     path_.c_str(), error.what());
    }

    std::shared_ptr<spdlog::sinks::sink> file_;
    std::string path_;
    std::atomic<bool> failing_{false};
    // Lines handed to the file since its last flush or failure.
    std::atomic<bool> unflushed_{false};
};

struct FatalSignal {
    int signal;
    const char* name;
};
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV (an invalid memory access)"}, {SIGBUS, "SIGBUS (a bus error)"},
    {SIGILL, "SIGILL (an illegal instruction)"},     {SIGFPE, "SIGFPE (an arithmetic fault)"},
    {SIGABRT, "SIGABRT (the program aborted)"},
};
struct sigaction g_previous_actions[std::size(kFatalSignals)];

// What a signal handler needs to write a line of its own: the file sink
// allocates and locks, so the handler appends to the log file through a
// descriptor of its own, with the local time from the offset taken when the
// log was opened.
std::atomic<int> g_signal_log_fd{-1};
std::atomic<long> g_utc_offset_seconds{0};

// A line being put together without allocating.
struct LineBuffer {
    char text[320];
    size_t size = 0;
    void Put(const char* part)
    {
        while (*part && size < sizeof(text))
            text[size++] = *part++;
    }
    void Number(uint64_t value, int width)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < int(sizeof(digits)));
        for (int pad = count; pad < width && size < sizeof(text); ++pad)
            text[size++] = '0';
        while (count > 0 && size < sizeof(text))
            text[size++] = digits[--count];
    }
};

// "YYYY-MM-DD HH:MM:SS.mmm" of the local time, or "HH:MM:SS.mmm" alone.
void PutLocalTime(LineBuffer& line, bool with_date)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t seconds = int64_t(now.tv_sec) + g_utc_offset_seconds.load();
    const int64_t in_day = ((seconds % 86400) + 86400) % 86400;
    if (with_date) {
        // Days since 1970 to a civil date (the proleptic Gregorian calendar).
        const int64_t z = (seconds - in_day) / 86400 + 719468;
        const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const int64_t doe = z - era * 146097;
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153;
        const int64_t day = doy - (153 * mp + 2) / 5 + 1;
        const int64_t month = mp < 10 ? mp + 3 : mp - 9;
        const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
        line.Number(uint64_t(year), 4);
        line.Put("-");
        line.Number(uint64_t(month), 2);
        line.Put("-");
        line.Number(uint64_t(day), 2);
        line.Put(" ");
    }
    line.Number(uint64_t(in_day / 3600), 2);
    line.Put(":");
    line.Number(uint64_t(in_day / 60 % 60), 2);
    line.Put(":");
    line.Number(uint64_t(in_day % 60), 2);
    line.Put(".");
    line.Number(uint64_t(now.tv_nsec / 1000000), 3);
}

// The line that names the signal, in the log file's pattern or the console's.
void WriteSignalLine(int fd, const char* name, bool file_pattern)
{
    if (fd < 0)
        return;
    LineBuffer line;
    line.Put("[");
    PutLocalTime(line, file_pattern);
    line.Put("] ");
    if (file_pattern) {
        line.Put("[");
        line.Number(uint64_t(syscall(SYS_gettid)), 1);
        line.Put("] ");
    }
    line.Put("[core] [critical] The program ends on signal ");
    line.Put(name);
    line.Put("\n");
    for (size_t done = 0; done < line.size;) {
        const ssize_t wrote = write(fd, line.text + done, line.size - done);
        if (wrote <= 0)
            return;
        done += size_t(wrote);
    }
}

void FlushOnFatalSignal(int signal, siginfo_t* info, void*)
{
    const char* name = "?";
    for (const FatalSignal& fatal : kFatalSignals)
        if (fatal.signal == signal)
            name = fatal.name;
    WriteSignalLine(STDERR_FILENO, name, false);
    // Should the flush block on a lock the dying thread held, the alarm's
    // default action ends the process instead of leaving it hanging.
    alarm(2);
    FlushLogging();
    WriteSignalLine(g_signal_log_fd.load(), name, true);
    // Whoever handled the signal before (the system's default, a sanitizer's
    // report) handles it now: a fault returns to the faulting instruction and
    // happens again, a signal that was sent is sent again.
    for (size_t i = 0; i < std::size(kFatalSignals); ++i)
        if (kFatalSignals[i].signal == signal)
            sigaction(signal, &g_previous_actions[i], nullptr);
    if (info == nullptr || info->si_code <= 0 || signal == SIGABRT)
        std::raise(signal);
}

// Lets go of the descriptor a fatal signal's line is written to, and so of
// this program's claim on its log file.
void CloseSignalLogFile()
{
    if (const int previous = g_signal_log_fd.exchange(-1); previous >= 0)
        close(previous);
}

// Keeps the descriptor and the time offset that a fatal signal's line needs.
// The descriptor holds a shared lock on the log file for as long as this
// program writes it, which tells a later start that the file is in use.
void OpenSignalLogFile(const std::filesystem::path& file, bool opened)
{
    const int fd = opened ? open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    if (fd >= 0)
        flock(fd, LOCK_SH | LOCK_NB);
    if (const int previous = g_signal_log_fd.exchange(fd); previous >= 0)
        close(previous);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        g_utc_offset_seconds.store(local.tm_gmtoff);
}

// True when another program that is running writes the log file: it holds
// the shared lock OpenSignalLogFile takes (a second copy started on the same
// log while the first runs, such as one the user data lock then refuses).
bool LogInUse(const std::filesystem::path& file)
{
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool inUse = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return inUse;
}

// Moves the log of the start before to "<file>.1" (over the one of the start
// before that), so that the lines explaining what that start found survive
// this one; "" when it is kept or there is none, else why it is not. Only a
// regular file is moved: a device (/dev/null), a pipe or a symbolic link
// the log file was pointed at stays where it is. A log another running
// program writes is neither moved nor cut (inUse): this start's lines are
// added to it, so that neither program's lines are lost.
std::string KeepPreviousLog(const std::filesystem::path& file, bool& inUse)
{
    inUse = false;
    struct stat status {};
    if (lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    if (LogInUse(file)) {
        inUse = true;
        return {};
    }
    const std::string kept = PreviousLogPath(file).string();
    if (rename(file.c_str(), kept.c_str()) == 0)
        return {};
    return fmt::format("The log of the start before cannot be kept as {} ({}); it is written over",
                       kept, std::strerror(errno));
}

spdlog::level::level_enum LevelOf(const LogState& state, const std::string& category)
{
    auto it = state.category_levels.find(category);
    return it != state.category_levels.end() ? it->second : state.level;
}

void ApplyLevelsLocked(LogState& state)
{
    for (const auto& logger : state.loggers)
        logger->set_level(LevelOf(state, logger->name()));
}

spdlog::level::level_enum LevelFromFlags()
{
    return ParseLogLevel(EffectiveLogLevel(cvar::log_level(), cvar::log_verbose()))
        .value_or(spdlog::level::info);
}

std::shared_ptr<spdlog::sinks::sink> MakeConsoleSink()
{
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    sink->set_pattern(kConsolePattern);
    return sink;
}

} // namespace

std::string EffectiveLogLevel(std::string_view level, bool verbose)
{
    if (verbose && level == "info")
        return "trace";
    return std::string(level);
}

std::optional<spdlog::level::level_enum> ParseLogLevel(std::string_view text)
{
    using namespace spdlog::level;
    static constexpr std::pair<std::string_view, level_enum> kLevels[] = {
        {"trace", trace},  {"debug", debug}, {"info", info},         {"warn", warn},
        {"warning", warn}, {"error", err},   {"critical", critical}, {"off", off},
    };
    for (const auto& [name, level] : kLevels)
        if (text == name)
            return level;
    return std::nullopt;
}

void InitLoggingEarly()
{
    LogState& state = State();
    state.fanout->set_sinks({MakeConsoleSink(), TheLastErrorSink()});
    std::lock_guard lock(state.mutex);
    state.level = LevelFromFlags();
    ApplyLevelsLocked(state);
}

LogConfig BuildLogConfig(std::optional<std::filesystem::path> file, std::string level,
                         std::map<std::string, std::string, std::less<>> category_levels)
{
    LogConfig config;
    config.file = std::move(file);
    config.level = std::move(level);
    config.category_levels = std::move(category_levels);
    return config;
}

void InitLogging(const LogConfig& config)
{
    LogState& state = State();
    std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks{MakeConsoleSink(), TheLastErrorSink()};

    const std::filesystem::path file =
        config.file ? *config.file
                    : std::filesystem::path(config.log_folder) / (config.app_name + ".log");
    std::string file_error;
    std::error_code ignored;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ignored);
    // This program's own claim on a log it wrote before goes first, so that
    // a start again in the same process is not taken for another program.
    CloseSignalLogFile();
    bool in_use = false;
    const std::string not_kept = KeepPreviousLog(file, in_use);
    try {
        auto file_sink =
            std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), !in_use);
        file_sink->set_pattern(kFilePattern);
        sinks.push_back(std::make_shared<GuardedFileSink>(std::move(file_sink), file.string()));
    } catch (const spdlog::spdlog_ex& error) {
        file_error = error.what();
    }
    OpenSignalLogFile(file, file_error.empty());
    state.fanout->set_sinks(std::move(sinks));

    std::vector<std::string> bad_levels;
    {
        std::lock_guard lock(state.mutex);
        state.level = ParseLogLevel(config.level).value_or(spdlog::level::info);
        if (!ParseLogLevel(config.level))
            bad_levels.push_back(config.level);
        state.category_levels.clear();
        for (const auto& [category, text] : config.category_levels) {
            if (auto level = ParseLogLevel(text))
                state.category_levels[category] = *level;
            else
                bad_levels.push_back(text);
        }
        ApplyLevelsLocked(state);
    }

    const LogCategoryId core = logcat::Core();
    if (!file_error.empty())
        Log(core, spdlog::level::err, "Cannot open log file {}: {}", path_to_utf8(file),
            file_error);
    if (!not_kept.empty())
        Log(core, spdlog::level::warn, "{}", not_kept);
    if (in_use)
        Log(core, spdlog::level::warn,
            "The log file {} is in use by another running copy of the program: this start's "
            "lines are added to it",
            path_to_utf8(file));
    for (const std::string& text : bad_levels)
        Log(core, spdlog::level::warn, "Unknown log level '{}' ignored", text);
}

void RegisterLogLevelCallback()
{
    LogState& state = State();
    {
        std::lock_guard lock(state.mutex);
        if (state.level_callback_registered)
            return;
        state.level_callback_registered = true;
    }
    auto follow_flags = [](std::string_view, std::string_view) {
        LogState& state = State();
        std::lock_guard lock(state.mutex);
        state.level = LevelFromFlags();
        ApplyLevelsLocked(state);
    };
    cvar::RegisterChangeCallback("log_level", follow_flags);
    cvar::RegisterChangeCallback("log_verbose", follow_flags);
}

LogCategoryId RegisterLogCategory(std::string_view name)
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    for (size_t i = 0; i < state.loggers.size(); ++i)
        if (state.loggers[i]->name() == name)
            return static_cast<LogCategoryId>(i);
    auto logger = std::make_shared<spdlog::logger>(std::string(name), state.fanout);
    logger->set_level(LevelOf(state, logger->name()));
    logger->flush_on(spdlog::level::warn);
    state.loggers.push_back(std::move(logger));
    return static_cast<LogCategoryId>(state.loggers.size() - 1);
}

spdlog::logger* GetLoggerRaw(LogCategoryId id)
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return id < state.loggers.size() ? state.loggers[id].get() : nullptr;
}

void LogFormatted(spdlog::logger& logger, spdlog::level::level_enum level, fmt::string_view format,
                  fmt::format_args args)
{
    fmt::memory_buffer text;
    try {
        fmt::vformat_to(fmt::appender(text), format, args);
    } catch (const std::exception& error) {
        // What the logger does itself with a message it cannot format.
        logger.log(level, "[log format error: {}] {}", error.what(), format);
        return;
    }
    logger.log(level, spdlog::string_view_t(text.data(), text.size()));
}

void AddSink(std::shared_ptr<spdlog::sinks::sink> sink)
{
    State().fanout->add_sink(std::move(sink));
}

void FlushLogging()
{
    // The sinks keep their own failures in; a sink added by a caller may not.
    try {
        State().fanout->flush();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "The log cannot be flushed: %s\n", error.what());
    }
}

void FlushLoggingWhenDue()
{
    using Clock = std::chrono::steady_clock;
    static std::atomic<Clock::rep> last_flush{0};
    const Clock::rep now = Clock::now().time_since_epoch().count();
    const Clock::rep due =
        last_flush.load() +
        std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count();
    if (now < due)
        return;
    last_flush.store(now);
    FlushLogging();
}

std::string LastErrorMessage()
{
    return TheLastErrorSink()->text();
}

void InstallCrashFlush()
{
    // Once: a second install would keep itself as the action to hand on to.
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    struct sigaction action {};
    action.sa_sigaction = &FlushOnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    for (size_t i = 0; i < std::size(kFatalSignals); ++i)
        sigaction(kFatalSignals[i].signal, &action, &g_previous_actions[i]);
}

std::filesystem::path PreviousLogPath(const std::filesystem::path& file)
{
    std::filesystem::path kept = file;
    kept += ".1";
    return kept;
}

std::string path_to_utf8(const std::filesystem::path& path)
{
    // Paths on this system are UTF-8 byte strings already.
    return path.string();
}

} // namespace vell

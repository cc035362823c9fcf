#include "runtime/log/logging.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <vector>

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
// run of them is said once on stderr; a flush that works again ends the run.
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
        } catch (const std::exception& error) {
            Report(error);
        }
    }
    void flush() override
    {
        try {
            file_->flush();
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
        if (failing_.exchange(true))
            return;
        std::fprintf(stderr, "The log file %s cannot be written (%s); its lines are lost\n",
                     path_.c_str(), error.what());
    }

    std::shared_ptr<spdlog::sinks::sink> file_;
    std::string path_;
    std::atomic<bool> failing_{false};
};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction g_previous_actions[std::size(kFatalSignals)];

void FlushOnFatalSignal(int signal, siginfo_t* info, void*)
{
    // Should the flush block on a lock the dying thread held, the alarm's
    // default action ends the process instead of leaving it hanging.
    alarm(2);
    FlushLogging();
    // Whoever handled the signal before (the system's default, a sanitizer's
    // report) handles it now: a fault returns to the faulting instruction and
    // happens again, a signal that was sent is sent again.
    for (size_t i = 0; i < std::size(kFatalSignals); ++i)
        if (kFatalSignals[i] == signal)
            sigaction(signal, &g_previous_actions[i], nullptr);
    if (info == nullptr || info->si_code <= 0 || signal == SIGABRT)
        std::raise(signal);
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
    try {
        auto file_sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), true);
        file_sink->set_pattern(kFilePattern);
        sinks.push_back(std::make_shared<GuardedFileSink>(std::move(file_sink), file.string()));
    } catch (const spdlog::spdlog_ex& error) {
        file_error = error.what();
    }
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
        sigaction(kFatalSignals[i], &action, &g_previous_actions[i]);
}

std::string path_to_utf8(const std::filesystem::path& path)
{
    // Paths on this system are UTF-8 byte strings already.
    return path.string();
}

} // namespace vell

// The runtime's logging: named categories ("core", "cpu", ...), each an spdlog
// logger writing to one shared set of sinks (console, log file, and sinks
// added later such as the console overlay's capture sink).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace vell {

using LogCategoryId = uint32_t;

struct LogConfig {
    // The log file; when absent, app_name.log in log_folder (UTF-8).
    std::optional<std::filesystem::path> file;
    std::string app_name;
    std::string log_folder;
    std::string level = "info";
    // Levels of single categories, overriding the level above.
    std::map<std::string, std::string, std::less<>> category_levels;
};

// Console output at the level the flags give, until InitLogging.
void InitLoggingEarly();
// The "log_levels" table of a TOML configuration file: category name to level
// text. A missing or unreadable file gives an empty map (LoadConfig reports
// parse errors); an entry that is not a level text is reported and left out.
std::map<std::string, std::string, std::less<>>
ParseCategoryLevelsFromConfig(const std::filesystem::path& path);
LogConfig BuildLogConfig(std::optional<std::filesystem::path> file, std::string level,
                         std::map<std::string, std::string, std::less<>> category_levels);
// Console and file output as configured; the sinks added before are dropped.
// The log file starts empty; the one a start before left there is kept as
// PreviousLogPath(file) (when it is a regular file). A log file that cannot be
// opened is reported on the console and skipped.
void InitLogging(const LogConfig& config);
// Where the log of the start before is kept: "<file>.1".
std::filesystem::path PreviousLogPath(const std::filesystem::path& file);
// Makes the level follow later changes of the log_level and log_verbose flags.
void RegisterLogLevelCallback();

// The level the flags mean: log_verbose raises exactly "info" to "trace".
std::string EffectiveLogLevel(std::string_view level, bool verbose);
// "trace" .. "critical", "warn" or "warning", "off"; nothing for other texts.
std::optional<spdlog::level::level_enum> ParseLogLevel(std::string_view text);

// The category's id, registering it on first use; ids stay valid for the
// whole process.
LogCategoryId RegisterLogCategory(std::string_view name);
// The category's logger, or null for an id that was never returned.
spdlog::logger* GetLoggerRaw(LogCategoryId id);
void AddSink(std::shared_ptr<spdlog::sinks::sink> sink);
void FlushLogging();
// Flushes the log when the last flush is a second old or more: the UI loop
// calls it every turn, so that a killed process loses at most about a second
// of the lines below warning level (lines at warning and above are flushed as
// they are written).
void FlushLoggingWhenDue();
// The text of the last message logged at error level or above, empty when
// there was none: the reason a failure that ends the program shows.
std::string LastErrorMessage();
// Flushes the log when the process dies of a fatal signal (a crash, an
// abort) and writes the signal's name to it and to stderr, then lets the
// signal end the process as it would have, so that the last lines before a
// crash and its cause are in the log file.
void InstallCrashFlush();

std::string path_to_utf8(const std::filesystem::path& path);

// Formats and logs one message (the format text was checked where Log was
// called). Out of line, so that each call of Log compiles to a type-erased
// argument list instead of its own copy of the logger's formatting code.
void LogFormatted(spdlog::logger& logger, spdlog::level::level_enum level, fmt::string_view format,
                  fmt::format_args args);

// Logs under a category; the message is formatted only when the category's
// level lets it through.
template <typename... Args>
void Log(LogCategoryId category, spdlog::level::level_enum level,
         fmt::format_string<Args...> format, Args&&... args)
{
    spdlog::logger* logger = GetLoggerRaw(category);
    if (logger && logger->should_log(level))
        LogFormatted(*logger, level, format, fmt::make_format_args(args...));
}

// Logs through a logger that a module keeps itself, the same way: call sites
// do not instantiate the logger's own formatting templates, which take seconds
// of compile time for each new list of argument types.
template <typename... Args>
void Log(spdlog::logger& logger, spdlog::level::level_enum level,
         fmt::format_string<Args...> format, Args&&... args)
{
    if (logger.should_log(level))
        LogFormatted(logger, level, format, fmt::make_format_args(args...));
}

} // namespace vell

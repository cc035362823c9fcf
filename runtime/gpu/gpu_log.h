// Logging of the graphics layer: the "gpu" category, and faults that are
// reported once per distinct message so that a bad call made every frame does
// not flood the log.
#pragma once

#include <string>

#include "runtime/log/logging.h"

namespace vell::gpu {

// The logger of the "gpu" category.
spdlog::logger& GpuLog();

// Logs message at error level the first time it is seen in this process; later
// identical messages only count. Returns true when the message was logged.
bool LogErrorOnce(const std::string& message);

template <class... Args> bool LogErrorOnce(fmt::format_string<Args...> format, Args&&... args)
{
    return LogErrorOnce(fmt::format(format, std::forward<Args>(args)...));
}

// How often message was reported (logged or not); for tests.
size_t ErrorCount(const std::string& message);

} // namespace vell::gpu

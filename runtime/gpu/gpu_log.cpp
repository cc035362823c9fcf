/*
 * Errors are counted by exact text in one process-wide map guarded by a mutex, so only the first
 * of several identical messages reaches the log.
 */
#include "runtime/gpu/gpu_log.h"

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

#include <mutex>
#include <unordered_map>

namespace vell::gpu {

namespace {
std::mutex g_onceMutex;
std::unordered_map<std::string, size_t> g_seen;
} // namespace

spdlog::logger& GpuLog()
{
    const LogCategoryId gpu = logcat::Gpu();
    return *GetLoggerRaw(gpu);
}

bool LogErrorOnce(const std::string& message)
{
    {
        std::lock_guard lock(g_onceMutex);
        if (g_seen[message]++ != 0)
            return false;
    }
    // The lock is already released here, so writing the log does not hold up other reporters.
    Log(GpuLog(), spdlog::level::err, "{}", message);
    return true;
}

size_t ErrorCount(const std::string& message)
{
    std::lock_guard lock(g_onceMutex);
    auto it = g_seen.find(message);
    return it == g_seen.end() ? 0 : it->second;
}

} // namespace vell::gpu

/*
 * Counts the cores the scheduler lets this process use and, on exactly two with no setting from
 * the user, puts a doubled thread count into the environment.
 */
#include "runtime/gpu/rasteriser_threads.h"

#include <sched.h>

#include <cstdlib>
#include <string>

#include "runtime/gpu/gpu_log.h"

namespace vell::gpu {

std::optional<int> RasteriserThreadsFor(int cores, const char* userSetting)
{
    if (userSetting != nullptr || cores != 2)
        return std::nullopt;
    return 2 * cores;
}

int AffinityCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

std::optional<int> ChooseRasteriserThreads()
{
    const int cores = AffinityCores();
    std::optional<int> threads = RasteriserThreadsFor(cores, std::getenv("LP_NUM_THREADS"));
    if (!threads)
        return std::nullopt;
    // The final 0 forbids overwriting a value already present; on 2 cores the string stored is 4.
    setenv("LP_NUM_THREADS", std::to_string(*threads).c_str(), 0);
    Log(GpuLog(), spdlog::level::debug,
        "gl: {} rasterising threads for the software rasteriser on {} cores", *threads, cores);
    return threads;
}

} // namespace vell::gpu

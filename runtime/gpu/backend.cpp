/*
 * Swaps and copies one shared pointer under a mutex, so a reader's copy keeps a replaced back end
 * alive.
 */
#include "runtime/gpu/backend.h"

#include <mutex>

namespace vell::gpu {

namespace {
std::mutex g_mutex;
std::shared_ptr<Backend> g_backend;
} // namespace

void InstallBackend(std::shared_ptr<Backend> backend)
{
    std::lock_guard lock(g_mutex);
    g_backend = std::move(backend);
}

std::shared_ptr<Backend> InstalledBackend()
{
    std::lock_guard lock(g_mutex);
    return g_backend;
}

} // namespace vell::gpu

#include "runtime/kernel/data_roots.h"

#include <mutex>

namespace vell::kernel {

namespace {
std::mutex g_mutex;
GuestPathRoots g_roots;
} // namespace

void SetDataRoots(const GuestPathRoots& roots)
{
    std::lock_guard lock(g_mutex);
    g_roots = roots;
}

GuestPathRoots DataRoots()
{
    std::lock_guard lock(g_mutex);
    return g_roots;
}

} // namespace vell::kernel

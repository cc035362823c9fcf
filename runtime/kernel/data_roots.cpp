/*
 * Keeps the process-wide data roots and device mounts behind one mutex and hands out copies, so
 * callers work on a snapshot without the lock. Roots are set before devices are mounted, since
 * setting them clears the mounts.
 */
#include "runtime/kernel/data_roots.h"

#include <mutex>

namespace vell::kernel {

namespace {
std::mutex g_mutex;
GuestPathRoots g_roots;
GuestMounts g_mounts;
} // namespace

void SetDataRoots(const GuestPathRoots& roots)
{
    std::lock_guard lock(g_mutex);
    g_roots = roots;
    g_mounts.clear();
}

GuestPathRoots DataRoots()
{
    std::lock_guard lock(g_mutex);
    return g_roots;
}

namespace {
std::string Lower(const std::string& name)
{
    std::string out;
    // Only ASCII letters change, whatever the locale: "Save1" and "SAVE1" both become "save1", so
    // mounting and unmounting meet at one key.
    for (char c : name)
        out.push_back((c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c);
    return out;
}
} // namespace

void MountDevice(const std::string& name, const std::filesystem::path& folder)
{
    std::lock_guard lock(g_mutex);
    // Mounting a name again replaces its folder.
    g_mounts[Lower(name)] = folder;
}

bool UnmountDevice(const std::string& name)
{
    std::lock_guard lock(g_mutex);
    return g_mounts.erase(Lower(name)) > 0;
}

GuestMounts DataMounts()
{
    std::lock_guard lock(g_mutex);
    return g_mounts;
}

} // namespace vell::kernel

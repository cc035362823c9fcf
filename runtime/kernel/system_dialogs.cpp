/*
 * Holds the current dialog host as an atomic raw pointer; nothing here deletes the host.
 */
#include "runtime/kernel/system_dialogs.h"

#include <atomic>

namespace vell::kernel {

namespace {
std::atomic<SystemDialogHost*> g_host{nullptr};
}

void SetSystemDialogHost(SystemDialogHost* host)
{
    g_host.store(host);
}

SystemDialogHost* CurrentSystemDialogHost()
{
    return g_host.load();
}

} // namespace vell::kernel

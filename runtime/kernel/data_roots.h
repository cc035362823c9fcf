// The host folders the runtime was constructed with, for the services that map
// guest paths (the system library's file calls). The runtime sets them when it
// is created; tests set their own.
#pragma once

#include "runtime/host/guest_path.h"

namespace vell::kernel {

void SetDataRoots(const GuestPathRoots& roots);
// Empty roots until set: every guest path is refused.
GuestPathRoots DataRoots();

} // namespace vell::kernel

// The host folders the runtime was constructed with, for the services that map
// guest paths (the system library's file calls). The runtime sets them when it
// is created; tests set their own.
#pragma once

#include "runtime/host/guest_path.h"

namespace vell::kernel {

void SetDataRoots(const GuestPathRoots& roots);
// Empty roots until set: every guest path is refused.
GuestPathRoots DataRoots();

// Mounts a folder as a device (a content package under its root name; the
// name ignores case) until it is unmounted. SetDataRoots drops every mount.
// Unmount returns false when no such device is mounted.
void MountDevice(const std::string& name, const std::filesystem::path& folder);
bool UnmountDevice(const std::string& name);
GuestMounts DataMounts();

} // namespace vell::kernel

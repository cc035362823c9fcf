// Guest file paths ("game:\levels\one.bin") to host paths under the data roots.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

// The host folders guest devices map into. An empty root refuses its devices.
struct GuestPathRoots {
    std::filesystem::path gameData; // game:, d:
    std::filesystem::path userData; // every other device
    std::filesystem::path cache;    // cache:
};

// True when path, with every symbolic link followed (a dangling one too, which
// a new file would be made through), is root itself or lies under it (root's
// own links followed too).
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& root);

// True when path lies under root by its name but not once its symbolic links
// are followed: a link in it leads out of root. False for an empty root.
bool LeadsOutside(const std::filesystem::path& path, const std::filesystem::path& root);

// Maps a guest path "device:\a\b" to a host path under the device's root.
//
// Device names ignore case. Backslashes and slashes both separate components;
// empty and "." components are skipped. Each component that exists on the host
// is looked up ignoring letter case (an exact match wins; otherwise the first
// match in name order), so a guest path finds its file whatever the case of
// the name on disk; components from the first missing one on keep the case
// given, so new files are created as the game names them.
//
// Refused (nullopt): no device, an unknown root, a ".." component, a component
// that names a device or drive, a NUL byte, and any path whose existing part
// resolves (through symbolic links) outside its root.
std::optional<std::filesystem::path> ResolveGuestPath(std::string_view guestPath,
                                                      const GuestPathRoots& roots);

// Devices of mounted content packages, by lower-case device name.
using GuestMounts = std::map<std::string, std::filesystem::path>;

// The same with mounted devices, which come before the roots' devices.
std::optional<std::filesystem::path> ResolveGuestPath(std::string_view guestPath,
                                                      const GuestPathRoots& roots,
                                                      const GuestMounts& mounts);

} // namespace vell

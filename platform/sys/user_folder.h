// The user data folder as this program locked it at its start. The lock
// holds the folder by its descriptor, but files are written by name: once the
// folder is renamed or moved while the game runs, its name may lead to
// another folder (a second game's, started on that name), which nothing of
// this program may be written into.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vell::sys {

// True when path (a file or folder to be written, by its name) may be
// written: it lies in no folder this program locked, or that folder's name
// still leads to the folder the lock holds. False once the locked folder was
// renamed or moved: the log says what is not written (`what`) and where, and
// the player is told (kernel::TellPlayer) the first time it is found so (and
// again should it be found so after its name led back to it).
bool UserFolderInPlace(const std::filesystem::path& path, std::string_view what);

// What the player is told when the locked folder was renamed or moved.
std::string MovedUserFolderNotice(const std::filesystem::path& folder);

} // namespace vell::sys

// Folders of the host system that the runtime places its files in.
#pragma once

#include <filesystem>

namespace vell::filesystem {

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share (home from $HOME, else the password database).
std::filesystem::path GetUserFolder();
// The folder that holds the running executable.
std::filesystem::path GetExecutableFolder();

} // namespace vell::filesystem

// Files written whole and synced, and renames with their folder synced, named
// relative to a folder open by its descriptor (a HeldFolder's, see
// held_folder.h): a caller holding a folder open works on that folder
// whatever its path has become. AT_FDCWD with a path works on the path. The
// writes and syncs go through the file calls a test's hook can fail
// (sys_files.h).
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/sys/held_folder.h"

namespace vell::sys {

// A file or folder named relative to a folder open by its descriptor, and
// the path log lines name it by.
struct At {
    int folder = AT_FDCWD;
    std::string name;
    std::filesystem::path shown;
};
inline At PathAt(const std::filesystem::path& path)
{
    return {AT_FDCWD, path.string(), path};
}
// The entry `name` of the folder; "." is the folder itself.
inline At Entry(const HeldFolder& folder, const std::string& name)
{
    return {folder.fd(), name, name == "." ? folder.path() : folder.Named(name)};
}

// Why a file step failed: in words a log line takes, "<what> cannot be
// <verb>: <the system's words>"; the system's words alone; and whether the
// cause is a disk without room.
struct StepError {
    std::string text;
    std::string cause;
    bool diskFull = false;
};

// True when a failed write's system cause (0 when none is known) is a disk
// without room: ENOSPC or EDQUOT, or none left on the file system of folder.
// A file size limit (EFBIG) is a cause of its own.
bool NoRoom(int cause, const std::filesystem::path& folder);
// The same for the folder the entry lies in.
bool NoRoom(int cause, const At& at);

// The error of a step on the entry that failed for the system's cause.
StepError Failed(const At& at, const std::string& verb, int cause);

// Syncs the folder the entry names (Entry(folder, ".")), so that its entries
// made, renamed or removed survive a crash of the system.
bool SyncFolder(const At& folder, StepError& error);

// Makes a new file (never one that is there, never through a link) with the
// bytes, synced, with mode; on a failure nothing of it is left.
bool WriteNewFileSynced(const At& file, std::string_view bytes, mode_t mode, StepError& error);

// A copy of a regular file as a new file, synced, with mode.
bool CopySynced(const At& from, const At& to, mode_t mode, StepError& error);

// A second name for a file (a hard link), or a synced copy with mode where
// the file system has none.
bool LinkOrCopy(const At& from, const At& to, mode_t mode, StepError& error);

// Renames, then syncs the folder (both folders when they differ); a failure
// of either is an error, after which the rename may or may not have been
// made.
bool RenameSynced(const At& from, const At& to, StepError& error);

} // namespace vell::sys

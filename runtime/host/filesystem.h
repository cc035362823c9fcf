// Folders of the host system that the runtime places its files in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vell::filesystem {

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share (home from $HOME, else the password database).
std::filesystem::path GetUserFolder();
// The folder that holds the running executable.
std::filesystem::path GetExecutableFolder();

// What an entry of the given st_mode that is not a regular file is, in the
// words of a log line: "it is a folder, not a file", "it is a named pipe
// (FIFO), not a file", ...
std::string WhyNotAFile(unsigned mode);
// The same for an entry that is not a folder: "it is a file, not a folder",
// "it is a named pipe (FIFO), not a folder", ...
std::string WhyNotAFolder(unsigned mode);

// A lock on a folder that one process at a time holds: an exclusive lock on
// the folder itself and on a file in it, which the system lets go of when
// the process ends however it ends, so a killed program never leaves a stale
// lock behind. Deleting or replacing the file under the holder lets no second
// program in: the folder stays locked. (Where the file system locks no
// folder, the file alone holds.) The folder is held by its descriptor: a
// folder renamed or moved under the holder stays the one it holds, and the
// name may then lead to another (see MovedLockedFolder).
class FolderLock {
  public:
    // FolderUnusable: the folder is not one, cannot be made, or cannot be
    // written (a read-only file system, a permission); LinkedOut: its lock
    // file is a symbolic link leading out of it, which is neither opened nor
    // made (opening it would make a file wherever it points); Failed: the
    // lock itself cannot be had.
    enum class Result { Locked, HeldByAnother, FolderUnusable, LinkedOut, Failed };

    FolderLock() = default;
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock on the folder (made when missing) without waiting;
    // error says why on every result but Locked, in words that name the
    // cause ("it is not a folder", "it is on a read-only file
    // system", ...); for LinkedOut the lock file's path.
    Result Acquire(const std::filesystem::path& folder, std::string& error);
    bool held() const { return fd_ >= 0; }
    void Release();

  private:
    int fd_ = -1; // the lock file
    // The folder, locked where its file system locks folders, else held
    // open only to know it by.
    int folder_fd_ = -1;
};

// A folder a FolderLock of this process holds whose name no longer leads
// to it; first is true the first time it is found so since the lock was
// taken or since its name last led to it.
struct MovedFolder {
    std::filesystem::path folder;
    bool first = false;
};

// The folder a FolderLock of this process holds that path names or lies in
// (by its name, as given to Acquire), when that name no longer leads to it:
// the name's device and inode are not those of the held descriptor, or
// nothing is there. The folder was renamed or moved (or removed) under the
// holder, and the name may now be another folder, which a second program
// may have locked: what is written through the name lands there. Nothing
// when path lies in no held folder or the name still leads to it.
std::optional<MovedFolder> MovedLockedFolder(const std::filesystem::path& path);

// Opens path (open(2)'s flags and mode) through the descriptor of the folder
// a FolderLock of this process holds that path names or lies in (by its
// name, as given to Acquire): the part of path below that folder is followed
// from the descriptor, never from the folder's name, so a folder renamed or
// moved under the holder is still the one opened in, and what its old name
// leads to now is never touched. A descriptor, or -1 with errno set. held is
// false, and nothing is opened, when path lies in no held folder.
int OpenInLockedFolder(const std::filesystem::path& path, int flags, unsigned mode, bool& held);

} // namespace vell::filesystem

// Folders of the host system that the runtime places its files in.
#pragma once

#include <filesystem>
#include <string>

namespace vell::filesystem {

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share (home from $HOME, else the password database).
std::filesystem::path GetUserFolder();
// The folder that holds the running executable.
std::filesystem::path GetExecutableFolder();

// A lock on a folder that one process at a time holds: an exclusive lock on
// the folder itself and on a file in it, which the system lets go of when
// the process ends however it ends, so a killed program never leaves a stale
// lock behind. Deleting or replacing the file under the holder lets no second
// program in: the folder stays locked. (Where the file system locks no
// folder, the file alone holds.)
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
    int fd_ = -1;        // the lock file
    int folder_fd_ = -1; // the folder, -1 where its file system locks none
};

} // namespace vell::filesystem

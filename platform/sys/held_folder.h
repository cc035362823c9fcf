// Files and folders under the user data folder, reached through the
// descriptor its lock holds rather than through its name. The name can be
// taken from under a running game (the folder renamed or moved, and another
// game's folder put there); the descriptor stays the folder this program
// locked at its start, so what is written through it lands there, wherever
// the folder is now. Each operation works relative to an open folder
// (openat, mkdirat, renameat, unlinkat, linkat, fsync of the folder), a
// package's own folder opened below the held one.
//
// A path that lies in no folder a lock of this process holds (a test's
// folder, a root no lock was taken on) is opened by its name.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell::sys {

// An open folder, named by its path for log lines.
class HeldFolder {
  public:
    // Opens the folder at path: through the held descriptor of the locked
    // folder it lies in, else by its name. Links on the way are followed
    // (a folder may be a link that stays in the user data folder). Nothing,
    // with the path and the system's reason in why, when it is missing or
    // is not a folder.
    static std::optional<HeldFolder> Open(const std::filesystem::path& path, std::string& why);

    ~HeldFolder();
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // The path of an entry of the folder, for log lines.
    std::filesystem::path Named(const std::string& name) const { return path_ / name; }

    // The entry `name` (one name, or a relative path below the folder):
    // each reason in why names the entry and the system's cause.

    // The folder of that name in this one, opened as Open does.
    std::optional<HeldFolder> Folder(const std::string& name, std::string& why) const;
    // openat of the entry: a descriptor, or -1.
    int OpenFile(const std::string& name, int flags, unsigned mode, std::string& why) const;
    // Makes the folder (mkdirat): true when it was made, or is a folder
    // already; made says which.
    bool MakeFolder(const std::string& name, bool& made, std::string& why) const;
    // renameat of the entry to `to` in the folder `into` (which may be this
    // one).
    bool Rename(const std::string& from, const HeldFolder& into, const std::string& to,
                std::string& why) const;
    // linkat: a second name `to` in `into` for the file `from`.
    bool Link(const std::string& from, const HeldFolder& into, const std::string& to,
              std::string& why) const;
    // Removes the entry: a file or link (not followed), or a folder with all
    // it holds. Nothing there counts as removed.
    bool Remove(const std::string& name, std::string& why) const;
    // What the entry is (fstatat, links not followed); nothing when it is
    // not there or cannot be looked at.
    std::optional<struct stat> Status(const std::string& name) const;
    bool Has(const std::string& name) const { return Status(name).has_value(); }
    // The names of the folder's entries, in no order.
    std::optional<std::vector<std::string>> List(std::string& why) const;
    // fsync of the folder, so that its entries made, renamed or removed
    // survive a crash of the system.
    bool Sync(std::string& why) const;

  private:
    HeldFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::filesystem::path path_;
};

// Calls visit for every entry under the folder, a folder before what it
// holds (links are not followed): its path below the folder, what it is,
// the folder it is in and its name there. visit returns false to stop the
// walk with its reason in why; false too when a folder cannot be read.
using TreeVisit = std::function<bool(const std::string& below, const struct stat& status,
                                     const HeldFolder& parent, const std::string& name)>;
bool WalkTree(const HeldFolder& folder, const TreeVisit& visit, std::string& why);

// The same operations by path, each through the folder that holds the entry.
// OpenHeldFile leaves errno as the failed open set it.
int OpenHeldFile(const std::filesystem::path& file, int flags, unsigned mode, std::string& why);
bool RenameHeld(const std::filesystem::path& from, const std::filesystem::path& to,
                std::string& why);
bool RemoveHeld(const std::filesystem::path& path, std::string& why);
std::optional<struct stat> HeldStatus(const std::filesystem::path& path);
// True when path is a folder, or a link to one.
bool HeldIsFolder(const std::filesystem::path& path);
// fsync of the folder at path.
bool SyncHeldFolder(const std::filesystem::path& folder, std::string& why);
// Makes the folder and every missing folder above it up to `top` (the user
// data folder), syncing the folder that holds each one made: true when the
// folder is there and every folder made is in its parent for good.
bool MakeHeldFolders(const std::filesystem::path& folder, const std::filesystem::path& top,
                     std::string& why);

} // namespace vell::sys

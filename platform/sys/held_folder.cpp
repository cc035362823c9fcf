/*
 * Does file work relative to open folder descriptors, so an operation stays in the folder that was
 * opened even if its path is renamed meanwhile. A HeldFolder owns one descriptor and keeps the
 * path that names it in messages. Calls on the whole path of an entry go through OpenParent, which
 * splits off the last name and opens the folder above it for that one operation. WalkTree and
 * Remove go down recursively, opening each inner folder from its parent's descriptor. Failures are
 * put into words in why, and some calls also keep errno so that absence can be told from other
 * causes.
 */
#include "platform/sys/held_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/sys/sys_files.h"
#include "runtime/host/filesystem.h"

namespace vell::sys {

namespace fs = std::filesystem;

namespace {

std::string Cause(const fs::path& path, int error)
{
    return path.string() + ": " + std::strerror(error);
}

// A folder opened to read, else (one this user may not read) only to be
// named in *at calls.
int OpenFolderAt(int at, const char* name)
{
    int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // O_PATH needs no read right on the folder, so one with only search right still serves as the
    // base of other *at calls. Such a descriptor can be neither listed nor synced.
    if (fd < 0 && errno == EACCES)
        fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// Tries a plain unlink first and learns from its error whether the entry may be a folder, so a
// link is removed itself and not followed. The first failure stops the removal, which can leave a
// folder partly emptied.
bool RemoveAt(int at, const std::string& name, const fs::path& shown, std::string& why)
{
    if (::unlinkat(at, name.c_str(), 0) == 0 || errno == ENOENT)
        return true;
    // Unlinking a folder gives EISDIR on Linux and EPERM by POSIX; another error is final.
    if (errno != EISDIR && errno != EPERM) {
        why = Cause(shown, errno);
        return false;
    }
    // A folder: what it holds goes first. O_NOFOLLOW: a link is never a
    // folder to empty.
    const int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = Cause(shown, errno);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        why = Cause(shown, errno);
        ::close(fd);
        return false;
    }
    // The names are gathered before anything is removed, since it is unspecified what readdir
    // returns for entries that change while it reads.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    bool ok = true;
    // The inner removals work on the stream's own descriptor, so closedir has to wait for the end
    // of the loop. It also closes fd, which the stream took over.
    for (const std::string& inner : names)
        if (!RemoveAt(::dirfd(dir), inner, shown / inner, why)) {
            ok = false;
            break;
        }
    ::closedir(dir);
    if (!ok)
        return false;
    // ENOENT means that someone else removed the emptied folder first, which is as good.
    if (::unlinkat(at, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        why = Cause(shown, errno);
        return false;
    }
    return true;
}

// Each level keeps its folder open while the levels below it run, so a deep tree takes one
// descriptor per level or more. A visit that removes or renames the folder it is shown makes the
// open after it fail, and the walk ends with false.
bool Walk(const HeldFolder& folder, const std::string& below, const TreeVisit& visit,
          std::string& why)
{
    const std::optional<std::vector<std::string>> names = folder.List(why);
    if (!names)
        return false;
    for (const std::string& name : *names) {
        const std::optional<struct stat> status = folder.Status(name);
        if (!status)
            continue; // gone since the folder was read
        // At the top below is empty and "a" stays "a"; inside it, an entry "b" becomes "a/b".
        const std::string path = below.empty() ? name : below + "/" + name;
        if (!visit(path, *status, folder, name))
            return false;
        // Status does not follow links, so a link to a folder stops here. Following it could lead
        // outside the tree or round in a loop.
        if (!S_ISDIR(status->st_mode))
            continue;
        std::optional<HeldFolder> inner = folder.Folder(name, why);
        if (!inner || !Walk(*inner, path, visit, why))
            return false;
    }
    return true;
}

} // namespace

std::optional<HeldFolder> HeldFolder::Open(const fs::path& path, std::string& why)
{
    bool held = false;
    int fd = filesystem::OpenInLockedFolder(path, O_RDONLY | O_DIRECTORY, 0, held);
    if (held && fd < 0 && errno == EACCES)
        fd = filesystem::OpenInLockedFolder(path, O_PATH | O_DIRECTORY, 0, held);
    // The name is used only when no locked folder covers the path. A failed open below a held
    // folder is not tried again by name, since the name may lead to another folder by now.
    if (!held)
        fd = OpenFolderAt(AT_FDCWD, path.c_str());
    if (fd < 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        why = Cause(path, error);
        errno = error; // the system's reason, for callers that tell absence apart
        return std::nullopt;
    }
    return HeldFolder(fd, path);
}

HeldFolder::~HeldFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
    // Without this test a move onto itself would close the very descriptor it is to keep.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

std::optional<HeldFolder> HeldFolder::Folder(const std::string& name, std::string& why) const
{
    const int fd = OpenFolderAt(fd_, name.c_str());
    if (fd < 0) {
        why = Cause(Named(name), errno);
        return std::nullopt;
    }
    return HeldFolder(fd, Named(name));
}

// The descriptor belongs to the caller, who must close it. The mode counts only when flags ask for
// the file to be created.
int HeldFolder::OpenFile(const std::string& name, int flags, unsigned mode, std::string& why) const
{
    const int fd = ::openat(fd_, name.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0)
        why = Cause(Named(name), errno);
    return fd;
}

// Makes first and looks afterwards, so when two callers race for one name both succeed and only
// one of them gets made as true.
bool HeldFolder::MakeFolder(const std::string& name, bool& made, std::string& why) const
{
    made = ::mkdirat(fd_, name.c_str(), 0755) == 0;
    if (made)
        return true;
    const int error = errno;
    struct stat st {};
    // A link that leads to a folder counts: a folder may be one.
    if (error == EEXIST && ::fstatat(fd_, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode))
        return true;
    why = error == EEXIST ? Named(name).string() + " is a file, not a folder"
                          : Cause(Named(name), error);
    return false;
}

// A file already named to is replaced in one step, whereas Link fails with EEXIST. Neither syncs a
// folder; that is left to the caller.
bool HeldFolder::Rename(const std::string& from, const HeldFolder& into, const std::string& to,
                        std::string& why) const
{
    if (::renameat(fd_, from.c_str(), into.fd_, to.c_str()) == 0)
        return true;
    why = Named(from).string() + " to " + into.Named(to).string() + ": " + std::strerror(errno);
    return false;
}

// With flags of 0 a symbolic link given as from gets the second name itself, not the file it leads
// to.
bool HeldFolder::Link(const std::string& from, const HeldFolder& into, const std::string& to,
                      std::string& why) const
{
    if (::linkat(fd_, from.c_str(), into.fd_, to.c_str(), 0) == 0)
        return true;
    why = Named(from).string() + " to " + into.Named(to).string() + ": " + std::strerror(errno);
    return false;
}

bool HeldFolder::Remove(const std::string& name, std::string& why) const
{
    return RemoveAt(fd_, name, Named(name), why);
}

std::optional<struct stat> HeldFolder::Status(const std::string& name) const
{
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

std::optional<std::vector<std::string>> HeldFolder::List(std::string& why) const
{
    // A descriptor of its own: the listing moves its position.
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    // Either call may have failed. If it was fdopendir, fd is still ours to close, after Cause has
    // read errno.
    if (!dir) {
        why = Cause(path_, errno);
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

bool HeldFolder::Sync(std::string& why) const
{
    return SyncFile(fd_, path_, why);
}

bool WalkTree(const HeldFolder& folder, const TreeVisit& visit, std::string& why)
{
    return Walk(folder, "", visit, why);
}

namespace {

// The folder holding path, opened, and the entry's name in it.
std::optional<HeldFolder> OpenParent(const fs::path& path, std::string& name, std::string& why)
{
    // A path that ends in a slash has no file name: "a/b/" is cut to "a/b", so the name is "b" and
    // the folder opened is "a".
    const fs::path normal = path.lexically_normal();
    const fs::path entry = normal.has_filename() ? normal : normal.parent_path();
    name = entry.filename().string();
    return HeldFolder::Open(entry.parent_path(), why);
}

} // namespace

int OpenHeldFile(const fs::path& file, int flags, unsigned mode, std::string& why)
{
    std::string name;
    int fd = -1, error = 0;
    {
        const std::optional<HeldFolder> parent = OpenParent(file, name, why);
        fd = parent ? parent->OpenFile(name, flags, mode, why) : -1;
        error = errno;
    }
    errno = error; // the system's reason, past the parent's close
    return fd;
}

bool RenameHeld(const fs::path& from, const fs::path& to, std::string& why)
{
    std::string fromName, toName;
    const std::optional<HeldFolder> fromParent = OpenParent(from, fromName, why);
    if (!fromParent)
        return false;
    // One open folder serves both names. The paths are compared as text, so two spellings of the
    // same folder take the longer way below, with the same result.
    if (from.parent_path() == to.parent_path())
        return fromParent->Rename(fromName, *fromParent, to.filename().string(), why);
    const std::optional<HeldFolder> toParent = OpenParent(to, toName, why);
    return toParent && fromParent->Rename(fromName, *toParent, toName, why);
}

bool RemoveHeld(const fs::path& path, std::string& why)
{
    std::string name;
    // Kept apart from why, so that why stays untouched when a missing folder counts as success.
    std::string cause;
    const std::optional<HeldFolder> parent = OpenParent(path, name, cause);
    if (!parent) {
        // No folder holds it: nothing is there to remove. A folder that is
        // there but cannot be opened (no right to it, no descriptors left)
        // may still hold it.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return true;
        why = cause;
        return false;
    }
    return parent->Remove(name, why);
}

std::optional<struct stat> HeldStatus(const fs::path& path)
{
    std::string name, why;
    const std::optional<HeldFolder> parent = OpenParent(path, name, why);
    return parent ? parent->Status(name) : std::nullopt;
}

bool HeldIsFolder(const fs::path& path)
{
    std::string why;
    return HeldFolder::Open(path, why).has_value();
}

bool SyncHeldFolder(const fs::path& folder, std::string& why)
{
    const std::optional<HeldFolder> held = HeldFolder::Open(folder, why);
    return held && held->Sync(why);
}

bool MakeHeldFolders(const fs::path& folder, const fs::path& top, std::string& why)
{
    // Worked out on the text alone: with top "/u", "/u/a/b" gives "a/b" and "/u" itself gives ".",
    // while "/v" gives "../v" and is refused. Normalizing first turns "/u/../v" into "/v", so it
    // is refused too.
    const fs::path below = folder.lexically_normal().lexically_relative(top.lexically_normal());
    if (below.empty() || *below.begin() == "..") {
        why = folder.string() + " is not in " + top.string();
        return false;
    }
    std::optional<HeldFolder> at = HeldFolder::Open(top, why);
    for (const fs::path& part : below) {
        // Once an open has failed, at stays empty and the remaining parts are passed over, so why
        // keeps that first reason.
        if (!at || part == ".")
            continue;
        bool made = false;
        // The sync must come before the step down, while at is still the folder that holds the new
        // entry. A folder that was there already is not synced again.
        if (!at->MakeFolder(part.string(), made, why) || (made && !at->Sync(why)))
            return false;
        at = at->Folder(part.string(), why);
    }
    return at.has_value();
}

} // namespace vell::sys

/*
 * Writes, copies, links and renames files, with the syncing of a file's content and of its folder
 * as separate steps that a caller can put in order. WriteNewFileSynced and CopySynced both go
 * through WriteNew, which makes, fills, syncs and closes the file and removes it again on failure.
 * They do not sync the folder, so a new name is sure to last only after SyncFolder or
 * RenameSynced. LinkOrCopy falls back on CopySynced.
 */
#include "platform/sys/synced_files.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/sys/sys_files.h"

namespace vell::sys {

namespace fs = std::filesystem;

namespace {

// A bare file name has no parent part, and the system calls refuse an empty path, so "." stands
// for the current folder.
fs::path FolderOf(const fs::path& path)
{
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The cause alone says whether the disk has no room: yes, no, or ask the
// disk.
std::optional<bool> NoRoomByCause(int cause)
{
    if (cause == ENOSPC || cause == EDQUOT)
        return true;
    if (cause == EFBIG) // a file size limit: a cause of its own
        return false;
    return std::nullopt;
}

StepError Failed(const At& at, const std::string& verb, const FileCause& cause)
{
    return {at.shown.string() + " cannot be " + verb + ": " + cause.words, cause.words,
            NoRoom(cause.error, at)};
}

// The folder an entry lies in, as an entry of its own.
At FolderEntry(const At& at)
{
    // The descriptor is taken as the entry's own folder, so the name must be a single one: for
    // "a/b" this would give the open folder and not "a".
    if (at.folder != AT_FDCWD)
        return {at.folder, ".", at.shown.parent_path()};
    const fs::path folder = FolderOf(fs::path(at.name));
    return {AT_FDCWD, folder.string(), folder};
}

// Writes into a new file what fill gives it, synced; nothing of it is left
// on a failure.
template <typename Fill> bool WriteNew(const At& file, mode_t mode, StepError& error, Fill&& fill)
{
    // A failure here returns before the unlink below. With O_EXCL the name may belong to a file
    // that was there before, which must stay.
    const int out = ::openat(file.folder, file.name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out < 0) {
        error = Failed(file, "made", errno);
        return false;
    }
    FileCause cause;
    // The mode asked for, whatever the process's file mode mask takes off.
    bool ok = ::fchmod(out, mode) == 0;
    if (!ok)
        cause = {errno, std::strerror(errno)};
    // The sync comes last so that it covers the content and the mode. A fill that returns false
    // must have set cause, as the message is made from it.
    ok = ok && fill(out, cause) && SyncFile(out, file.shown, cause);
    // The close happens in any case, but its error counts only when no earlier one is there to
    // report.
    if (::close(out) != 0 && ok) {
        ok = false;
        cause = {errno, std::strerror(errno)};
    }
    if (!ok) {
        error = Failed(file, "written", cause);
        ::unlinkat(file.folder, file.name.c_str(), 0);
    }
    return ok;
}

} // namespace

bool NoRoom(int cause, const fs::path& folder)
{
    if (const std::optional<bool> known = NoRoomByCause(cause))
        return *known;
    // A cause such as EIO does not settle the question, so the free blocks open to ordinary users
    // decide. If the disk cannot be asked, the answer is false.
    struct statvfs disk {};
    return ::statvfs(folder.c_str(), &disk) == 0 && disk.f_bavail == 0;
}

bool NoRoom(int cause, const At& at)
{
    if (at.folder == AT_FDCWD)
        return NoRoom(cause, FolderOf(fs::path(at.name)));
    if (const std::optional<bool> known = NoRoomByCause(cause))
        return *known;
    struct statvfs disk {};
    return ::fstatvfs(at.folder, &disk) == 0 && disk.f_bavail == 0;
}

StepError Failed(const At& at, const std::string& verb, int cause)
{
    return Failed(at, verb, FileCause{cause, std::strerror(cause)});
}

bool SyncFolder(const At& folder, StepError& error)
{
    const int fd = ::openat(folder.folder, folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = Failed(folder, "synced", errno);
        return false;
    }
    FileCause cause;
    const bool ok = SyncFile(fd, folder.shown, cause);
    ::close(fd);
    if (!ok)
        error = Failed(folder, "synced", cause);
    return ok;
}

bool WriteNewFileSynced(const At& file, std::string_view bytes, mode_t mode, StepError& error)
{
    return WriteNew(file, mode, error, [&](int fd, FileCause& cause) {
        size_t done = 0;
        return WriteAll(fd, file.shown, reinterpret_cast<const uint8_t*>(bytes.data()),
                        bytes.size(), done, cause);
    });
}

bool CopySynced(const At& from, const At& to, mode_t mode, StepError& error)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe; the S_ISREG
    // test then refuses it.
    const int in = ::openat(from.folder, from.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (in < 0 || ::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        const std::string cause = in < 0 ? std::strerror(errno) : "it is not a file";
        error = {from.shown.string() + " cannot be read: " + cause, cause, false};
        if (in >= 0)
            ::close(in);
        return false;
    }
    std::vector<uint8_t> buffer(1 << 16);
    const bool ok = WriteNew(to, mode, error, [&](int out, FileCause& cause) {
        for (;;) {
            const ssize_t got = ::read(in, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                cause = {errno, std::strerror(errno)};
            // Zero is the end of the file and a success, below zero a failure. With full reads,
            // 100000 bytes come as 65536, 34464 and then 0.
            if (got <= 0)
                return got == 0;
            size_t done = 0;
            if (!WriteAll(out, to.shown, buffer.data(), size_t(got), done, cause))
                return false;
        }
    });
    ::close(in);
    return ok;
}

// The mode applies only to a copy. A linked name shares the content and mode of the source, so a
// later write in place shows under both names.
bool LinkOrCopy(const At& from, const At& to, mode_t mode, StepError& error)
{
    if (::linkat(from.folder, from.name.c_str(), to.folder, to.name.c_str(), AT_SYMLINK_FOLLOW) ==
        0)
        return true;
    // With these causes a copy is not tried: it would mostly meet the same obstacle. Others, such
    // as EXDEV between two file systems, lead to the copy.
    if (errno == ENOSPC || errno == EDQUOT || errno == EEXIST || errno == ENOENT ||
        errno == EACCES || errno == EROFS) {
        error = Failed(to, "made", errno);
        return false;
    }
    return CopySynced(from, to, mode, error);
}

bool RenameSynced(const At& from, const At& to, StepError& error)
{
    if (::renameat(from.folder, from.name.c_str(), to.folder, to.name.c_str()) != 0) {
        error = Failed(to, "made of " + from.shown.string(), errno);
        return false;
    }
    // Open folders are compared by descriptor number, so two descriptors of one folder count as
    // different and cost only a second sync.
    const bool oneFolder =
        from.folder == to.folder &&
        (from.folder != AT_FDCWD || FolderOf(fs::path(from.name)) == FolderOf(fs::path(to.name)));
    // The receiving folder is synced first, so that the new name is forced to disk before the loss
    // of the old one is.
    return SyncFolder(FolderEntry(to), error) &&
           (oneFolder || SyncFolder(FolderEntry(from), error));
}

} // namespace vell::sys

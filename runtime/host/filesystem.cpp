#include "runtime/host/filesystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/host/guest_path.h"

namespace vell::filesystem {
namespace {

std::filesystem::path HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

// The descriptors of the locks this process holds. A child the process forks
// without starting another program (a message box's process) would share
// each lock and hold it past this process's end: the child closes its copies
// at once, which leaves the lock with this process.
// Each entry is a descriptor plus one; 0 is a free entry.
constexpr size_t kMostLocks = 8;
std::atomic<int> g_held_locks[kMostLocks];

void CloseLocksInChild()
{
    for (std::atomic<int>& held : g_held_locks)
        if (const int entry = held.load(std::memory_order_relaxed); entry > 0)
            close(entry - 1);
}

void RememberLock(int fd)
{
    static const bool registered = pthread_atfork(nullptr, nullptr, &CloseLocksInChild) == 0;
    (void)registered;
    for (std::atomic<int>& held : g_held_locks) {
        int free = 0;
        if (held.compare_exchange_strong(free, fd + 1))
            return;
    }
}

void ForgetLock(int fd)
{
    for (std::atomic<int>& held : g_held_locks) {
        int expected = fd + 1;
        if (held.compare_exchange_strong(expected, 0))
            return;
    }
}

// The folders the locks of this process hold: the name each was locked
// under (absolute, lexically normal) and the descriptor that holds it. Never
// destroyed, so a lock that is itself a static object can still let go at
// the process's end.
struct HeldFolder {
    std::filesystem::path name;
    int fd;
    bool moved; // found moved by the last check of a path under it
};

struct HeldFolders {
    std::mutex mutex;
    std::vector<HeldFolder> folders;
};

HeldFolders& TheHeldFolders()
{
    static HeldFolders* held = new HeldFolders;
    return *held;
}

// The path made absolute and lexically normal, without a trailing separator.
std::filesystem::path NormalName(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path name = std::filesystem::absolute(path, error).lexically_normal();
    if (!name.has_filename() && name != name.root_path())
        name = name.parent_path();
    return name;
}

// True when path is folder or lies under it, name by name.
bool NamedUnder(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f)
            return false;
    return true;
}

void RememberFolder(const std::filesystem::path& folder, int fd)
{
    HeldFolders& held = TheHeldFolders();
    std::lock_guard lock(held.mutex);
    held.folders.push_back({NormalName(folder), fd, false});
}

void ForgetFolder(int fd)
{
    HeldFolders& held = TheHeldFolders();
    std::lock_guard lock(held.mutex);
    std::erase_if(held.folders, [fd](const HeldFolder& folder) { return folder.fd == fd; });
}

// The lock file opened for writing, made when missing; else opened to read
// (a lock needs no more): a file of another user, a read-only one, or a
// folder of that name all still take the lock.
int OpenLockFile(const std::filesystem::path& file, std::string& error)
{
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        return fd;
    const int write_error = errno;
    fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        error = "cannot open " + file.string() + ": " + std::strerror(write_error);
    return fd;
}

// Why the folder cannot hold this program's files, or "" when it can: it is
// no folder, it (or a folder above it) cannot be made, or it cannot be
// written.
std::string FolderProblem(const std::filesystem::path& folder, const std::error_code& made)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        return "it is not a folder";
    if (!std::filesystem::is_directory(status)) {
        // The first part of the path that is there and is no folder.
        for (std::filesystem::path above = folder.parent_path();
             !above.empty() && above != above.parent_path(); above = above.parent_path()) {
            const std::filesystem::file_status kind = std::filesystem::status(above, error);
            if (std::filesystem::exists(kind) && !std::filesystem::is_directory(kind))
                return "it cannot be made: " + above.string() + " is not a folder";
            if (std::filesystem::is_directory(kind))
                break;
        }
        return "it cannot be made (" + (made ? made.message() : std::string("no such folder")) +
               ")";
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        const int code = errno;
        if (code == EROFS)
            return "it is on a read-only file system";
        return std::string("this user cannot write to it (") + std::strerror(code) + ")";
    }
    return {};
}

} // namespace

std::filesystem::path GetUserFolder()
{
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/')
        return data_home;
    return HomeFolder() / ".local" / "share";
}

namespace {

// What an entry of the given st_mode is, as a log line names it.
const char* KindOf(unsigned mode)
{
    return S_ISREG(mode)                    ? "a file"
           : S_ISDIR(mode)                  ? "a folder"
           : S_ISFIFO(mode)                 ? "a named pipe (FIFO)"
           : S_ISSOCK(mode)                 ? "a socket"
           : S_ISLNK(mode)                  ? "a symbolic link"
           : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                            : "something else";
}

} // namespace

std::string WhyNotAFile(unsigned mode)
{
    return std::string("it is ") + KindOf(mode) + ", not a file";
}

std::string WhyNotAFolder(unsigned mode)
{
    return std::string("it is ") + KindOf(mode) + ", not a folder";
}

std::filesystem::path GetExecutableFolder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path(error);
    return executable.parent_path();
}

FolderLock::~FolderLock()
{
    Release();
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_fd_(std::exchange(other.folder_fd_, -1))
{
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        folder_fd_ = std::exchange(other.folder_fd_, -1);
    }
    return *this;
}

FolderLock::Result FolderLock::Acquire(const std::filesystem::path& folder, std::string& error)
{
    Release();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (std::string problem = FolderProblem(folder, made); !problem.empty()) {
        error = std::move(problem);
        return Result::FolderUnusable;
    }
    const std::filesystem::path file = folder / ".lock";
    if (LeadsOutside(file, folder)) {
        error = file.string();
        return Result::LinkedOut;
    }
    // The folder itself is locked: a file in it can be deleted or replaced
    // under the holder, and a second program would then lock a new file of
    // that name, but the folder stays the one its holder opened. Where the
    // file system takes no lock on a folder (one opened only to read, as
    // network file systems that lock through byte ranges) or the folder
    // cannot be opened to read, the lock file alone holds; the folder is
    // still held open (only to know it by, where it cannot be read), so that
    // the name can be checked against it.
    int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0)
        folder_fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0 && flock(folder_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(folder_fd);
        error = "another program holds " + folder.string();
        return Result::HeldByAnother;
    }
    if (folder_fd >= 0) {
        folder_fd_ = folder_fd;
        RememberLock(folder_fd);
    }
    // The lock file as well, which the builds before locked alone: one of
    // them running on the folder still keeps this one off, and this one it.
    const int fd = OpenLockFile(file, error);
    if (fd < 0) {
        Release();
        return Result::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        close(fd);
        Release();
        if (code == EWOULDBLOCK) {
            error = "another program holds " + file.string();
            return Result::HeldByAnother;
        }
        error = "cannot lock " + file.string() + ": " + std::strerror(code);
        return Result::Failed;
    }
    fd_ = fd;
    RememberLock(fd);
    if (folder_fd_ >= 0)
        RememberFolder(folder, folder_fd_);
    return Result::Locked;
}

void FolderLock::Release()
{
    if (folder_fd_ >= 0)
        ForgetFolder(folder_fd_);
    for (int* held : {&fd_, &folder_fd_}) {
        if (*held >= 0) {
            ForgetLock(*held);
            close(*held);
        }
        *held = -1;
    }
}

std::optional<MovedFolder> MovedLockedFolder(const std::filesystem::path& path)
{
    const std::filesystem::path name = NormalName(path);
    HeldFolders& held = TheHeldFolders();
    std::lock_guard lock(held.mutex);
    for (HeldFolder& folder : held.folders) {
        struct stat holding {};
        if (!NamedUnder(name, folder.name) || fstat(folder.fd, &holding) != 0)
            continue;
        struct stat named {};
        const bool moved = stat(folder.name.c_str(), &named) != 0 ||
                           named.st_dev != holding.st_dev || named.st_ino != holding.st_ino;
        const bool first = moved && !folder.moved;
        folder.moved = moved;
        if (moved)
            return MovedFolder{folder.name, first};
    }
    return std::nullopt;
}

int OpenInLockedFolder(const std::filesystem::path& path, int flags, unsigned mode, bool& held)
{
    const std::filesystem::path name = NormalName(path);
    HeldFolders& folders = TheHeldFolders();
    std::lock_guard lock(folders.mutex);
    held = false;
    for (const HeldFolder& folder : folders.folders) {
        if (!NamedUnder(name, folder.name))
            continue;
        held = true;
        const std::filesystem::path below = name.lexically_relative(folder.name);
        // Opened anew even for the folder itself: a descriptor of its own,
        // which shares no lock with the one the lock holds.
        return openat(folder.fd, below.empty() ? "." : below.c_str(), flags | O_CLOEXEC, mode);
    }
    errno = ENOENT;
    return -1;
}

} // namespace vell::filesystem

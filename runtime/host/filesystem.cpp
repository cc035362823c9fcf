#include "runtime/host/filesystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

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

} // namespace

std::filesystem::path GetUserFolder()
{
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/')
        return data_home;
    return HomeFolder() / ".local" / "share";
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

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderLock::Result FolderLock::Acquire(const std::filesystem::path& folder, std::string& error)
{
    Release();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    const std::filesystem::path file = folder / ".lock";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return Result::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        close(fd);
        if (code == EWOULDBLOCK) {
            error = "another program holds " + file.string();
            return Result::HeldByAnother;
        }
        error = "cannot lock " + file.string() + ": " + std::strerror(code);
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Locked;
}

void FolderLock::Release()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

} // namespace vell::filesystem

// Every entry made in some folders while a CreationWatch lives, also one
// removed again at once (a temporary folder made and cleaned up): the system
// tells each creation (inotify), so a test sees what a program put in a folder
// however briefly. Only the folders themselves are watched, not what lies
// below them: a file made deeper in shows as the first folder made on its way.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vell::test {

class CreationWatch {
  public:
    explicit CreationWatch(const std::vector<std::filesystem::path>& folders)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(fd_, 0) << std::strerror(errno);
        for (const std::filesystem::path& folder : folders) {
            const int watch =
                fd_ < 0 ? -1 : inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
            EXPECT_GE(watch, 0) << folder << ": " << std::strerror(errno);
            folders_[watch] = folder;
        }
    }
    ~CreationWatch()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;

    // The paths of the entries made in the folders since the last call, in
    // the order they were made.
    std::vector<std::filesystem::path> Created()
    {
        std::vector<std::filesystem::path> made;
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (ssize_t got; fd_ >= 0 && (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    made.push_back(folders_[event->wd] / event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return made;
    }

  private:
    int fd_ = -1;
    std::map<int, std::filesystem::path> folders_;
};

} // namespace vell::test

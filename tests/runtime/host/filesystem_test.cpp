#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "runtime/host/filesystem.h"
#include "tests/support/scoped_env.h"

namespace vell::filesystem {
namespace {

using vell::test::ScopedEnv;

TEST(UserFolder, FollowsTheXdgDataHomeOrTheHomeFolder)
{
    struct Case {
        const char* xdg;
        const char* home;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"/data/home", "/home/a", "/data/home"},
        {nullptr, "/home/a", "/home/a/.local/share"},
        {"", "/home/a", "/home/a/.local/share"},
        {"relative/path", "/home/a", "/home/a/.local/share"},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(GetUserFolder(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    EXPECT_TRUE(GetUserFolder().is_absolute()) << "home from the password database";
}

TEST(ExecutableFolder, HoldsTheRunningProgram)
{
    const std::filesystem::path folder = GetExecutableFolder();
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "runtime_host_test"));
}

} // namespace
} // namespace vell::filesystem

namespace vell::filesystem {
namespace {

namespace fs = std::filesystem;

fs::path LockFolder()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder =
        fs::temp_directory_path() / ("vell_lock_test_" + std::to_string(getpid())) / info->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The lock is taken whenever its file can be opened at all, to read if not
// to write, and then really holds a second taker off; a lock file that cannot
// be opened fails with the reason.
TEST(FolderLock, IsTakenThroughALockFileThatCannotBeWritten)
{
    const fs::path base = LockFolder();
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        FolderLock::Result result;
    };
    const Case cases[] = {
        {"no lock file yet", [](const fs::path&) {}, FolderLock::Result::Locked},
        {"a folder named .lock", [](const fs::path& f) { fs::create_directory(f / ".lock"); },
         FolderLock::Result::Locked},
        {"a read-only lock file",
         [](const fs::path& f) {
             std::ofstream(f / ".lock").put('x');
             fs::permissions(f / ".lock", fs::perms::owner_read);
         },
         FolderLock::Result::Locked},
        {"a link to nowhere",
         [](const fs::path& f) { fs::create_symlink(f / "missing" / "lock", f / ".lock"); },
         FolderLock::Result::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = base / c.name;
        fs::create_directories(folder);
        c.make(folder);
        FolderLock first;
        std::string error;
        ASSERT_EQ(first.Acquire(folder, error), c.result) << error;
        if (c.result == FolderLock::Result::Failed) {
            EXPECT_NE(error.find(".lock"), std::string::npos) << error;
            EXPECT_FALSE(first.held());
            continue;
        }
        EXPECT_TRUE(first.held());
        FolderLock second;
        EXPECT_EQ(second.Acquire(folder, error), FolderLock::Result::HeldByAnother);
        first.Release();
        EXPECT_EQ(second.Acquire(folder, error), FolderLock::Result::Locked) << error;
    }
    fs::remove_all(base.parent_path());
}

// Whatever is done to the lock file under its holder, the folder stays
// locked: a second taker is held off until the holder lets go. A folder
// renamed under its holder is locked at its new name; at the old one a new
// folder is made, which is another.
TEST(FolderLock, HoldsTheFolderWhateverIsDoneToItsLockFile)
{
    const fs::path base = LockFolder();
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        const char* locked_again; // the folder under its first name, or its new one
        FolderLock::Result second;
    };
    const Case cases[] = {
        {"the lock file deleted", [](const fs::path& f) { fs::remove(f / ".lock"); }, "",
         FolderLock::Result::HeldByAnother},
        {"the lock file replaced",
         [](const fs::path& f) {
             std::ofstream(f / "other") << "x";
             fs::rename(f / "other", f / ".lock");
         },
         "", FolderLock::Result::HeldByAnother},
        {"the folder renamed", [](const fs::path& f) { fs::rename(f, f.string() + " moved"); },
         " moved", FolderLock::Result::HeldByAnother},
        {"the folder renamed, its old name made again",
         [](const fs::path& f) { fs::rename(f, f.string() + " moved"); }, "",
         FolderLock::Result::Locked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = base / c.name;
        fs::create_directories(folder);
        FolderLock first;
        std::string error;
        ASSERT_EQ(first.Acquire(folder, error), FolderLock::Result::Locked) << error;
        c.change(folder);
        const fs::path again = folder.string() + c.locked_again;
        FolderLock second;
        EXPECT_EQ(second.Acquire(again, error), c.second) << error;
        if (c.second == FolderLock::Result::HeldByAnother) {
            EXPECT_EQ(error, "another program holds " + again.string());
            EXPECT_FALSE(second.held());
            first.Release();
            EXPECT_EQ(second.Acquire(again, error), FolderLock::Result::Locked) << error;
        }
    }
    fs::remove_all(base.parent_path());
}

// A held folder is known by its descriptor, and its name is checked against
// it: a path in the folder by its name is in a moved folder once the name
// leads elsewhere or nowhere (the first such finding since the name last led
// to it says so), and again in place once the name leads back to it. Paths
// outside it are never in a moved folder, nor are they once the lock is let go.
TEST(FolderLock, KnowsWhenItsNameNoLongerLeadsToTheFolderItHolds)
{
    const fs::path base = LockFolder();
    const auto away = [](const fs::path& f) { return fs::path(f.string() + " moved"); };
    // Each case renames the folder (to `a`) first, but the first; then what
    // is done at its name (`f`).
    using Then = std::function<void(const fs::path& f, const fs::path& a)>;
    struct Case {
        const char* name;
        bool renamed;
        Then then;
        bool moved;
    };
    const Case cases[] = {
        {"left alone", false, nullptr, false},
        {"renamed", true, nullptr, true},
        {"renamed, a new folder made under its name", true,
         [](const fs::path& f, const fs::path&) { fs::create_directory(f); }, true},
        {"renamed and renamed back", true,
         [](const fs::path& f, const fs::path& a) { fs::rename(a, f); }, false},
        {"its name made a link to another folder", true,
         [](const fs::path& f, const fs::path&) {
             fs::create_directory(f.string() + " other");
             fs::create_directory_symlink(f.string() + " other", f);
         },
         true},
        {"its name made a link to it where it went", true,
         [](const fs::path& f, const fs::path& a) { fs::create_directory_symlink(a, f); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = base / c.name;
        fs::create_directories(folder);
        FolderLock lock;
        std::string error;
        ASSERT_EQ(lock.Acquire(folder, error), FolderLock::Result::Locked) << error;
        if (c.renamed)
            fs::rename(folder, away(folder));
        if (c.then)
            c.then(folder, away(folder));
        const fs::path inside = folder / "Content" / "package";
        const std::optional<MovedFolder> first = MovedLockedFolder(inside);
        ASSERT_EQ(first.has_value(), c.moved);
        EXPECT_EQ(MovedLockedFolder(folder.string() + "/").has_value(), c.moved);
        EXPECT_FALSE(MovedLockedFolder(folder.string() + " else" + "/file").has_value());
        EXPECT_FALSE(MovedLockedFolder(base / "elsewhere").has_value());
        if (c.moved) {
            EXPECT_EQ(first->folder, folder);
            EXPECT_TRUE(first->first);
            EXPECT_FALSE(MovedLockedFolder(inside)->first) << "said once";
        }
        lock.Release();
        EXPECT_FALSE(MovedLockedFolder(inside).has_value()) << "no longer held";
    }
    // Found moved, then found in place: a later move is said again.
    const fs::path folder = base / "moved twice";
    fs::create_directories(folder);
    FolderLock lock;
    std::string error;
    ASSERT_EQ(lock.Acquire(folder, error), FolderLock::Result::Locked) << error;
    for (int round = 0; round < 2; ++round) {
        fs::rename(folder, away(folder));
        const std::optional<MovedFolder> moved = MovedLockedFolder(folder / "file");
        ASSERT_TRUE(moved.has_value());
        EXPECT_TRUE(moved->first) << round;
        fs::rename(away(folder), folder);
        EXPECT_FALSE(MovedLockedFolder(folder / "file").has_value());
    }
    fs::remove_all(base.parent_path());
}

// A .lock that is a symbolic link leading out of the folder is neither opened
// nor made, whether what it names is there or not: opening it would make a
// file wherever it points. A link that stays in the folder is followed.
TEST(FolderLock, ALockFileLinkedOutOfTheFolderIsRefused)
{
    const fs::path base = LockFolder();
    const fs::path outside = base / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "theirs") << "x";
    struct Case {
        const char* name;
        fs::path target; // relative targets are the link's own folder's
        FolderLock::Result result;
    };
    const Case cases[] = {
        {"to nothing yet outside", outside / "made", FolderLock::Result::LinkedOut},
        {"relative, to nothing yet outside", "../outside/made", FolderLock::Result::LinkedOut},
        {"to a file outside", outside / "theirs", FolderLock::Result::LinkedOut},
        {"to nothing yet inside", "inside", FolderLock::Result::Locked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = base / c.name;
        fs::create_directories(folder);
        fs::create_symlink(c.target, folder / ".lock");
        FolderLock lock;
        std::string error;
        EXPECT_EQ(lock.Acquire(folder, error), c.result) << error;
        EXPECT_EQ(lock.held(), c.result == FolderLock::Result::Locked);
        if (c.result == FolderLock::Result::LinkedOut) {
            EXPECT_EQ(error, (folder / ".lock").string());
        }
        EXPECT_FALSE(fs::exists(outside / "made")) << "nothing is made outside";
        lock.Release();
    }
    EXPECT_TRUE(fs::is_regular_file(base / "to nothing yet inside" / "inside"));
    std::ifstream in(outside / "theirs");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
    fs::remove_all(base.parent_path());
}

// A folder that cannot hold the program's files is refused before any lock,
// with its own cause: not a folder, under something that is not one.
TEST(FolderLock, AFolderThatCannotBeUsedSaysWhy)
{
    const fs::path base = LockFolder();
    std::ofstream(base / "a_file") << "x";
    struct Case {
        fs::path folder;
        std::string why;
    };
    const Case cases[] = {
        {base / "a_file", "it is not a folder"},
        {base / "a_file" / "inside" / "deeper",
         "it cannot be made: " + (base / "a_file").string() + " is not a folder"},
        {"/dev/null/inside", "it cannot be made: /dev/null is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        FolderLock lock;
        std::string error;
        EXPECT_EQ(lock.Acquire(c.folder, error), FolderLock::Result::FolderUnusable);
        EXPECT_EQ(error, c.why);
        EXPECT_FALSE(lock.held());
    }
    std::ifstream in(base / "a_file");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x")
        << "the file in the way is left alone";
    fs::remove_all(base.parent_path());
}

// A folder on a read-only file system says so, whether or not it holds a
// .lock from an earlier run, and so does one that would have to be made
// there. The file system is a tmpfs mounted read-only in a mount namespace
// of a child's own; where the system allows no such namespace the test is
// skipped.
TEST(FolderLock, AFolderOnAReadOnlyFileSystemSaysSo)
{
    const fs::path base = LockFolder();
    const fs::path ro = base / "ro";
    fs::create_directories(ro);
    struct Case {
        fs::path folder;
        std::string why;
    };
    const Case cases[] = {
        {ro / "used", "it is on a read-only file system"},
        {ro / "empty", "it is on a read-only file system"},
        {ro / "new" / "deeper", "it cannot be made (Read-only file system)"},
    };
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        auto say = [&](const std::string& text) { (void)!write(fds[1], text.data(), text.size()); };
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWNS) != 0) {
            // A user without the right to mount may in a user namespace of
            // its own, as its root.
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
                say(std::string("skip: no mount namespace: ") + std::strerror(errno));
                _exit(0);
            }
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        }
        // Nothing mounted here reaches the rest of the system.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", ro.c_str(), "tmpfs", 0, "size=1m") != 0) {
            say(std::string("skip: no tmpfs: ") + std::strerror(errno));
            _exit(0);
        }
        std::error_code made;
        fs::create_directories(ro / "used", made);
        fs::create_directories(ro / "empty", made);
        std::ofstream(ro / "used" / ".lock").flush();
        if (mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            say(std::string("skip: no read-only remount: ") + std::strerror(errno));
            _exit(0);
        }
        for (const Case& c : cases) {
            FolderLock lock;
            std::string error;
            const bool unusable =
                lock.Acquire(c.folder, error) == FolderLock::Result::FolderUnusable;
            say((unusable ? "unusable: " : "taken: ") + error + "\n");
        }
        _exit(0);
    }
    close(fds[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;)
        said.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    fs::remove_all(base.parent_path());
    if (said.starts_with("skip: "))
        GTEST_SKIP() << said;
    std::string expected;
    for (const Case& c : cases)
        expected += "unusable: " + c.why + "\n";
    EXPECT_EQ(said, expected);
}

// A child the process forks without starting another program holds none of
// its locks: the lock is free the moment the process lets it go, though the
// child still runs.
TEST(FolderLock, AForkedChildDoesNotHoldTheLock)
{
    const fs::path folder = LockFolder();
    FolderLock lock;
    std::string error;
    ASSERT_EQ(lock.Acquire(folder, error), FolderLock::Result::Locked) << error;
    int to_child[2];
    int from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        close(to_child[1]);
        (void)!write(from_child[1], "x", 1); // running
        (void)!read(to_child[0], &byte, 1);  // until the parent is done
        _exit(0);
    }
    close(to_child[0]);
    close(from_child[1]);
    char byte = 0;
    ASSERT_EQ(read(from_child[0], &byte, 1), 1);
    close(from_child[0]);
    lock.Release();
    FolderLock again;
    EXPECT_EQ(again.Acquire(folder, error), FolderLock::Result::Locked) << error;
    close(to_child[1]);
    int status = 0;
    waitpid(child, &status, 0);
    fs::remove_all(folder.parent_path());
}

} // namespace
} // namespace vell::filesystem

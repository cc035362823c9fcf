#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "runtime/host/filesystem.h"

namespace vell::filesystem {
namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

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

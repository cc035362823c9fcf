// The message box of a program that is told to end while the box shows.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/host/filesystem.h"
#include "runtime/ui/message_box.h"

namespace vell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The first child of a process, 0 while it has none.
pid_t FirstChildOf(pid_t pid)
{
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    pid_t child = 0;
    children >> child;
    return child;
}

// A program that holds its user data lock and shows an error box, ended by
// SIGTERM or SIGINT: it exits 1, the box's process goes with it, and the lock
// is free for the next program.
TEST(MessageBox, ATerminationSignalEndsTheBoxAndFreesTheLock)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    // The box's process, orphaned, becomes this process's child to wait for.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const fs::path folder =
        fs::temp_directory_path() / ("vell_message_box_test_" + std::to_string(getpid()));
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        fs::remove_all(folder);
        fs::create_directories(folder);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t program = fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            close(ready[0]);
            filesystem::FolderLock lock;
            std::string error;
            if (lock.Acquire(folder, error) != filesystem::FolderLock::Result::Locked)
                _exit(3);
            (void)!write(ready[1], "x", 1);
            ShowSimpleMessageBox(MessageBoxKind::Error, "The game stopped: a test");
            _exit(0);
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the program took the lock";
        close(ready[0]);

        // The box is up once the program has a child drawing it.
        pid_t box = 0;
        bool program_ended = false;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while ((box = FirstChildOf(program)) == 0 && Clock::now() < deadline) {
            if ((program_ended = waitpid(program, nullptr, WNOHANG) == program))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (box == 0) {
            if (!program_ended) {
                kill(program, SIGKILL);
                waitpid(program, nullptr, 0);
            }
            GTEST_SKIP() << (program_ended ? "the box could not be shown"
                                           : "this system draws the box in the program's own "
                                             "process");
        }

        ASSERT_EQ(kill(program, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(program, &status, 0), program);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;

        bool box_ended = false;
        const auto box_deadline = Clock::now() + std::chrono::seconds(10);
        while (!box_ended && Clock::now() < box_deadline) {
            box_ended = waitpid(box, nullptr, WNOHANG) == box;
            if (!box_ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(box_ended) << "the box's process outlived the program";
        filesystem::FolderLock next;
        std::string error;
        EXPECT_EQ(next.Acquire(folder, error), filesystem::FolderLock::Result::Locked) << error;
        if (!box_ended) {
            kill(box, SIGKILL);
            waitpid(box, nullptr, 0);
        }
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace vell

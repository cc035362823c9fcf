// The program itself on generated data: start-up failures and a complete run.
// It runs without a display (SDL's dummy video driver), where message boxes
// cannot be shown and are logged instead.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "tests/support/game_fixture.h"
#include "tools/mkgamedata/write.h"

extern char** environ;

namespace vell::launcher::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

struct ProgramRun {
    int exit_code = -1;
    std::string log;
};

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // One folder per process: other checkouts on the machine run these too.
        folder_ = fs::temp_directory_path() / ("vell_program_test_" + std::to_string(getpid())) /
                  info->name();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_.parent_path()); }

    // The sample data in a folder of its own; the image under the given name.
    fs::path WriteSampleData(const std::string& folder, const std::string& image_name)
    {
        const fs::path root = folder_ / folder;
        std::string error;
        EXPECT_TRUE(mkgamedata::WriteGameData(vell::test::SampleData(), root, error)) << error;
        if (image_name != mkgamedata::kImageFileName)
            fs::rename(root / mkgamedata::kImageFileName, root / image_name);
        return root;
    }

    // Starts the program without a display (the dummy video and audio drivers).
    pid_t Spawn(std::vector<std::string> args)
    {
        const fs::path log = folder_ / "run.log";
        fs::remove(log);
        args.insert(args.begin(), QUORVANDELLE_PROGRAM);
        args.push_back("--log_file=" + log.string());
        args.push_back("--user_data_root=" + (folder_ / "user").string());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
                !entry.starts_with("SDL_") && !entry.starts_with("VELL_"))
                env.push_back(entry);
        }
        env.push_back("SDL_VIDEODRIVER=dummy");
        env.push_back("SDL_AUDIODRIVER=dummy");
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder_ / "stderr.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    ProgramRun Wait(pid_t pid)
    {
        ProgramRun run;
        if (pid != 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::ifstream in(folder_ / "run.log");
        run.log.assign(std::istreambuf_iterator<char>(in), {});
        return run;
    }

    ProgramRun Start(std::vector<std::string> args) { return Wait(Spawn(std::move(args))); }

    fs::path folder_;
};

TEST_F(ProgramTest, StartUpFailuresAreLoggedShownAndExitWithOne)
{
    const fs::path sample = WriteSampleData("sample", mkgamedata::kImageFileName);
    const fs::path empty = folder_ / "empty";
    fs::create_directories(empty);
    const fs::path file_root = folder_ / "a_file";
    std::ofstream(file_root) << "not a folder";
    // An image cut short inside its headers, and one with a damaged header.
    const fs::path truncated = WriteSampleData("truncated", mkgamedata::kImageFileName);
    fs::resize_file(truncated / mkgamedata::kImageFileName, 64);
    const fs::path damaged = WriteSampleData("damaged", mkgamedata::kImageFileName);
    {
        std::fstream image(damaged / mkgamedata::kImageFileName,
                           std::ios::in | std::ios::out | std::ios::binary);
        image.write("XEX1", 4);
    }

    struct Case {
        std::vector<std::string> args;
        std::string text;
    };
    const Case cases[] = {
        {{}, "--game_data_root was not provided."},
        {{"--game_data_root=" + file_root.string()},
         "--game_data_root does not exist: " + file_root.string()},
        {{"--game_data_root=" + empty.string()},
         "Entrypoint XEX not found: " + (empty / "default.xex").string()},
        {{"--game_data_root=" + truncated.string()},
         "Failed to load XEX (game:\\default.xex): C000007B"},
        {{"--game_data_root=" + damaged.string()},
         "Failed to load XEX (game:\\default.xex): C000007B"},
        {{"--game_data_root=" + sample.string(), "--gpu_plugin=vulkan"},
         "Failed to load GPU plugin 'vulkan'. See log for details."},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Start(c.args);
        EXPECT_EQ(run.exit_code, 1) << c.text;
        EXPECT_THAT(run.log, HasSubstr("[core] [error] " + c.text));
        EXPECT_THAT(run.log, HasSubstr("Message box not shown")) << c.text;
        EXPECT_THAT(run.log, HasSubstr(c.text + "\n")) << "once logged, once for the box";
        EXPECT_THAT(run.log, Not(HasSubstr("Execution complete")));
    }
}

// The game runs until the window closes; a termination signal closes it the way
// the system asks a program to end. The settings file the game writes once its
// start-up is done shows that it runs.
TEST_F(ProgramTest, TheSampleDataRunsUntilTheWindowClosesWhateverTheImagesLetterCase)
{
    for (const std::string image_name : {"default.xex", "DEFAULT.XEX", "Default.Xex"}) {
        const fs::path root = WriteSampleData(image_name, image_name);
        const fs::path cache = folder_ / ("cache_" + image_name);
        const pid_t pid = Spawn({"--game_data_root=" + root.string(),
                                 "--cache_root=" + cache.string(), "--log_level=debug"});
        ASSERT_NE(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const fs::path database = folder_ / "user" / "online.db";
        while ((!fs::exists(cache / "settings.txt") || !fs::exists(database)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(fs::exists(cache / "settings.txt")) << image_name;
        // The online services made their database under the user data root.
        EXPECT_TRUE(fs::exists(database)) << image_name;
        kill(pid, SIGTERM);
        const ProgramRun run = Wait(pid);
        EXPECT_EQ(run.exit_code, 0) << image_name;
        EXPECT_THAT(run.log, HasSubstr("[core] [debug] quorvandelle starting"));
        EXPECT_THAT(run.log, HasSubstr("[core] [debug]   Game directory: " + root.string()));
        EXPECT_THAT(run.log, HasSubstr("Loaded game:\\default.xex: title 51560801"));
        EXPECT_THAT(run.log, HasSubstr("[core] [info] Window closing, shutting down..."))
            << image_name;
        EXPECT_THAT(run.log, Not(HasSubstr("[error]")));
    }
}

} // namespace
} // namespace vell::launcher::test

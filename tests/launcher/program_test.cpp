// The program itself on generated data: start-up failures and a complete run.
// It runs without a display (SDL's dummy video driver), where message boxes
// cannot be shown and are logged instead.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "platform/online/online_store.h"
#include "tests/support/creation_watch.h"
#include "tests/support/game_fixture.h"
#include "tests/support/test_folder.h"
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

    // Starts the program without a display (the dummy video and audio drivers,
    // unless the extra environment names a driver), on the test's user data
    // folder unless the arguments name one or the extra environment sets HOME
    // or XDG_DATA_HOME (which choose the default one).
    pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extra_env = {})
    {
        const fs::path log = folder_ / "run.log";
        fs::remove(log);
        const bool own_root = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
            return arg.starts_with("--user_data_root=");
        });
        args.insert(args.begin(), QUORVANDELLE_PROGRAM);
        args.insert(args.begin(), run_as_.begin(), run_as_.end());
        args.push_back("--log_file=" + log.string());
        const bool picks_default =
            std::any_of(extra_env.begin(), extra_env.end(), [](const std::string& entry) {
                return entry.starts_with("HOME=") || entry.starts_with("XDG_DATA_HOME=");
            });
        if (!own_root && !picks_default)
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
        for (const std::string& entry : extra_env)
            std::erase_if(env, [&entry](const std::string& kept) {
                return kept.substr(0, kept.find('=') + 1) == entry.substr(0, entry.find('=') + 1);
            });
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        for (const char* driver : {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"})
            if (std::none_of(extra_env.begin(), extra_env.end(), [driver](const std::string& e) {
                    return e.starts_with(std::string_view(driver, std::strchr(driver, '=') + 1));
                }))
                env.push_back(driver);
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

    // The program's end and its log; a program still running after the bound
    // is killed and counts as exit code -1, as does one that cannot be waited
    // for.
    ProgramRun Wait(pid_t pid)
    {
        ProgramRun run;
        if (pid != 0) {
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            pid_t waited = 0;
            while ((waited = waitpid(pid, &status, WNOHANG)) == 0) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    ADD_FAILURE() << "the program still runs after 30 s";
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (waited < 0) {
                ADD_FAILURE() << "waiting for the program failed: " << std::strerror(errno);
                run.exit_code = -1;
            } else {
                run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        std::ifstream in(folder_ / "run.log");
        run.log.assign(std::istreambuf_iterator<char>(in), {});
        return run;
    }

    ProgramRun Start(std::vector<std::string> args, const std::vector<std::string>& extra_env = {})
    {
        return Wait(Spawn(std::move(args), extra_env));
    }

    std::string Log() const
    {
        std::ifstream in(folder_ / "run.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Waits until the running program's log holds the text; false when it
    // did not within the bound.
    bool WaitForLogLine(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Log().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The command in front of the program that runs it as another user; empty
    // runs it as this one.
    std::vector<std::string> run_as_;
    vell::test::TestFolder dir_{"vell-program"};
    fs::path folder_ = dir_.path();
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
         "--game_data_root is not a folder: " + file_root.string()},
        {{"--game_data_root=" + empty.string()},
         "Entrypoint XEX not found: " + (empty / "default.xex").string()},
        {{"--game_data_root=" + truncated.string()},
         "Failed to load XEX (game:\\default.xex): C000007B. game:\\default.xex was not loaded: "
         "header size 0x420 lies past the end of the 0x40-byte file"},
        {{"--game_data_root=" + damaged.string()},
         "Failed to load XEX (game:\\default.xex): C000007B. game:\\default.xex was not loaded: "
         "not an XEX2 image"},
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

// Overwrites bytes of a file at an offset.
void Damage(const fs::path& file, std::streamoff offset, const std::string& bytes)
{
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(offset);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A damaged file the title cannot start without ends the program with exit
// code 1 and its reason in the log and in the message box (logged here, where
// there is no display to show it on), never with a silent 0.
struct DamagedFile {
    std::string name;
    std::function<void(const fs::path&)> damage;
    std::string reason;
};

const DamagedFile kDamagedFiles[] = {
    {"shader", [](const fs::path& root) { Damage(root / mkgamedata::kImageFileName, 0xf17f, "~"); },
     "[game] [error] Game error 8: line "}, // the shader text's line that fails to assemble
    {"sound_settings", [](const fs::path& root) { fs::resize_file(root / "sound/main.qas", 7); },
     "the sound settings file game:\\sound\\main.qas"},
    {"sound_bank", [](const fs::path& root) { Damage(root / "sound/cues.qsb", 0, "XXXX"); },
     "the sound bank game:\\sound\\cues.qsb"},
    {"wave_bank", [](const fs::path& root) { fs::resize_file(root / "sound/waves.qwb", 10); },
     "the wave bank game:\\sound\\waves.qwb"},
    {"startup_image",
     [](const fs::path& root) { fs::resize_file(root / "startup/image_a.png", 20); },
     "image_a.png"},
    {"scene_library",
     [](const fs::path& root) {
         const auto size = fs::file_size(root / "scenes.lib");
         std::ofstream(root / "scenes.lib", std::ios::binary) << std::string(size, '\0');
     },
     "scene library ends the program: header word at offset 64 is zero"},
};

class DamagedFileTest : public ProgramTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(DamagedFileTest, EndsTheProgramWithItsReasonAndExitCodeOne)
{
    const DamagedFile& c = kDamagedFiles[GetParam()];
    const fs::path root = WriteSampleData(c.name, mkgamedata::kImageFileName);
    c.damage(root);
    const ProgramRun run = Start({"--game_data_root=" + root.string()});
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_THAT(run.log, HasSubstr(c.reason)) << c.name;
    EXPECT_THAT(run.log, HasSubstr("[core] [error] The game stopped: ")) << c.name;
    EXPECT_THAT(run.log, HasSubstr("Message box not shown")) << c.name;
}

INSTANTIATE_TEST_SUITE_P(RequiredFiles, DamagedFileTest,
                         ::testing::Range<size_t>(0, std::size(kDamagedFiles)),
                         [](const auto& info) { return kDamagedFiles[info.param].name; });

// Two programs on one user data folder: the second says so and stops, and
// the first goes on with its database untouched; also when the folder's
// .lock was deleted (or replaced) under the first.
TEST_F(ProgramTest, ASecondProgramOnTheSameUserDataStopsAndSaysWhy)
{
    const fs::path root = WriteSampleData("sample", mkgamedata::kImageFileName);
    const fs::path user = folder_ / "user";
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"as it is", [] {}},
        {"its .lock deleted", [&] { fs::remove(user / ".lock"); }},
        {"its .lock replaced",
         [&] {
             std::ofstream(user / "other") << "x";
             fs::rename(user / "other", user / ".lock");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path cache = folder_ / ("cache " + std::string(c.name));
        const pid_t first =
            Spawn({"--game_data_root=" + root.string(), "--cache_root=" + cache.string()});
        ASSERT_NE(first, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(cache / "settings.txt") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.change();
        const ProgramRun second = Start({"--game_data_root=" + root.string()});
        EXPECT_EQ(second.exit_code, 1);
        EXPECT_THAT(second.log, HasSubstr("[core] [error] Another copy of quorvandelle is running "
                                          "with the user data folder " +
                                          user.string()));
        EXPECT_THAT(second.log, HasSubstr("Message box not shown"));
        EXPECT_THAT(second.log, Not(HasSubstr("online.db")));

        kill(first, SIGTERM);
        int status = 0;
        waitpid(first, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// Messages of start-up that must say what went wrong and where.
TEST_F(ProgramTest, StartUpProblemsSayWhatAndWhere)
{
    const fs::path sample = WriteSampleData("sample", mkgamedata::kImageFileName);
    const fs::path locked = WriteSampleData("locked", mkgamedata::kImageFileName);
    fs::permissions(locked, fs::perms::none);
    const bool can_lock_out = !fs::exists(locked / mkgamedata::kImageFileName) ||
                              access(locked.c_str(), R_OK) != 0; // root reads it anyway
    struct Case {
        std::vector<std::string> args;
        std::string text;
        int exit_code;
        std::vector<std::string> env = {};
    };
    std::vector<Case> cases = {
        {{"--game_data_root=" + (folder_ / "missing").string()},
         "--game_data_root does not exist: " + (folder_ / "missing").string(),
         1},
        {{"--game_data_root=" + sample.string(), "--fullscreen=TRUE", "--gpu_plugin=vulkan"},
         "--fullscreen=TRUE reads as false: a boolean is true only for 1, yes or true",
         1},
    };
    if (can_lock_out)
        cases.push_back(
            {{"--game_data_root=" + locked.string()},
             "--game_data_root cannot be read: " + locked.string() + ": Permission denied",
             1});
    // A user data folder the program cannot use names its cause.
    const fs::path a_file = folder_ / "a_file";
    std::ofstream(a_file) << "x";
    const std::string refused = ". Nothing could be saved there; start with another folder "
                                "(--user_data_root).";
    const std::string data = "--game_data_root=" + sample.string();
    cases.push_back({{data, "--user_data_root=" + a_file.string()},
                     "The user data folder " + a_file.string() +
                         " cannot be used: it is not a folder" + refused,
                     1});
    cases.push_back({{data, "--user_data_root=" + (a_file / "user").string()},
                     "The user data folder " + (a_file / "user").string() +
                         " cannot be used: it cannot be made: " + a_file.string() +
                         " is not a folder" + refused,
                     1});
    cases.push_back({{data, "--user_data_root=/dev/null/user"},
                     "The user data folder /dev/null/user cannot be used: it cannot be made: "
                     "/dev/null is not a folder" +
                         refused,
                     1});
    // A display that does not open, where SDL would run on without a window;
    // the file log is not open yet, so the words are on stderr.
    std::string no_server;
    for (int number = 20000 + getpid() % 10000; no_server.empty(); ++number)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            no_server = ":" + std::to_string(number);
    cases.push_back({{data, "--user_data_root=" + (folder_ / "user").string()},
                     "[ui] [error] No display could be opened (DISPLAY is " + no_server +
                         ", WAYLAND_DISPLAY is not set), so the game has no window to show. The "
                         "program ends. Start it where a display is open.",
                     1,
                     {"DISPLAY=" + no_server, "SDL_VIDEODRIVER="}});
    for (const Case& c : cases) {
        const ProgramRun run = Start(c.args, c.env);
        std::ifstream err(folder_ / "stderr.txt");
        const std::string said = run.log + std::string(std::istreambuf_iterator<char>(err), {});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.text;
        EXPECT_THAT(said, HasSubstr(c.text));
        EXPECT_THAT(said, Not(HasSubstr("Make its .lock"))) << c.text;
    }
    // The default folder under a HOME that is a file.
    const ProgramRun run = Start({data}, {"HOME=" + a_file.string(), "XDG_DATA_HOME="});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.log, HasSubstr("The user data folder " +
                                   (a_file / ".local/share/quorvandelle").string() +
                                   " cannot be used: it cannot be made: " + a_file.string() +
                                   " is not a folder" + refused));
    fs::permissions(locked, fs::perms::owner_all);
}

// A user data folder whose lock cannot be taken at all: the program does not
// run unlocked, it says why and where, and ends with exit code 1.
TEST_F(ProgramTest, AUserDataLockThatCannotBeTakenStopsTheStart)
{
    const fs::path root = WriteSampleData("sample", mkgamedata::kImageFileName);
    const fs::path user = folder_ / "user";
    fs::create_directories(user);
    fs::create_symlink(user / "nowhere" / "lock", user / ".lock"); // cannot be opened
    const ProgramRun run = Start({"--game_data_root=" + root.string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.log, HasSubstr("[core] [error] The user data folder " + user.string() +
                                   " cannot be locked against a second copy of quorvandelle"));
    EXPECT_THAT(run.log, HasSubstr((user / ".lock").string()));
    EXPECT_THAT(run.log, Not(HasSubstr("online.db")));
}

// A .lock that is a symbolic link leading out of the user data folder is
// refused as the folder's other links are: nothing is made where it points,
// the log names it, and the program does not start unlocked.
TEST_F(ProgramTest, AUserDataLockLinkedOutOfTheFolderIsRefused)
{
    const fs::path root = WriteSampleData("sample", mkgamedata::kImageFileName);
    const fs::path user = folder_ / "user";
    const fs::path outside = folder_ / "outside";
    fs::create_directories(user);
    fs::create_directories(outside);
    fs::create_symlink(outside / "lock", user / ".lock");
    const pid_t pid = Spawn({"--game_data_root=" + root.string()});
    ASSERT_NE(pid, 0);
    // The program ends, or (taking the link) makes its target and runs on.
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && !fs::exists(outside / "lock") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_EQ(ended, pid) << "the program ends";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_FALSE(fs::exists(outside / "lock")) << "nothing is made where the link points";
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("[core] [error] The lock file " + (user / ".lock").string() +
                               " leads outside the user data folder " + user.string() +
                               " (a symbolic link): nothing there is touched"));
    EXPECT_THAT(log, HasSubstr("Message box not shown"));
    EXPECT_THAT(log, Not(HasSubstr("online.db")));
}

// Two starts and closes on one user data folder write nothing but what is
// in it and the log: no temporary folder, nothing in the home folder (both
// empty folders of the test's own, watched for anything made in them however
// briefly). The close merges the database's log, so the second start finds
// nothing pending.
TEST_F(ProgramTest, StartsAndClosesWriteNothingOutsideTheUserDataFolder)
{
    const fs::path root = WriteSampleData("sample", mkgamedata::kImageFileName);
    const fs::path user = folder_ / "user";
    const fs::path home = folder_ / "home";
    const fs::path tmp = folder_ / "tmp";
    fs::create_directories(home);
    fs::create_directories(tmp);
    vell::test::CreationWatch watch({folder_, home, tmp, root});
    const std::vector<std::string> env = {"HOME=" + home.string(), "TMPDIR=" + tmp.string(),
                                          "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_CONFIG_HOME="};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const pid_t pid =
            Spawn({"--game_data_root=" + root.string(), "--user_data_root=" + user.string()}, env);
        ASSERT_NE(pid, 0);
        EXPECT_TRUE(WaitForLogLine("[online] [info] Online services database: ")) << Log();
        kill(pid, SIGTERM);
        const ProgramRun ended = Wait(pid);
        EXPECT_EQ(ended.exit_code, 0);
        EXPECT_THAT(ended.log, Not(HasSubstr("[warning]")));
        EXPECT_THAT(ended.log, Not(HasSubstr("[error]")));
        std::error_code error;
        EXPECT_EQ(fs::file_size(user / "online.db-wal", error), 0u)
            << "the close leaves nothing pending";
    }
    std::vector<fs::path> outside;
    for (const fs::path& made : watch.Created())
        if (made != user && made != folder_ / "run.log" && made != folder_ / "stderr.txt")
            outside.push_back(made);
    EXPECT_EQ(outside, std::vector<fs::path>{});
    EXPECT_TRUE(fs::is_empty(home));
    EXPECT_TRUE(fs::is_empty(tmp));
}

// Game data this user may not read is reported with the system's reason: an
// entry image that cannot be read ends the start saying so (and no loader's
// status code first); a picture under Media/ that cannot be opened is logged
// so while the game runs on. Root reads them anyway, so a test run as root
// runs the program as an unprivileged user.
TEST_F(ProgramTest, GameDataThisUserMayNotReadSaysPermissionDenied)
{
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "runs as root and has no setpriv to run the program as another user";
        run_as_ = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // The other user writes its log and its user data here.
        fs::permissions(folder_, fs::perms::all);
    }
    const fs::path image_closed = WriteSampleData("image_closed", mkgamedata::kImageFileName);
    const fs::path image = image_closed / mkgamedata::kImageFileName;
    fs::permissions(image, fs::perms::none);
    const ProgramRun run = Start({"--game_data_root=" + image_closed.string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.log, HasSubstr("[core] [error] The game's entry image " + image.string() +
                                   " cannot be read: Permission denied."));
    EXPECT_THAT(run.log, Not(HasSubstr("C0000034")));

    const fs::path picture_closed = WriteSampleData("picture_closed", mkgamedata::kImageFileName);
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::recursive_directory_iterator(picture_closed / "Media"))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            pictures.push_back(entry.path());
    ASSERT_FALSE(pictures.empty());
    std::sort(pictures.begin(), pictures.end());
    fs::permissions(pictures.front(), fs::perms::none);
    const pid_t pid = Spawn({"--game_data_root=" + picture_closed.string()});
    ASSERT_NE(pid, 0);
    const std::string said =
        "[files] [warning] Cannot open " + pictures.front().string() + ": Permission denied";
    EXPECT_TRUE(WaitForLogLine(said)) << Log();
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid).exit_code, 0);
}

// The signals that ask a program to end (a closed terminal's hang-up among
// them) end it as closing the window does: exit code 0, and every line logged
// before is in the log file. Lines below warning level reach the file while
// the program runs (the wait below reads one), so a killed program loses at
// most about a second of them. A signal of a crash leaves its name in the log
// and on stderr, and still ends the program as it would have.
struct EndingSignal {
    int signal;
    const char* name; // in the line a crash's signal leaves; empty for the others
};

const EndingSignal kEndingSignals[] = {
    {SIGHUP, ""},
    {SIGTERM, ""},
    {SIGINT, ""},
    {SIGSEGV, "SIGSEGV (an invalid memory access)"},
    {SIGABRT, "SIGABRT (the program aborted)"},
    {SIGBUS, "SIGBUS (a bus error)"},
};

class EndingSignalTest : public ProgramTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(EndingSignalTest, EndsTheGameWithTheLogKept)
{
    const EndingSignal& c = kEndingSignals[GetParam()];
    const fs::path root = WriteSampleData("sample", mkgamedata::kImageFileName);
    const fs::path wal = folder_ / "user" / "online.db-wal";
    const pid_t pid = Spawn({"--game_data_root=" + root.string()});
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(WaitForLogLine("[online] [info] Online services database: "));
    // The profiles the services keep are written as they start: the
    // database's log holds them until it is merged.
    std::error_code error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::file_size(wal, error) == 0 || error) {
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(fs::file_size(wal, error), 0u) << "nothing waits to be merged";
    kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("[kernel] [info] Loaded game:\\default.xex"));
    if (*c.name == '\0') {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_THAT(log, HasSubstr("[core] [info] Window closing, shutting down..."));
        EXPECT_THAT(log, HasSubstr("[core] [info] Title terminated; hard-exiting process."));
        EXPECT_EQ(fs::file_size(wal, error), 0u) << "the end leaves nothing pending";
        return;
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reports a fault's signal and ends the program itself.
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == c.signal) ||
                (WIFEXITED(status) && WEXITSTATUS(status) != 0))
        << status;
#else
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
#endif
    const std::string line =
        std::string("[core] [critical] The program ends on signal ") + c.name + "\n";
    EXPECT_THAT(log, HasSubstr(line));
    std::ifstream err(folder_ / "stderr.txt");
    EXPECT_THAT(std::string(std::istreambuf_iterator<char>(err), {}), HasSubstr(line));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         ::testing::Range<size_t>(0, std::size(kEndingSignals)),
                         [](const auto& info) {
                             return std::string(sigabbrev_np(kEndingSignals[info.param].signal));
                         });

// Saves made by a newer version stay as they are: the player is told (in a
// box, logged here where none can show), the game runs on, and the database
// is neither moved nor written.
TEST_F(ProgramTest, SavesOfANewerVersionAreLeftUntouchedAndThePlayerTold)
{
    const fs::path root = WriteSampleData("sample", mkgamedata::kImageFileName);
    const fs::path user = folder_ / "user";
    fs::create_directories(user);
    const fs::path database = user / "online.db";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        const std::string sql = "CREATE TABLE saves(a); INSERT INTO saves VALUES(1);"
                                "PRAGMA application_id=" +
                                std::to_string(online::kApplicationId) + "; PRAGMA user_version=" +
                                std::to_string(online::kSchemaVersion + 1) + ";";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    std::ifstream before_in(database, std::ios::binary);
    const std::string before(std::istreambuf_iterator<char>(before_in), {});
    const pid_t pid = Spawn({"--game_data_root=" + root.string()});
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(WaitForLogLine("were made by a newer version of this game and are kept untouched"));
    kill(pid, SIGTERM);
    const ProgramRun run = Wait(pid);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_THAT(run.log, HasSubstr("Message box not shown"));
    EXPECT_THAT(run.log, HasSubstr("The saves in " + database.string() +
                                   " were made by a newer version of this game and are kept "
                                   "untouched."));
    std::ifstream after_in(database, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after_in), {}), before);
    for (const auto& entry : fs::directory_iterator(user))
        EXPECT_EQ(entry.path().string().find(".unusable-"), std::string::npos) << entry.path();
}

} // namespace
} // namespace vell::launcher::test

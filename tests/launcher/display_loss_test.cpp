// The program on a display of its own (an Xvfb the test starts) loses that
// display while the game runs: its window destroyed by another client, its
// connection killed, the server stopped. Each time it must end within a
// bound with exit code 1 and the cause in its log, never hang or crash, and
// a second start on the same user data folder must get past the folder's
// lock. Two rounds a case; scripts/display-loss-rounds.sh runs twenty.
// Other clients' messages to its window, on the other hand, end nothing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "platform/online/online_store.h"
#include "tests/support/game_fixture.h"
#include "tests/support/test_folder.h"
#include "tools/mkgamedata/write.h"

extern char** environ;

namespace vell::launcher::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ::testing::HasSubstr;
using ::testing::Not;

// Waits until the condition holds or the bound passes; true when it held.
bool WaitFor(std::chrono::milliseconds bound, const std::function<bool()>& condition)
{
    const auto deadline = Clock::now() + bound;
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child process found on PATH (or named by its path), its output in files.
class Child {
  public:
    Child() = default;
    // A descriptor without FD_CLOEXEC reaches the child as it is.
    Child(std::vector<std::string> args, const std::vector<std::string>& env, const fs::path& out)
    {
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_copy = env;
        std::vector<char*> envp;
        for (std::string& entry : env_copy)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, 0)), code_(other.code_) {}
    Child& operator=(Child&& other) noexcept
    {
        End();
        pid_ = std::exchange(other.pid_, 0);
        code_ = other.code_;
        return *this;
    }
    ~Child() { End(); }

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ != 0; }
    // The exit code once the process ended by itself within the bound; -2 when
    // a signal ended it, nothing when it still runs.
    std::optional<int> WaitExit(std::chrono::milliseconds bound)
    {
        WaitFor(bound, [this] { return Reap(false); });
        return code_;
    }
    void Signal(int signal) const
    {
        if (pid_ != 0 && !code_)
            kill(pid_, signal);
    }
    // Ends the process however it is and reaps it.
    void End()
    {
        if (pid_ != 0 && !code_) {
            kill(pid_, SIGKILL);
            Reap(true);
        }
    }

  private:
    bool Reap(bool block)
    {
        if (code_)
            return true;
        int status = 0;
        if (pid_ == 0 || waitpid(pid_, &status, block ? 0 : WNOHANG) != pid_)
            return false;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        return true;
    }

    pid_t pid_ = 0;
    std::optional<int> code_;
};

// The environment without any display, SDL or program settings of the
// caller's, plus the given entries.
std::vector<std::string> CleanEnvironment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
            !entry.starts_with("XAUTHORITY=") && !entry.starts_with("SDL_") &&
            !entry.starts_with("VELL_"))
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    env.push_back("SDL_AUDIODRIVER=dummy");
    // Mesa's software renderer: a few threads are enough for the title.
    env.push_back("LP_NUM_THREADS=2");
    return env;
}

// An X server of the test's own on a display number it picks itself (it
// writes the number once it takes connections).
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const fs::path& folder)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        // The writing end reaches the server; the reading end stays here. The
        // server does not reset when its last client leaves: a client
        // connecting while it resets is refused (SDL opens the display, closes
        // it and opens it again).
        fcntl(fds[1], F_SETFD, 0);
        server_ = Child({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x360x24",
                         "-nolisten", "tcp", "-noreset"},
                        CleanEnvironment({}), folder / "xvfb.txt");
        close(fds[1]);
        std::string number;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (server_.started() && Clock::now() < deadline) {
            pollfd ready{fds[0], POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0)
                continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }

    // ":N", empty when the server did not start.
    const std::string& name() const { return name_; }
    Child& server() { return server_; }

  private:
    Child server_;
    std::string name_;
};

// How many pixels of an X window dump (xwd's format, 24 or 32 bits a pixel)
// are not black; nothing when the dump cannot be read.
std::optional<size_t> LitPixels(const std::string& dump)
{
    auto word = [&dump](size_t index) -> uint32_t {
        const size_t at = index * 4;
        return uint32_t(uint8_t(dump[at])) << 24 | uint32_t(uint8_t(dump[at + 1])) << 16 |
               uint32_t(uint8_t(dump[at + 2])) << 8 | uint32_t(uint8_t(dump[at + 3]));
    };
    if (dump.size() < 100)
        return std::nullopt;
    const uint32_t header_size = word(0), height = word(5), bits_per_pixel = word(11),
                   bytes_per_line = word(12), colours = word(19);
    const uint64_t start = uint64_t(header_size) + uint64_t(colours) * 12;
    if (bits_per_pixel != 32 || start + uint64_t(height) * bytes_per_line > dump.size())
        return std::nullopt;
    size_t lit = 0;
    for (uint64_t at = start; at + 4 <= start + uint64_t(height) * bytes_per_line; at += 4)
        if ((uint8_t(dump[at]) | uint8_t(dump[at + 1]) | uint8_t(dump[at + 2]) |
             uint8_t(dump[at + 3])) != 0)
            ++lit;
    return lit;
}

enum class Loss { WindowDestroyed, ClientKilled, ServerStopped };

// The sample data written once for a suite, and the program started on a
// display of the test's own.
class OwnDisplayTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        delete data_folder_;
        data_folder_ = new vell::test::TestFolder("vell-display-loss-data");
        std::string error;
        ASSERT_TRUE(
            mkgamedata::WriteGameData(vell::test::SampleData(), data_folder_->path(), error))
            << error;
    }
    static void TearDownTestSuite()
    {
        delete data_folder_;
        data_folder_ = nullptr;
    }

    Child StartProgram(const std::vector<std::string>& env, bool with_gl,
                       const std::vector<std::string>& more_args = {})
    {
        std::vector<std::string> args{
            QUORVANDELLE_PROGRAM, "--game_data_root=" + data_folder_->path().string(),
            "--user_data_root=" + user_.string(), "--log_file=" + log_.string()};
        std::vector<std::string> program_env = env;
        if (with_gl) {
            args.push_back("--gpu_plugin=gl");
            // The X display, and no other SDL would fall back to.
            program_env.push_back("SDL_VIDEODRIVER=x11");
        }
        args.insert(args.end(), more_args.begin(), more_args.end());
        fs::remove(log_);
        return Child(args, CleanEnvironment(program_env), folder_ / "program.txt");
    }

    // Runs an X client to its end; its output (and its exit code, when asked).
    std::string RunClient(const std::string& display, std::vector<std::string> args,
                          std::optional<int>* exit_code = nullptr)
    {
        const fs::path out = folder_ / "client.txt";
        Child client(std::move(args), CleanEnvironment({"DISPLAY=" + display}), out);
        EXPECT_TRUE(client.started()) << "an X client of the test did not start";
        const std::optional<int> code = client.WaitExit(std::chrono::seconds(10));
        EXPECT_TRUE(code) << "an X client of the test hangs";
        if (exit_code)
            *exit_code = code;
        return ReadFile(out);
    }

    // A display of the test's own once a client has reached it; its name,
    // empty when none did.
    std::string OpenDisplay(VirtualDisplay& display)
    {
        if (display.name().empty())
            return {};
        std::string said;
        const bool open = WaitFor(std::chrono::seconds(10), [&] {
            std::optional<int> code;
            said = RunClient(display.name(), {"xdotool", "getdisplaygeometry"}, &code);
            return code == 0;
        });
        if (!open)
            ADD_FAILURE() << "no client reaches the display " << display.name() << ": " << said;
        return open ? display.name() : std::string();
    }

    // The game's window on the display, once it shows a picture the game drew
    // (more than the black the window starts with); 0 when none did in time.
    unsigned long DrawnWindow(const std::string& display, Child& program)
    {
        unsigned long window = 0;
        WaitFor(std::chrono::seconds(30), [&] {
            if (program.WaitExit(std::chrono::milliseconds(0)))
                return true;
            if (window == 0) {
                const std::string found =
                    RunClient(display, {"xdotool", "search", "--name", "^quorvandelle$"});
                last_seen_ = "search: " + found;
                window = std::strtoul(found.c_str(), nullptr, 10);
                if (window == 0)
                    return false;
            }
            const std::string dump =
                RunClient(display, {"xwd", "-silent", "-id", std::to_string(window)});
            const std::optional<size_t> lit = LitPixels(dump);
            last_seen_ =
                "window " + std::to_string(window) + ": " +
                (lit ? std::to_string(*lit) + " lit pixels"
                     : "dump of " + std::to_string(dump.size()) + " bytes: " + dump.substr(0, 200));
            return lit && *lit > 1000;
        });
        return program.WaitExit(std::chrono::milliseconds(0)) ? 0 : window;
    }

    // The game started with the gl plugin on the display, once its window
    // shows what it drew: the window; 0, with the failure added, when the
    // display or the game did not come up.
    unsigned long StartDrawnGame(VirtualDisplay& display, Child& program,
                                 const std::vector<std::string>& more_args = {})
    {
        if (OpenDisplay(display).empty()) {
            ADD_FAILURE() << "Xvfb did not start: " << ReadFile(folder_ / "xvfb.txt");
            return 0;
        }
        program = StartProgram({"DISPLAY=" + display.name()}, true, more_args);
        if (!program.started()) {
            ADD_FAILURE() << "the program did not start";
            return 0;
        }
        const unsigned long window = DrawnWindow(display.name(), program);
        if (window == 0)
            ADD_FAILURE() << "the game drew nothing (" << last_seen_ << "; exit code "
                          << program.WaitExit(std::chrono::milliseconds(0)).value_or(-1)
                          << ", -1: still running): " << ReadFile(log_)
                          << ReadFile(folder_ / "program.txt");
        return window;
    }

    vell::test::TestFolder dir_{"vell-display-loss"};
    fs::path folder_ = dir_.path();
    fs::path user_ = folder_ / "user";
    fs::path log_ = folder_ / "run.log";
    std::string last_seen_; // what the wait for a drawn window saw last
    static vell::test::TestFolder* data_folder_;
};

vell::test::TestFolder* OwnDisplayTest::data_folder_ = nullptr;

class DisplayLossTest : public OwnDisplayTest, public ::testing::WithParamInterface<Loss> {
  protected:
    // Starts the game on a display of its own, ends the display the case's way
    // and checks the end and a second start on the same folder.
    void LoseTheDisplayOnce();
};

TEST_P(DisplayLossTest, EndsWithExitOneItsCauseLoggedAndTheFolderFree)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        LoseTheDisplayOnce();
        if (HasFatalFailure())
            return;
    }
}

void DisplayLossTest::LoseTheDisplayOnce()
{
    VirtualDisplay display(folder_);
    Child program;
    const unsigned long window = StartDrawnGame(display, program);
    ASSERT_NE(window, 0u);

    switch (GetParam()) {
    case Loss::WindowDestroyed:
        RunClient(display.name(), {"xdotool", "windowclose", std::to_string(window)});
        break;
    case Loss::ClientKilled:
        RunClient(display.name(), {"xkill", "-id", std::to_string(window)});
        break;
    case Loss::ServerStopped:
        display.server().Signal(SIGTERM);
        break;
    }
    const std::optional<int> code = program.WaitExit(std::chrono::seconds(10));
    ASSERT_TRUE(code) << "the program still runs 10 s after losing its display";
    EXPECT_EQ(*code, 1) << "-2: a signal ended it";
    const std::string log = ReadFile(log_);
    EXPECT_THAT(log, HasSubstr("[ui] [critical] The "));
    EXPECT_THAT(log, HasSubstr("The program ends."));
    EXPECT_THAT(ReadFile(folder_ / "program.txt"), HasSubstr("The program ends."))
        << "the cause is on stderr too";

    // A second start on the same folder takes the lock and runs the title
    // (headless) until a termination signal ends it as a quit does.
    Child second = StartProgram({"SDL_VIDEODRIVER=dummy"}, false);
    ASSERT_TRUE(second.started());
    EXPECT_TRUE(WaitFor(std::chrono::seconds(30), [&] {
        return ReadFile(log_).find("Loaded game:") != std::string::npos ||
               second.WaitExit(std::chrono::milliseconds(0));
    }));
    second.Signal(SIGTERM);
    EXPECT_EQ(second.WaitExit(std::chrono::seconds(10)), 0);
    EXPECT_THAT(ReadFile(log_), Not(HasSubstr("Another copy")));
}

INSTANTIATE_TEST_SUITE_P(Ways, DisplayLossTest,
                         ::testing::Values(Loss::WindowDestroyed, Loss::ClientKilled,
                                           Loss::ServerStopped),
                         [](const ::testing::TestParamInfo<Loss>& info) {
                             switch (info.param) {
                             case Loss::WindowDestroyed:
                                 return std::string("TheWindowDestroyedByAnotherClient");
                             case Loss::ClientKilled:
                                 return std::string("TheClientKilled");
                             case Loss::ServerStopped:
                                 return std::string("TheServerStopped");
                             }
                             return std::string("Unknown");
                         });

// A hang-up (the terminal closed, a logout) ends the game as a quit does:
// exit code 0, the log's lines all there. At the title by default; with
// VELL_HANG_UP_IN_A_LEVEL=1 the test first plays into level 1 with the
// keyboard (Enter on the title and through the menus, until the ship's guns
// sound), which takes a player's ten seconds or more.
TEST_F(OwnDisplayTest, AHangUpEndsTheGameAsAQuitDoes)
{
    const char* in_a_level = std::getenv("VELL_HANG_UP_IN_A_LEVEL");
    const bool play = in_a_level && std::string(in_a_level) == "1";
    VirtualDisplay display(folder_);
    Child program;
    const unsigned long window = StartDrawnGame(display, program, {"--log_level=debug"});
    ASSERT_NE(window, 0u);
    if (play) {
        RunClient(display.name(), {"xdotool", "windowfocus", std::to_string(window)});
        const bool in_level = WaitFor(std::chrono::seconds(60), [&] {
            if (ReadFile(log_).find("[sound] [debug] Cue 52 plays") != std::string::npos)
                return true;
            RunClient(display.name(), {"xdotool", "key", "--delay", "100", "Return"});
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            return false;
        });
        ASSERT_TRUE(in_level) << "no shot of the ship was heard";
    }
    // The title has opened the online services (their line is below warning
    // level: it reaches the file within a second of being logged).
    EXPECT_TRUE(WaitFor(std::chrono::seconds(30), [&] {
        return ReadFile(log_).find("[online] [info] Online services database: ") !=
               std::string::npos;
    }));
    program.Signal(SIGHUP);
    const std::optional<int> code = program.WaitExit(std::chrono::seconds(10));
    ASSERT_TRUE(code) << "the program still runs 10 s after the hang-up";
    EXPECT_EQ(*code, 0);
    const std::string log = ReadFile(log_);
    EXPECT_THAT(log, HasSubstr("[kernel] [info] Loaded game:\\default.xex"));
    EXPECT_THAT(log, HasSubstr("[gpu] [info] gl: "));
    EXPECT_THAT(log, HasSubstr("[online] [info] Online services database: "));
    EXPECT_THAT(log, HasSubstr("[core] [info] Window closing, shutting down..."));
}

// Whether the window answers a window manager's ping (_NET_WM_PING) within the
// bound: the program's UI thread handles the window's events.
bool AnswersAPing(const std::string& display, unsigned long window, long stamp,
                  std::chrono::milliseconds bound)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    const Window root = DefaultRootWindow(x);
    // The answer is sent to the root window for whoever listens there.
    XSelectInput(x, root, SubstructureNotifyMask);
    const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(x, "_NET_WM_PING", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = long(window);
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
    bool answered = false;
    const auto deadline = Clock::now() + bound;
    while (!answered && Clock::now() < deadline) {
        if (XPending(x) == 0) {
            pollfd readable{ConnectionNumber(x), POLLIN, 0};
            poll(&readable, 1, 20);
            continue;
        }
        XEvent seen{};
        XNextEvent(x, &seen);
        answered = seen.type == ClientMessage && seen.xclient.message_type == protocols &&
                   Atom(seen.xclient.data.l[0]) == ping && seen.xclient.data.l[1] == stamp;
    }
    XCloseDisplay(x);
    return answered;
}

// A notice while the game runs (saves of a newer version) shows in a box of
// its own: the game's window answers while it is up, and a termination signal
// ends the game as a quit does, the box with it.
TEST_F(OwnDisplayTest, TheWindowAnswersWhileANoticeShowsAndATerminationEndsTheGameAsAQuitDoes)
{
    fs::create_directories(user_);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((user_ / "online.db").c_str(), &db), SQLITE_OK);
        const std::string sql = "CREATE TABLE saves(a); PRAGMA application_id=" +
                                std::to_string(online::kApplicationId) + "; PRAGMA user_version=" +
                                std::to_string(online::kSchemaVersion + 1) + ";";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    VirtualDisplay display(folder_);
    Child program;
    const unsigned long window = StartDrawnGame(display, program);
    ASSERT_NE(window, 0u);
    // The box's window, titled by its kind.
    auto notice_shows = [&] {
        std::optional<int> code;
        RunClient(display.name(), {"xwininfo", "-name", "Warning"}, &code);
        return code == 0;
    };
    ASSERT_TRUE(WaitFor(std::chrono::seconds(10), notice_shows)) << "no notice: " << ReadFile(log_);

    for (long stamp = 1; stamp <= 3; ++stamp)
        EXPECT_TRUE(AnswersAPing(display.name(), window, stamp, std::chrono::seconds(5)))
            << "ping " << stamp << " while the notice shows";
    ASSERT_TRUE(notice_shows()) << "the notice is still up";

    program.Signal(SIGTERM);
    const std::optional<int> code = program.WaitExit(std::chrono::seconds(10));
    ASSERT_TRUE(code) << "the program still runs 10 s after SIGTERM";
    EXPECT_EQ(*code, 0);
    const std::string log = ReadFile(log_);
    EXPECT_THAT(log, HasSubstr("it was made by a newer version"));
    EXPECT_THAT(log, HasSubstr("[core] [info] Window closing, shutting down..."));
    EXPECT_THAT(log, HasSubstr("[core] [info] Title terminated; hard-exiting process."));
    EXPECT_THAT(log, Not(HasSubstr("Message box not shown")));
    EXPECT_TRUE(WaitFor(std::chrono::seconds(10), [&] { return !notice_shows(); }))
        << "the notice outlived the program";
}

// A second connection to the program's display, for messages to its window.
class OtherClient {
  public:
    explicit OtherClient(const std::string& display) : x_(XOpenDisplay(display.c_str()))
    {
        // The messages name windows nobody has on purpose; Xlib's own handler
        // would end the test at the first error of this connection's.
        previous_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~OtherClient()
    {
        if (x_)
            XCloseDisplay(x_);
        XSetErrorHandler(previous_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    Display* x() const { return x_; }
    Atom AtomOf(const char* name) const { return XInternAtom(x_, name, False); }

    // A client message to the window, its data as given.
    void Message(Window window, const char* type, std::array<long, 5> data, int format = 32) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = AtomOf(type);
        event.xclient.format = format;
        for (size_t i = 0; i < data.size(); ++i)
            event.xclient.data.l[i] = data[i];
        Send(window, event);
    }
    void Send(Window window, XEvent& event) const
    {
        XSendEvent(x_, window, False, NoEventMask, &event);
    }
    // A property of the window replaced by the bytes, as items of the format.
    void Property(Window window, const char* name, Atom type, int format,
                  const std::vector<unsigned char>& bytes) const
    {
        XChangeProperty(x_, window, AtomOf(name), type, format, PropModeReplace, bytes.data(),
                        int(bytes.size() * 8 / unsigned(format)));
    }
    // Whether the window has the property.
    bool HasProperty(Window window, const char* name) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(x_, window, AtomOf(name), 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &left, &data);
        if (data)
            XFree(data);
        return type != None;
    }

    // Paints the window black as a client may; false when the window is not
    // there. The game draws over it at its next frame.
    bool Blacken(Window window) const
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(x_, window, &attributes))
            return false;
        GC gc = XCreateGC(x_, window, 0, nullptr);
        XSetForeground(x_, gc, BlackPixel(x_, DefaultScreen(x_)));
        XFillRectangle(x_, window, gc, 0, 0, unsigned(attributes.width),
                       unsigned(attributes.height));
        XFreeGC(x_, gc);
        XSync(x_, False);
        return true;
    }
    // How many pixels of the window's part on the screen are not black.
    size_t LitPixels(Window window) const
    {
        XWindowAttributes attributes{};
        Window child = 0;
        int x = 0, y = 0;
        const Window root = DefaultRootWindow(x_);
        if (!XGetWindowAttributes(x_, window, &attributes) ||
            !XTranslateCoordinates(x_, window, root, 0, 0, &x, &y, &child))
            return 0;
        const int screen_width = DisplayWidth(x_, DefaultScreen(x_));
        const int screen_height = DisplayHeight(x_, DefaultScreen(x_));
        const int x0 = std::max(x, 0), y0 = std::max(y, 0);
        const int x1 = std::min(x + attributes.width, screen_width);
        const int y1 = std::min(y + attributes.height, screen_height);
        if (x1 <= x0 || y1 <= y0)
            return 0;
        XImage* image =
            XGetImage(x_, root, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
        if (!image)
            return 0;
        size_t lit = 0;
        for (int row = 0; row < y1 - y0; ++row)
            for (int column = 0; column < x1 - x0; ++column)
                if ((XGetPixel(image, column, row) & 0xffffff) != 0)
                    ++lit;
        XDestroyImage(image);
        return lit;
    }

  private:
    Display* x_;
    XErrorHandler previous_ = nullptr;
};

// Another client's message to the program's window, of a kind any client can
// send any window.
struct Message {
    const char* what;
    std::function<void(const OtherClient&, Window)> send;
    // What holds once the game has handled it, when more than that it goes on.
    std::function<bool(const OtherClient&, Window)> then = {};
};

// A window id and atoms no one has on the display.
constexpr long kNobodysWindow = 0x3ffff0;
constexpr long kNoAtom = 0x7ffffff0;

const Message kMessages[] = {
    {"a drag's XdndEnter naming three types that are no atoms, from a window nobody has",
     [](const OtherClient& c, Window w) {
         c.Message(w, "XdndEnter", {kNobodysWindow, 5L << 24, kNoAtom, kNoAtom + 1, kNoAtom + 2});
     }},
    {"an XdndEnter whose list of types is on a window nobody has",
     [](const OtherClient& c, Window w) {
         c.Message(w, "XdndEnter", {kNobodysWindow, 5L << 24 | 1, 0, 0, 0});
     }},
    {"an XdndPosition and an XdndDrop from a window nobody has, naming no atom",
     [](const OtherClient& c, Window w) {
         c.Message(w, "XdndPosition", {kNobodysWindow, 0, 0, 0, kNoAtom});
         c.Message(w, "XdndDrop", {kNobodysWindow, 0, kNoAtom, 0, 0});
         c.Message(w, "XdndLeave", {kNobodysWindow, 0, 0, 0, 0});
     }},
    {"a whole drag of a file list from a window nobody has",
     [](const OtherClient& c, Window w) {
         c.Message(w, "XdndEnter",
                   {kNobodysWindow, 5L << 24, long(c.AtomOf("text/uri-list")), 0, 0});
         c.Message(w, "XdndPosition", {kNobodysWindow, 0, 0, 0, long(c.AtomOf("XdndActionCopy"))});
         c.Message(w, "XdndDrop", {kNobodysWindow, 0, 0, 0, 0});
     }},
    {"a selection's answer for no target, with an empty PRIMARY on the window",
     [](const OtherClient& c, Window w) {
         c.Property(w, "PRIMARY", XA_STRING, 8, {});
         XEvent event{};
         event.xselection.type = SelectionNotify;
         event.xselection.requestor = w;
         event.xselection.selection = c.AtomOf("XdndSelection");
         event.xselection.target = None;
         event.xselection.property = XA_PRIMARY;
         c.Send(w, event);
         event.xselection.target = kNoAtom;
         event.xselection.property = kNoAtom;
         c.Send(w, event);
     }},
    {"requests for CLIPBOARD and PRIMARY of targets and properties that are no atoms",
     [](const OtherClient& c, Window w) {
         for (const Atom selection : {c.AtomOf("CLIPBOARD"), Atom(XA_PRIMARY)}) {
             XEvent event{};
             event.xselectionrequest.type = SelectionRequest;
             event.xselectionrequest.owner = w;
             event.xselectionrequest.requestor = kNobodysWindow;
             event.xselectionrequest.selection = selection;
             event.xselectionrequest.target = kNoAtom;
             event.xselectionrequest.property = kNoAtom + 1;
             c.Send(w, event);
             event.xselectionrequest.target = c.AtomOf("TARGETS");
             event.xselectionrequest.property = None;
             c.Send(w, event);
         }
     }},
    {"a property change, sent as an event, of a window nobody has and an atom there is none of",
     [](const OtherClient& c, Window w) {
         XEvent event{};
         event.xproperty.type = PropertyNotify;
         event.xproperty.window = kNobodysWindow;
         event.xproperty.atom = kNoAtom;
         c.Send(w, event);
         event.xproperty.window = w;
         c.Send(w, event);
     }},
    {"the window's state, extents, drop and protocol properties in the wrong format or size",
     [](const OtherClient& c, Window w) {
         c.Property(w, "_NET_WM_STATE", XA_ATOM, 8, std::vector<unsigned char>(64, 7));
         c.Property(w, "_NET_WM_STATE", XA_ATOM, 16, {1, 2});
         c.Property(w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 8, {1, 2, 3, 4});
         c.Property(w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 32, {1, 0, 0, 0});
         c.Property(w, "XdndAware", XA_ATOM, 16, {5, 0});
         c.Property(w, "WM_PROTOCOLS", XA_STRING, 8, {'x', 'y'});
     },
     // The state in 16-bit items is taken away; the extents' last writing is
     // in 32-bit items, which stays.
     [](const OtherClient& c, Window w) {
         return !c.HasProperty(w, "_NET_WM_STATE") && c.HasProperty(w, "_NET_FRAME_EXTENTS");
     }},
    {"the window's state as a window manager writes it (32-bit items), which stays",
     [](const OtherClient& c, Window w) {
         const long above = long(c.AtomOf("_NET_WM_STATE_ABOVE"));
         std::vector<unsigned char> bytes(sizeof(above));
         std::memcpy(bytes.data(), &above, sizeof(above));
         XChangeProperty(c.x(), w, c.AtomOf("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                         bytes.data(), 1);
     },
     [](const OtherClient& c, Window w) { return c.HasProperty(w, "_NET_WM_STATE"); }},
    {"a window manager's word that the window (or a window nobody has) moved, claiming a size "
     "of 30000 by 30000, before and after the display tells the window's size",
     [](const OtherClient& c, Window w) {
         XEvent event{};
         event.xconfigure.type = ConfigureNotify;
         event.xconfigure.event = w;
         event.xconfigure.window = w;
         event.xconfigure.x = 10;
         event.xconfigure.y = 10;
         event.xconfigure.width = 30000;
         event.xconfigure.height = 30000;
         c.Send(w, event);
         XResizeWindow(c.x(), w, 600, 300);
         c.Send(w, event);
         event.xconfigure.window = kNobodysWindow;
         c.Send(w, event);
     }},
    {"window manager messages naming protocols that are no atoms and windows nobody has",
     [](const OtherClient& c, Window w) {
         c.Message(w, "WM_PROTOCOLS", {kNoAtom, 0, 0, 0, 0});
         c.Message(w, "WM_PROTOCOLS", {kNoAtom, 0, 0, 0, 0}, 8);
         c.Message(w, "WM_PROTOCOLS", {long(c.AtomOf("_NET_WM_PING")), 1, kNobodysWindow, 0, 0});
         c.Message(w, "WM_PROTOCOLS", {long(c.AtomOf("WM_TAKE_FOCUS")), 0, kNobodysWindow, 0, 0});
         c.Message(w, "_NET_WM_STATE", {1, kNoAtom, kNoAtom, 0, 0});
         XEvent event{};
         event.xclient.type = ClientMessage;
         event.xclient.window = w;
         event.xclient.message_type = kNoAtom;
         event.xclient.format = 32;
         c.Send(w, event);
     }},
};

// Messages any client may send the game's window (a drag offering types that
// are no atoms, selections, property changes of the wrong format, window
// manager messages naming nothing) end nothing: after each the game answers a
// ping and draws over what another client painted on its window. The window
// does not say it takes drops.
TEST_F(OwnDisplayTest, OtherClientsMessagesToTheWindowEndNothingAndNoDropIsTaken)
{
    VirtualDisplay display(folder_);
    Child program;
    const unsigned long window = StartDrawnGame(display, program);
    ASSERT_NE(window, 0u);
    OtherClient client(display.name());
    ASSERT_NE(client.x(), nullptr);
    EXPECT_FALSE(client.HasProperty(window, "XdndAware"));

    long stamp = 0;
    for (const Message& message : kMessages) {
        SCOPED_TRACE(message.what);
        message.send(client, window);
        XSync(client.x(), False);
        // The ping comes after the message: its answer says the game has
        // handled that.
        ASSERT_TRUE(AnswersAPing(display.name(), window, ++stamp, std::chrono::seconds(5)))
            << "exit code " << program.WaitExit(std::chrono::milliseconds(0)).value_or(-1)
            << " (-2: a signal ended it, -1: it still runs): " << ReadFile(log_);
        if (message.then) {
            EXPECT_TRUE(
                WaitFor(std::chrono::seconds(5), [&] { return message.then(client, window); }));
        }
        ASSERT_TRUE(client.Blacken(window));
        EXPECT_TRUE(WaitFor(std::chrono::seconds(5), [&] {
            return client.LitPixels(window) > 1000;
        })) << "no frame drawn after the message";
    }
    EXPECT_FALSE(program.WaitExit(std::chrono::milliseconds(0)));
    const std::string log = ReadFile(log_);
    EXPECT_THAT(log, Not(HasSubstr("[critical]")));
    EXPECT_THAT(log, HasSubstr("[ui] [warning] Another X client wrote the window's _NET_WM_STATE "
                               "in items of another size than 32 bits; it is taken away."));
}

} // namespace
} // namespace vell::launcher::test

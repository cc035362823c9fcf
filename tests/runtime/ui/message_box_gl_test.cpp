// Message boxes on a display: each in a process of its own, which goes when
// the box is answered, when the program takes it down or when the program
// ends; a notice does not hold up its caller.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "runtime/host/filesystem.h"
#include "runtime/log/logging.h"
#include "runtime/ui/message_box.h"

namespace vell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool WaitFor(std::chrono::milliseconds bound, const std::function<bool()>& condition)
{
    const auto deadline = Clock::now() + bound;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A file of /proc, empty when the process it tells of has gone (its reading
// then fails).
std::string ProcFile(const std::string& path)
{
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    close(fd);
    return got < 0 ? std::string() : text;
}

// A process's state letter and parent from its stat line; false when gone.
bool StateAndParent(pid_t pid, char& state, pid_t& parent)
{
    const std::string stat = ProcFile("/proc/" + std::to_string(pid) + "/stat");
    // pid (comm) state ppid ...; comm may hold spaces and parentheses.
    const size_t close = stat.rfind(')');
    return close != std::string::npos &&
           sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2;
}

// The children of a process, from each process's parent in /proc.
std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = pid_t(std::stol(name));
        char state = 0;
        pid_t ppid = 0;
        if (StateAndParent(pid, state, ppid) && ppid == parent)
            children.push_back(pid);
    }
    return children;
}

bool Alive(pid_t pid)
{
    char state = 0;
    pid_t parent = 0;
    return StateAndParent(pid, state, parent) && state != 'Z';
}

// Kills and reaps the process when the test leaves before it ended.
class EndsWithTheTest {
  public:
    explicit EndsWithTheTest(pid_t pid) : pid_(pid) {}
    ~EndsWithTheTest()
    {
        if (pid_ > 0 && kill(pid_, SIGKILL) == 0)
            waitpid(pid_, nullptr, 0);
    }
    EndsWithTheTest(const EndsWithTheTest&) = delete;
    EndsWithTheTest& operator=(const EndsWithTheTest&) = delete;
    void Ended() { pid_ = 0; }

  private:
    pid_t pid_;
};

// A client of the display that finds a box by its title and answers it.
class BoxFinder {
  public:
    // Other tests' windows come and go on the same display while the finder
    // walks the windows: a window gone between the listing and the reading of
    // its title is a refused request, which Xlib's own handler would answer
    // by ending this process (and leave a forked program behind).
    BoxFinder() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(&IgnoreRefusal); }
    ~BoxFinder()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    BoxFinder(const BoxFinder&) = delete;
    BoxFinder& operator=(const BoxFinder&) = delete;

    bool connected() const { return display_ != nullptr; }

    // A top-level window with the title, 0 when there is none.
    Window Find(const std::string& title)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return 0;
        Window found = 0;
        const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(display_, children[i], name, 0, 256, False, utf8, &type, &format,
                                   &items, &after, &value) == Success &&
                value) {
                if (std::string(reinterpret_cast<char*>(value), items) == title)
                    found = children[i];
                XFree(value);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    // Presses and lets go Return in the window, as a player answering it.
    void PressReturn(Window window)
    {
        XEvent event{};
        event.xkey.display = display_;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display_);
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(display_, XK_Return);
        for (const int type : {KeyPress, KeyRelease}) {
            event.type = type;
            XSendEvent(display_, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       &event);
        }
        XFlush(display_);
    }

    // Where a shown window lies, from the screen's top left corner, and the
    // screen's size; nothing while it is not shown.
    struct Placement {
        int x, y, width, height, screen_width, screen_height;
    };
    std::optional<Placement> Placed(Window window)
    {
        XWindowAttributes a{};
        Window child = 0;
        int x = 0, y = 0;
        if (!XGetWindowAttributes(display_, window, &a) || a.map_state != IsViewable ||
            !XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y,
                                   &child))
            return std::nullopt;
        return Placement{x,
                         y,
                         a.width,
                         a.height,
                         DisplayWidth(display_, DefaultScreen(display_)),
                         DisplayHeight(display_, DefaultScreen(display_))};
    }

  private:
    static int IgnoreRefusal(Display*, XErrorEvent*) { return 0; }

    Display* display_;
};

// A program of the test's own, which ends with the test however the test
// ends: once it has made itself ready (false ends it with code 3), it shows
// an error box and ends with the code when the call returns. Its pid once it
// is ready, -1 when it did not get there.
pid_t StartBoxProgram(const std::function<bool()>& make_ready, const char* text, int code)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t test = getpid();
    const pid_t program = fork();
    if (program == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != test)
            _exit(4);
        close(ready[0]);
        if (!make_ready())
            _exit(3);
        (void)!write(ready[1], "x", 1);
        ShowSimpleMessageBox(MessageBoxKind::Error, text);
        _exit(code);
    }
    close(ready[1]);
    char byte = 0;
    const bool started = program > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!started && program > 0) {
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
    }
    return started ? program : -1;
}

// The processes of a program's error box (every process under the program:
// the box's own and the one that draws it) once the box shows, and its
// window; none when it does not show.
std::vector<pid_t> WaitForTheBox(pid_t program, BoxFinder& finder, Window& window)
{
    std::vector<pid_t> box;
    const bool up = WaitFor(10s, [&] {
        if ((window = finder.Find("Error")) == 0)
            return false;
        box = ChildrenOf(program);
        for (size_t i = 0; i < box.size(); ++i) {
            const std::vector<pid_t> under = ChildrenOf(box[i]);
            box.insert(box.end(), under.begin(), under.end());
        }
        return !box.empty();
    });
    return up ? box : std::vector<pid_t>();
}

// A notice returns while its box shows, and the player's answer comes later.
TEST(MessageBox, ANoticeReturnsAtOnceAndItsAnswerComesWhenThePlayerGivesIt)
{
    BoxFinder finder;
    if (!std::getenv("DISPLAY") || !finder.connected())
        GTEST_SKIP() << "needs a display";
    std::atomic<int> answers{0};
    std::atomic<bool> shown{false};
    ShowMessageBoxAsync(MessageBoxKind::Information, "A notice of a test", [&](bool was_shown) {
        shown.store(was_shown);
        answers.fetch_add(1);
    });
    Window box = 0;
    ASSERT_TRUE(WaitFor(10s, [&] { return (box = finder.Find("Information")) != 0; }))
        << "the box did not show";
    EXPECT_EQ(answers.load(), 0) << "answered before the player did";
    finder.PressReturn(box);
    ASSERT_TRUE(WaitFor(10s, [&] { return answers.load() == 1; })) << "no answer came";
    EXPECT_TRUE(shown.load());
    EXPECT_TRUE(WaitFor(10s, [&] { return finder.Find("Information") == 0; }));
    EXPECT_TRUE(ChildrenOf(getpid()).empty()) << "the box's process was reaped";
}

// A notice that names a path of thousands of characters (a user data folder
// deep down, in names short or long, or one long name), or one of many lines,
// is laid out to fit the screen: its box lies on it whole, and Return
// answers it.
TEST(MessageBox, ANoticeOfAVeryLongPathLiesWholeOnTheScreen)
{
    BoxFinder finder;
    if (!std::getenv("DISPLAY") || !finder.connected())
        GTEST_SKIP() << "needs a display";
    auto folders = [](size_t name_length) {
        std::string path;
        while (path.size() < 3999)
            path += "/" + std::to_string(path.size()) + std::string(name_length, 'f');
        path.resize(3999);
        return "The user data folder path is too long for the saves database: nothing the game "
               "saves is kept. The folder is:\n" +
               path;
    };
    std::string lines;
    for (int i = 0; i < 100; ++i)
        lines += "Line " + std::to_string(i) + " of a notice of many.\n";
    for (const std::string& text :
         {folders(8), folders(200), "/" + std::string(3998, 'n'), lines}) {
        SCOPED_TRACE(text.substr(0, 80));
        std::atomic<int> answers{0};
        ShowMessageBoxAsync(MessageBoxKind::Warning, text, [&](bool) { answers.fetch_add(1); });
        Window box = 0;
        std::optional<BoxFinder::Placement> at;
        ASSERT_TRUE(WaitFor(10s, [&] {
            return (box = finder.Find("Warning")) != 0 && (at = finder.Placed(box)).has_value();
        })) << "the box did not show";
        EXPECT_GE(at->x, 0);
        EXPECT_GE(at->y, 0);
        EXPECT_LE(at->x + at->width, at->screen_width) << "the box is " << at->width << " wide";
        EXPECT_LE(at->y + at->height, at->screen_height) << "the box is " << at->height << " high";
        finder.PressReturn(box);
        ASSERT_TRUE(WaitFor(10s, [&] { return answers.load() == 1; })) << "no answer came";
        EXPECT_TRUE(WaitFor(10s, [&] { return finder.Find("Warning") == 0; }));
    }
}

// Where no box can be shown the answer says so at once, and the text is logged.
TEST(MessageBox, WithoutADisplayANoticeIsAnsweredAsNotShown)
{
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    std::atomic<int> answers{0};
    std::atomic<bool> shown{true};
    ShowMessageBoxAsync(MessageBoxKind::Warning, "A notice nobody sees", [&](bool was_shown) {
        shown.store(was_shown);
        answers.fetch_add(1);
    });
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    ASSERT_TRUE(WaitFor(10s, [&] { return answers.load() == 1; })) << "no answer came";
    EXPECT_FALSE(shown.load());
}

// Each of the box's processes ends soon after the program did. The test is
// their subreaper: orphaned, they are its children, reaped here (even one
// that ended between the wait's two looks).
void ExpectTheBoxEndedWithTheProgram(const std::vector<pid_t>& box)
{
    for (const pid_t process : box) {
        EXPECT_TRUE(WaitFor(10s,
                            [&] {
                                waitpid(process, nullptr, WNOHANG);
                                return !Alive(process);
                            }))
            << "the box's process " << process << " outlived the program";
        if (Alive(process))
            kill(process, SIGKILL);
        waitpid(process, nullptr, 0);
    }
}

// A program that holds its user data lock and shows an error box, ended by
// SIGTERM or SIGINT: the box goes, the call returns (the program ends as
// after the box), and the lock is free for the next program. So too where the
// box shows from the program's own process (its executable cannot be started
// again).
TEST(MessageBox, ATerminationSignalEndsTheBoxAndFreesTheLock)
{
    BoxFinder finder;
    if (!std::getenv("DISPLAY") || !finder.connected())
        GTEST_SKIP() << "needs a display";
    // A process orphaned by the program becomes this process's child to wait for.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    constexpr int kReturned = 7;
    const fs::path folder =
        fs::temp_directory_path() / ("vell_message_box_test_" + std::to_string(getpid()));
    struct Case {
        int ending;
        const char* executable; // the box's process's; empty: the program's own
    };
    const Case cases[] = {
        {SIGTERM, ""},
        {SIGINT, ""},
        {SIGTERM, "/nonexistent/quorvandelle"},
        {SIGINT, "/nonexistent/quorvandelle"},
    };
    for (const auto& [ending, executable] : cases) {
        SCOPED_TRACE(std::string(sigabbrev_np(ending)) + " " + executable);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const pid_t program = StartBoxProgram(
            [&] {
                SetMessageBoxExecutable(executable);
                // What the program says goes to a file of the test's.
                const int said = open((folder / "said.txt").c_str(),
                                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (said < 0 || dup2(said, STDERR_FILENO) < 0)
                    return false;
                InitLoggingEarly();
                // Whoever started the test may have left these ignored.
                signal(SIGTERM, SIG_DFL);
                signal(SIGINT, SIG_DFL);
                // Held until the program ends.
                static filesystem::FolderLock lock;
                std::string error;
                return lock.Acquire(folder, error) == filesystem::FolderLock::Result::Locked;
            },
            "The game stopped: a test", kReturned);
        ASSERT_GT(program, 0) << "the program took the lock";
        EndsWithTheTest program_ends(program);

        // The box is up once its window is and its process has started the
        // one that draws it.
        Window window = 0;
        const std::vector<pid_t> box = WaitForTheBox(program, finder, window);
        ASSERT_FALSE(box.empty()) << "the box did not show";

        ASSERT_EQ(kill(program, ending), 0);
        int status = 0;
        bool ended = false;
        EXPECT_TRUE(WaitFor(10s, [&] {
            return ended = waitpid(program, &status, WNOHANG) == program;
        })) << "the program still runs 10 s after the signal";
        if (!ended)
            continue;
        program_ends.Ended();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kReturned) << status;
        std::ifstream said_in(folder / "said.txt");
        const std::string said(std::istreambuf_iterator<char>(said_in), {});
        EXPECT_NE(said.find(std::string("The program is told to end (SIG") + sigabbrev_np(ending) +
                            ") while a message box shows: the box goes"),
                  std::string::npos)
            << said;

        ExpectTheBoxEndedWithTheProgram(box);
        filesystem::FolderLock next;
        std::string error;
        EXPECT_EQ(next.Acquire(folder, error), filesystem::FolderLock::Result::Locked) << error;
    }
    fs::remove_all(folder);
}

// A program killed outright while its error box shows (kill -9, the
// out-of-memory killer) takes the box with it, wherever the box is drawn.
TEST(MessageBox, AProgramKilledWhileItsBoxShowsTakesTheBoxWithIt)
{
    BoxFinder finder;
    if (!std::getenv("DISPLAY") || !finder.connected())
        GTEST_SKIP() << "needs a display";
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const char* executable : {"", "/nonexistent/quorvandelle"}) {
        SCOPED_TRACE(executable);
#if defined(__SANITIZE_THREAD__)
        // The thread sanitizer hands a signal to its handler only at the next
        // call it watches; the box's own process, waiting for the fork SDL
        // draws the box in, makes none, so the SIGIO of the program's end
        // waits there with it. (The fork of the program ends on a kill, which
        // nothing holds back.)
        if (*executable == '\0')
            continue;
#endif
        const pid_t program = StartBoxProgram(
            [&] {
                SetMessageBoxExecutable(executable);
                return true;
            },
            "The game stopped: a test of a kill", 0);
        ASSERT_GT(program, 0);
        EndsWithTheTest program_ends(program);
        Window window = 0;
        const std::vector<pid_t> box = WaitForTheBox(program, finder, window);
        ASSERT_FALSE(box.empty()) << "the box did not show";
        ASSERT_EQ(kill(program, SIGKILL), 0);
        ASSERT_EQ(waitpid(program, nullptr, 0), program);
        program_ends.Ended();
        ExpectTheBoxEndedWithTheProgram(box);
        EXPECT_TRUE(WaitFor(10s, [&] { return finder.Find("Error") == 0; }));
    }
}

// The descriptors this process has open, by number.
std::vector<int> OpenDescriptors()
{
    std::vector<int> open;
    std::error_code error;
    for (fs::directory_iterator it("/proc/self/fd", error);
         !error && it != fs::directory_iterator(); it.increment(error))
        open.push_back(std::stoi(it->path().filename().string()));
    std::sort(open.begin(), open.end());
    return open;
}

// A box a thread of the test waits for, as a thread of the program would.
class WaitedBox {
  public:
    WaitedBox(MessageBoxKind kind, std::string text)
        : thread_([this, kind, text = std::move(text)] {
              ShowSimpleMessageBox(kind, text);
              returned_.store(true);
          })
    {
    }
    // A box a failed check left showing goes as on a termination signal, so
    // that the test ends with its failure instead of waiting for it forever.
    ~WaitedBox()
    {
        if (!WaitFor(10s, [this] { return returned_.load(); }))
            kill(getpid(), SIGTERM);
        thread_.join();
    }
    WaitedBox(const WaitedBox&) = delete;
    WaitedBox& operator=(const WaitedBox&) = delete;

    bool Returned() const { return returned_.load(); }

  private:
    std::atomic<bool> returned_{false};
    std::thread thread_;
};

// The game's own way out on a termination signal (SDL's handler turns it
// into a quit): it counts the signals it hears.
std::atomic<int> g_quits{0};

void QuitOnSignal(int)
{
    g_quits.fetch_add(1);
}

// Puts the game's handler in for SIGTERM and SIGINT, and the test's back at
// the end.
class GameHandlers {
  public:
    GameHandlers()
    {
        struct sigaction action {};
        action.sa_handler = &QuitOnSignal;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &action, &previous_[i]);
    }
    ~GameHandlers()
    {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &previous_[i], nullptr);
    }
    GameHandlers(const GameHandlers&) = delete;
    GameHandlers& operator=(const GameHandlers&) = delete;

    static constexpr int kSignals[] = {SIGTERM, SIGINT};

  private:
    struct sigaction previous_[std::size(kSignals)]{};
};

// Two threads wait for boxes that overlap; however they end (closed in the
// order they came, in the other order, or taken down together by a signal),
// a termination signal afterwards reaches the game's own handler, as a quit.
TEST(MessageBox, AfterTwoOverlappingBoxesASignalStillReachesTheGamesQuit)
{
    BoxFinder finder;
    if (!std::getenv("DISPLAY") || !finder.connected())
        GTEST_SKIP() << "needs a display";
    enum class Ending { FirstClosedFirst, SecondClosedFirst, SignalTakesBothDown };
    for (const Ending ending :
         {Ending::FirstClosedFirst, Ending::SecondClosedFirst, Ending::SignalTakesBothDown}) {
        SCOPED_TRACE(int(ending));
        GameHandlers game;
        g_quits.store(0);
        {
            WaitedBox first(MessageBoxKind::Error, "The first of two boxes");
            Window first_window = 0;
            ASSERT_TRUE(WaitFor(10s, [&] { return (first_window = finder.Find("Error")) != 0; }))
                << "the first box did not show";
            WaitedBox second(MessageBoxKind::Warning, "The second of two boxes");
            Window second_window = 0;
            ASSERT_TRUE(WaitFor(10s, [&] { return (second_window = finder.Find("Warning")) != 0; }))
                << "the second box did not show";
            if (ending == Ending::SignalTakesBothDown) {
                ASSERT_EQ(kill(getpid(), SIGTERM), 0);
            } else {
                const bool first_first = ending == Ending::FirstClosedFirst;
                const WaitedBox& closed = first_first ? first : second;
                const WaitedBox& other = first_first ? second : first;
                // A key sent before a box's window takes keys is lost, as a
                // player's would be: it is pressed again until the box goes.
                const auto answer = [&finder](Window window, const WaitedBox& box) {
                    return WaitFor(10s, [&] {
                        if (!box.Returned())
                            finder.PressReturn(window);
                        return WaitFor(500ms, [&] { return box.Returned(); });
                    });
                };
                ASSERT_TRUE(answer(first_first ? first_window : second_window, closed))
                    << "the box closed first did not return";
                answer(first_first ? second_window : first_window, other);
            }
            EXPECT_TRUE(WaitFor(10s, [&] { return first.Returned() && second.Returned(); }))
                << "a box still shows (first returned: " << first.Returned()
                << ", second: " << second.Returned() << ")";
            if (!first.Returned() || !second.Returned()) {
                // Nothing else would end them: a signal for each still waiting.
                kill(getpid(), SIGTERM);
                WaitFor(10s, [&] { return first.Returned() && second.Returned(); });
                finder.PressReturn(finder.Find("Error"));
                finder.PressReturn(finder.Find("Warning"));
            }
        }
        EXPECT_EQ(g_quits.load(), 0) << "the game heard a signal meant for the boxes";
        for (const int signal : GameHandlers::kSignals) {
            SCOPED_TRACE(signal);
            const int heard = g_quits.load();
            ASSERT_EQ(kill(getpid(), signal), 0);
            EXPECT_TRUE(WaitFor(5s, [&] { return g_quits.load() == heard + 1; }))
                << "the signal after the boxes did not reach the game";
        }
        EXPECT_TRUE(
            WaitFor(10s, [&] { return finder.Find("Error") == 0 && finder.Find("Warning") == 0; }));
    }
}

// A notice whose answer no thread can collect: its box goes at once, its
// process is reaped, its channel closed, and the caller hears "not shown".
TEST(MessageBox, ANoticeWithoutAThreadForItsAnswerGoesAndIsAnsweredAsNotShown)
{
    const std::vector<int> before = OpenDescriptors();
    const std::vector<pid_t> children = ChildrenOf(getpid());
    std::atomic<int> answers{0};
    std::atomic<bool> shown{true};
    SetMessageBoxThreadHook([] { return false; });
    ShowMessageBoxAsync(MessageBoxKind::Warning, "A notice nobody collects", [&](bool was_shown) {
        shown.store(was_shown);
        answers.fetch_add(1);
    });
    SetMessageBoxThreadHook({});
    ASSERT_TRUE(WaitFor(5s, [&] { return answers.load() == 1; })) << "no answer came";
    EXPECT_FALSE(shown.load());
    EXPECT_EQ(OpenDescriptors(), before) << "a descriptor of the box stayed open";
    EXPECT_EQ(ChildrenOf(getpid()), children) << "the box's process was not reaped";
}

// What a program of the test's said (its standard error), read once it ended.
std::string SaidBy(const fs::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Where the box's own process cannot be had (no executable at the path, or
// one that is not this program, as the dynamic loader the program was started
// through), a box the program ends on shows all the same from a fork of the
// program, until the player answers it. A fork holds only the thread that
// made it, so it may not draw the box once the program's video runs or while
// another thread runs (whose locks would stay held in it): the box is then
// only logged, and the call returns at once.
TEST(MessageBox, WithoutTheProgramsExecutableTheBoxShowsFromAForkWhereOneMayDrawIt)
{
    BoxFinder finder;
    if (!std::getenv("DISPLAY") || !finder.connected())
        GTEST_SKIP() << "needs a display";
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    constexpr int kReturned = 5;
    enum class Running { BoxThreadAlone, AnotherThread, Video };
    struct Case {
        const char* what;
        const char* executable;
        Running running;
        const char* logged; // why it was not shown; null: it shows
    };
    const Case cases[] = {
        {"no executable there", "/nonexistent/quorvandelle", Running::BoxThreadAlone, nullptr},
        {"an executable that is not this program", "/bin/true", Running::BoxThreadAlone, nullptr},
        {"another thread runs", "/nonexistent/quorvandelle", Running::AnotherThread,
         " threads run"}, // two, and a sanitizer's own thread where one runs
        {"the program's video runs", "/bin/true", Running::Video, "while the program's video runs"},
    };
    const fs::path said =
        fs::temp_directory_path() / ("vell_message_box_said_" + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t program = StartBoxProgram(
            [&] {
                SetMessageBoxExecutable(c.executable);
                const int file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (file < 0 || dup2(file, STDERR_FILENO) < 0)
                    return false;
                InitLoggingEarly();
                if (c.running == Running::AnotherThread)
                    std::thread([] { pause(); }).detach();
                if (c.running == Running::Video && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
                    return false;
                return true;
            },
            "The game stopped: a test without its executable", kReturned);
        ASSERT_GT(program, 0) << "the program did not start";
        EndsWithTheTest program_ends(program);
        int status = 0;
        const auto ended = [&] { return waitpid(program, &status, WNOHANG) == program; };
        if (c.logged) {
            if (!WaitFor(10s, ended)) {
                ADD_FAILURE() << "the call did not return: " << SaidBy(said);
                continue;
            }
            program_ends.Ended();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kReturned) << status;
            const std::string log = SaidBy(said);
            EXPECT_NE(log.find("Message box not shown ("), std::string::npos) << log;
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_NE(log.find("The game stopped: a test without its executable"),
                      std::string::npos)
                << log;
            EXPECT_EQ(finder.Find("Error"), 0u);
            continue;
        }
        Window window = 0;
        const std::vector<pid_t> box = WaitForTheBox(program, finder, window);
        ASSERT_FALSE(box.empty()) << "the box did not show: " << SaidBy(said);
        EXPECT_FALSE(ended()) << "the call returned before the player answered";
        finder.PressReturn(window);
        ASSERT_TRUE(WaitFor(10s, ended)) << "the call did not return once the box was answered";
        program_ends.Ended();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kReturned) << status;
        EXPECT_TRUE(WaitFor(10s, [&] { return finder.Find("Error") == 0; }));
        ExpectTheBoxEndedWithTheProgram(box);
    }
    fs::remove(said);
}

// Refuses close_range in this process and all it starts, as a kernel older
// than the call does (ENOSYS) or one that takes none of its flags (EINVAL).
bool RefuseCloseRange(int error)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A program holding a file open without close-on-exec shows a box on a kernel
// that refuses close_range: the box's processes still hold none of the
// program's files.
TEST(MessageBox, WhereCloseRangeIsRefusedTheBoxStillHoldsNoneOfTheProgramsFiles)
{
    BoxFinder finder;
    if (!std::getenv("DISPLAY") || !finder.connected())
        GTEST_SKIP() << "needs a display";
    const fs::path held =
        fs::temp_directory_path() / ("vell_message_box_held_" + std::to_string(getpid()));
    for (const int error : {ENOSYS, EINVAL}) {
        SCOPED_TRACE(error);
        const pid_t program = StartBoxProgram(
            [&] {
                // Open on a number above the ones the box's channel takes.
                const int file = open(held.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
                return file >= 0 && fcntl(file, F_DUPFD, 10) >= 0 && RefuseCloseRange(error);
            },
            "The game stopped: a test of its files", 0);
        ASSERT_GT(program, 0) << "the program did not start";
        EndsWithTheTest program_ends(program);

        Window window = 0;
        const std::vector<pid_t> box = WaitForTheBox(program, finder, window);
        ASSERT_FALSE(box.empty()) << "the box did not show";
        for (const pid_t process : box) {
            const fs::path fds = "/proc/" + std::to_string(process) + "/fd";
            std::error_code listing;
            for (fs::directory_iterator it(fds, listing);
                 !listing && it != fs::directory_iterator(); it.increment(listing)) {
                std::error_code reading;
                EXPECT_NE(fs::read_symlink(it->path(), reading), held)
                    << "the box's process " << process << " holds the program's file";
            }
        }
        finder.PressReturn(window);
        int status = 0;
        ASSERT_TRUE(WaitFor(10s, [&] { return waitpid(program, &status, WNOHANG) == program; }))
            << "the program did not end once its box was answered";
        program_ends.Ended();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(WaitFor(10s, [&] { return finder.Find("Error") == 0; }));
    }
    fs::remove(held);
}

} // namespace
} // namespace vell

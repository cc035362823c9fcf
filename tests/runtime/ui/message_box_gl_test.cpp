// Message boxes on a display: each in a process of its own, which goes when
// the box is answered, when the program takes it down or when the program
// ends; a notice does not hold up its caller.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/host/filesystem.h"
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

  private:
    static int IgnoreRefusal(Display*, XErrorEvent*) { return 0; }

    Display* display_;
};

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

// A program that holds its user data lock and shows an error box, ended by
// SIGTERM or SIGINT: the box goes, the call returns (the program ends as
// after the box), and the lock is free for the next program.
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
    for (const int ending : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(ending);
        fs::remove_all(folder);
        fs::create_directories(folder);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t test = getpid();
        const pid_t program = fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            // Ends with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != test)
                _exit(4);
            // Whoever started the test may have left these ignored.
            signal(SIGTERM, SIG_DFL);
            signal(SIGINT, SIG_DFL);
            close(ready[0]);
            filesystem::FolderLock lock;
            std::string error;
            if (lock.Acquire(folder, error) != filesystem::FolderLock::Result::Locked)
                _exit(3);
            (void)!write(ready[1], "x", 1);
            ShowSimpleMessageBox(MessageBoxKind::Error, "The game stopped: a test");
            _exit(kReturned);
        }
        EndsWithTheTest program_ends(program);
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the program took the lock";
        close(ready[0]);

        // The box is up once its window is and its process has started the
        // one that draws it.
        std::vector<pid_t> box;
        const bool up = WaitFor(10s, [&] {
            box = ChildrenOf(program);
            if (box.size() != 1)
                return false;
            const std::vector<pid_t> drawing = ChildrenOf(box.front());
            box.insert(box.end(), drawing.begin(), drawing.end());
            return box.size() == 2 && finder.Find("Error") != 0;
        });
        ASSERT_TRUE(up) << "the box did not show (" << box.size() << " processes of it)";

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

        for (const pid_t process : box) {
            EXPECT_TRUE(WaitFor(10s,
                                [&] {
                                    waitpid(process, nullptr, WNOHANG);
                                    return !Alive(process);
                                }))
                << "the box's process " << process << " outlived the program";
            if (Alive(process)) {
                kill(process, SIGKILL);
                waitpid(process, nullptr, 0);
            }
        }
        filesystem::FolderLock next;
        std::string error;
        EXPECT_EQ(next.Acquire(folder, error), filesystem::FolderLock::Result::Locked) << error;
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace vell

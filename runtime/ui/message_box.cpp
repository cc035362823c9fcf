#include "runtime/ui/message_box.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/host/utf8.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell {
namespace {

// The name a box's process runs under (its argv[0]). This program's own
// executable started under it shows the box it is sent and ends, before
// anything else of the program runs: a fresh process, which shares no thread,
// lock or display connection with the program.
constexpr const char* kBoxProcessName = "vell message box";
// The box's process finds its end of the channel to the program here.
constexpr int kBoxChannel = 3;
// The program sends the kind and the text's length (32 bits each), then the
// text; the box's process answers kBoxClosed, or kBoxNotShown and the reason.
constexpr char kBoxClosed = 'c';
constexpr char kBoxNotShown = 'n';
// No box shows more; a longer text is cut (its callers log it whole).
constexpr size_t kBoxTextLimit = 64 * 1024;

struct BoxLook {
    uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
    const char* title = "Information";
    spdlog::level::level_enum level = spdlog::level::info;
};

BoxLook LookOfBox(MessageBoxKind kind)
{
    if (kind == MessageBoxKind::Warning)
        return {SDL_MESSAGEBOX_WARNING, "Warning", spdlog::level::warn};
    if (kind == MessageBoxKind::Error)
        return {SDL_MESSAGEBOX_ERROR, "Error", spdlog::level::err};
    return {};
}

bool ReadBoxBytes(int fd, void* data, size_t size)
{
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(fd, at, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= size_t(got);
    }
    return true;
}

// Sends the bytes whole; false when the other end is gone (no SIGPIPE).
bool SendBoxBytes(int fd, const void* data, size_t size)
{
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = send(fd, at, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        at += sent;
        size -= size_t(sent);
    }
    return true;
}

// --- The box's process ---

// SDL may draw the box in a process it forks from the box's process. That one
// ends with the box's process, however the box's process ends: else it would
// stay on screen, an orphan.
pid_t g_box_process = 0;

void SdlBoxEndsWithTheBoxProcess()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_box_process) // the box's process ended before the line above
        _exit(1);
}

// The program's end of the channel closes when the program no longer wants
// the box, or when it ends, however it ends: the box goes then. The channel
// raises SIGIO when that happens. (A thread waiting for it would make the
// fork SDL draws the box in unsafe: a lock that thread held at the fork, the
// sanitizers' allocator's among them, would stay held in the fork for ever.)
void EndWhenTheProgramLetsGo(int)
{
    const int saved = errno;
    char byte = 0;
    const ssize_t got = recv(kBoxChannel, &byte, 1, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        _exit(0);
    errno = saved;
}

// Whatever the program had open without close-on-exec stays its own (its
// user data lock among them). Where the kernel has no close_range (older than
// 5.9) or refuses it, each number a descriptor can have is closed in turn.
void CloseTheProgramsDescriptors()
{
    if (close_range(kBoxChannel + 1, ~0U, 0) == 0)
        return;
    rlimit limit{};
    constexpr rlim_t kHighestKernelLimit = 1 << 20;
    const rlim_t end = getrlimit(RLIMIT_NOFILE, &limit) == 0
                           ? std::min(std::max(limit.rlim_cur, limit.rlim_max), kHighestKernelLimit)
                           : kHighestKernelLimit;
    for (rlim_t fd = kBoxChannel + 1; fd < end; ++fd)
        close(int(fd));
}

[[noreturn]] void RunBoxProcess()
{
    CloseTheProgramsDescriptors();
    uint32_t request[2] = {};
    if (!ReadBoxBytes(kBoxChannel, request, sizeof request) || request[1] > kBoxTextLimit)
        _exit(2);
    std::string text(request[1], '\0');
    if (!ReadBoxBytes(kBoxChannel, text.data(), text.size()))
        _exit(2);
    g_box_process = getpid();
    pthread_atfork(nullptr, nullptr, &SdlBoxEndsWithTheBoxProcess);
    struct sigaction action {};
    action.sa_handler = &EndWhenTheProgramLetsGo;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGIO, &action, nullptr) != 0 || fcntl(kBoxChannel, F_SETOWN, getpid()) != 0 ||
        fcntl(kBoxChannel, F_SETFL, fcntl(kBoxChannel, F_GETFL) | O_ASYNC) != 0)
        _exit(2);
    EndWhenTheProgramLetsGo(0); // the program may have let go already
    // The box of the video driver the program runs on (SDL_VIDEODRIVER, else
    // SDL's choice), as the program's own SDL would draw it; without one,
    // SDL's other ways of showing a box. A signal ends the box's process as
    // it would any (SDL's handlers would turn it into a quit nobody reads).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    const BoxLook look = LookOfBox(MessageBoxKind(request[0]));
    std::string answer(1, kBoxClosed);
    if (SDL_ShowSimpleMessageBox(look.flags, look.title, text.c_str(), nullptr) != 0)
        answer = std::string(1, kBoxNotShown) + SDL_GetError();
    SendBoxBytes(kBoxChannel, answer.data(), answer.size());
    _exit(0);
}

// Runs before the program's own initialisation: a box's process is nothing
// but the box.
__attribute__((constructor(101))) void StartAsTheBoxProcess()
{
    if (program_invocation_name && std::strcmp(program_invocation_name, kBoxProcessName) == 0)
        RunBoxProcess();
}

// --- The program ---

struct BoxProcess {
    pid_t pid = 0;
    int channel = -1;
    // The process leads a group of its own, which goes with it (a fork of
    // this process, which SDL may draw the box in a fork of).
    bool group = false;
};

struct BoxOutcome {
    bool shown = false;
    // The box's process answered: it showed the box, or it could not (no
    // display). Without an answer it was not the box's process at all.
    bool answered = false;
    std::string why; // why it was not shown
};

// What a test puts in place of the system's parts (see the header).
struct BoxSeams {
    std::mutex mutex;
    std::string executable;
    std::function<bool()> thread_hook;
};

BoxSeams& Seams()
{
    static BoxSeams seams;
    return seams;
}

std::string BoxExecutable()
{
    BoxSeams& seams = Seams();
    std::lock_guard lock(seams.mutex);
    return seams.executable.empty() ? "/proc/self/exe" : seams.executable;
}

bool ThreadMayStart()
{
    BoxSeams& seams = Seams();
    std::function<bool()> hook;
    {
        std::lock_guard lock(seams.mutex);
        hook = seams.thread_hook;
    }
    return !hook || hook();
}

// The text as it is sent to a box: laid out in rows, cut at the limit.
std::string BoxText(std::string_view message)
{
    std::string shown = WrapForMessageBox(message);
    if (shown.size() > kBoxTextLimit)
        shown.resize(kBoxTextLimit);
    return shown;
}

// Takes the box down and reaps its process.
void EndBoxProcess(const BoxProcess& box)
{
    kill(box.group ? -box.pid : box.pid, SIGKILL);
    close(box.channel);
    while (waitpid(box.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Starts the box's process and sends it the box; nothing, and why, when it
// cannot start or be reached.
std::optional<BoxProcess> StartBoxProcess(MessageBoxKind kind, std::string_view message,
                                          std::string& why)
{
    const std::string shown = BoxText(message);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        why = fmt::format("no channel to its process: {}", std::strerror(errno));
        return std::nullopt;
    }
    // Moved onto its own number the box's end loses close-on-exec; already on
    // that number it would keep it.
    if (ends[1] == kBoxChannel) {
        const int moved = fcntl(ends[1], F_DUPFD_CLOEXEC, kBoxChannel + 1);
        close(ends[1]);
        ends[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], kBoxChannel);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char* arguments[] = {const_cast<char*>(kBoxProcessName), nullptr};
    const std::string executable = BoxExecutable();
    pid_t pid = 0;
    const int error = ends[1] < 0 ? errno
                                  : posix_spawn(&pid, executable.c_str(), &actions, &attributes,
                                                arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (ends[1] >= 0)
        close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        why = fmt::format("its process could not start: {}", std::strerror(error));
        return std::nullopt;
    }
    const BoxProcess box{pid, ends[0]};
    const uint32_t request[2] = {uint32_t(kind), uint32_t(shown.size())};
    if (!SendBoxBytes(box.channel, request, sizeof request) ||
        !SendBoxBytes(box.channel, shown.data(), shown.size())) {
        why = fmt::format("its process could not be reached: {}", std::strerror(errno));
        EndBoxProcess(box);
        return std::nullopt;
    }
    return box;
}

// Waits for the box's answer until its process ends, and reaps it.
BoxOutcome CollectBoxAnswer(const BoxProcess& box)
{
    std::string answer;
    for (;;) {
        char buffer[512];
        const ssize_t got = read(box.channel, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || answer.size() > kBoxTextLimit)
            break;
        answer.append(buffer, size_t(got));
    }
    close(box.channel);
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = waitpid(box.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (!answer.empty() && answer[0] == kBoxClosed)
        return {true, true, {}};
    if (!answer.empty() && answer[0] == kBoxNotShown)
        return {false, true, answer.substr(1)};
    if (reaped == box.pid && WIFSIGNALED(status))
        return {false, false, fmt::format("its process ended on signal {}", WTERMSIG(status))};
    if (reaped == box.pid && WIFEXITED(status))
        return {false, false,
                fmt::format("its process ended with code {} and no answer", WEXITSTATUS(status))};
    return {false, false, "its process ended without an answer"};
}

void LogBoxNotShown(MessageBoxKind kind, std::string_view why, std::string_view message)
{
    Log(logcat::Ui(), LookOfBox(kind).level, "Message box not shown ({}): {}", why, message);
}

// While the boxes callers wait for show, a termination signal takes them all
// down: the handler only notes the signal, and each caller, waiting for its
// box or the note, goes on from there. The note stays until the last of these
// boxes is gone, so that it reaches every one. Boxes of several threads may
// overlap in any order: the first puts the handlers in, the last puts back
// the ones that were there before (the game's own, which turn the signal into
// a quit). An ignored signal stays ignored.
struct BoxSignals {
    std::mutex mutex;
    int boxes = 0; // the boxes waited for that show now
    static constexpr int kSignals[] = {SIGTERM, SIGINT};
    struct sigaction previous[std::size(kSignals)]{};
    bool installed[std::size(kSignals)] = {};
};

BoxSignals& TheBoxSignals()
{
    static BoxSignals signals;
    return signals;
}

// Made once, kept for the process's life: a handler may write to it at any time.
int g_box_signal_pipe[2] = {-1, -1};
std::atomic<int> g_box_signal{0};

void NoteTerminationWhileTheBoxShows(int signal)
{
    const int saved = errno;
    g_box_signal.store(signal, std::memory_order_relaxed);
    const auto byte = static_cast<unsigned char>(signal);
    (void)!write(g_box_signal_pipe[1], &byte, 1);
    errno = saved;
}

class TerminationTakesTheBoxDown {
  public:
    TerminationTakesTheBoxDown()
    {
        BoxSignals& signals = TheBoxSignals();
        std::lock_guard lock(signals.mutex);
        if (signals.boxes++ > 0)
            return;
        if (g_box_signal_pipe[0] < 0 && pipe2(g_box_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        unsigned char stale[64];
        while (read(g_box_signal_pipe[0], stale, sizeof stale) > 0) {
        }
        g_box_signal.store(0, std::memory_order_relaxed);
        struct sigaction action {};
        action.sa_handler = &NoteTerminationWhileTheBoxShows;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(signals.kSignals); ++i) {
            signals.installed[i] = false;
            sigaction(signals.kSignals[i], nullptr, &signals.previous[i]);
            if (signals.previous[i].sa_handler != SIG_IGN)
                signals.installed[i] = sigaction(signals.kSignals[i], &action, nullptr) == 0;
        }
    }
    ~TerminationTakesTheBoxDown()
    {
        BoxSignals& signals = TheBoxSignals();
        std::lock_guard lock(signals.mutex);
        if (--signals.boxes > 0)
            return;
        for (size_t i = 0; i < std::size(signals.kSignals); ++i)
            if (signals.installed[i])
                sigaction(signals.kSignals[i], &signals.previous[i], nullptr);
    }
    TerminationTakesTheBoxDown(const TerminationTakesTheBoxDown&) = delete;
    TerminationTakesTheBoxDown& operator=(const TerminationTakesTheBoxDown&) = delete;

    // The descriptor that turns readable on a signal; -1 when there is none.
    // (Made before the first box, under the lock this box took.)
    int fd() const { return g_box_signal_pipe[0]; }
    // The signal that came, 0 when none.
    int Taken() const { return g_box_signal.load(std::memory_order_relaxed); }
};

// Waits until the box's process answers or ends; a termination signal that
// comes first takes the box down instead (false).
bool AnsweredBeforeTermination(const BoxProcess& box, const TerminationTakesTheBoxDown& signals)
{
    for (;;) {
        pollfd watched[2] = {{box.channel, POLLIN, 0}, {signals.fd(), POLLIN, 0}};
        const int ready = poll(watched, signals.fd() >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready > 0 && (watched[1].revents & POLLIN) != 0) {
            const int signal = signals.Taken();
            Log(logcat::Ui(), spdlog::level::info,
                "The program is told to end (SIG{}) while a message box shows: the box goes",
                sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
            EndBoxProcess(box);
            return false;
        }
        return true;
    }
}

// SDL's box drawn by a fork of this process, in a process group of its own
// that a termination signal takes down whole; nothing when there is no fork.
std::optional<BoxProcess> ForkBox(MessageBoxKind kind, const std::string& shown)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return std::nullopt;
    const pid_t program = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        setpgid(0, 0);
        // It ends with the program however the program ends, and so does a
        // fork SDL draws the box in, as with the box's own process.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != program)
            _exit(1);
        g_box_process = getpid();
        pthread_atfork(nullptr, nullptr, &SdlBoxEndsWithTheBoxProcess);
        // The program's handlers would note a signal for the program.
        struct sigaction ends_it {};
        ends_it.sa_handler = SIG_DFL;
        sigaction(SIGTERM, &ends_it, nullptr);
        sigaction(SIGINT, &ends_it, nullptr);
        close(ends[0]);
        const BoxLook look = LookOfBox(kind);
        std::string answer(1, kBoxClosed);
        if (SDL_ShowSimpleMessageBox(look.flags, look.title, shown.c_str(), nullptr) != 0)
            answer = std::string(1, kBoxNotShown) + SDL_GetError();
        SendBoxBytes(ends[1], answer.data(), answer.size());
        _exit(0);
    }
    // Here too, so that the group is there whichever of the two runs first.
    setpgid(pid, pid);
    close(ends[1]);
    return BoxProcess{pid, ends[0], true};
}

// Why a fork of this process may not draw a box, empty when it may. The fork
// holds only the thread that made it, with every lock the other threads held
// at that moment held for ever: SDL's and the display library's among them
// once the program's video runs (the window's thread uses them all the time).
// So a fork draws a box only before the program's video has started, in a
// process of one thread (counted in /proc: where it cannot be counted, other
// threads may run).
std::string WhyNoForkMayDrawTheBox()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        return "no fork of this process may draw it while the program's video runs";
    DIR* tasks = opendir("/proc/self/task");
    int threads = 0;
    if (tasks) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ++threads;
        closedir(tasks);
    }
    // ThreadSanitizer runs a thread of its own beside the program's, which
    // holds none of the program's locks.
#if defined(__SANITIZE_THREAD__)
    constexpr int kOwnThreads = 2;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    constexpr int kOwnThreads = 2;
#else
    constexpr int kOwnThreads = 1;
#endif
#else
    constexpr int kOwnThreads = 1;
#endif
    if (threads >= 1 && threads <= kOwnThreads)
        return {};
    return threads == 0
               ? "no fork of this process may draw it: its threads cannot be counted"
               : fmt::format("no fork of this process may draw it while {} threads run", threads);
}

// Without a process of its own (the program's executable is not there to
// start again, /proc not mounted, or it is not this program: the dynamic
// loader the program was started through) a box the program ends on shows
// from a fork of this process, where a fork may draw it, so that the failure
// still reaches the player. It stays until the player closes it or a
// termination signal comes. Where no fork may draw it, or none can be had,
// its text is only logged.
void ShowFromAFork(MessageBoxKind kind, std::string_view text, std::string_view why,
                   const TerminationTakesTheBoxDown& signals)
{
    const std::string no_fork = WhyNoForkMayDrawTheBox();
    if (!no_fork.empty()) {
        LogBoxNotShown(kind, fmt::format("{}; {}", why, no_fork), text);
        return;
    }
    Log(logcat::Ui(), spdlog::level::warn,
        "A message box's own process could not show it ({}): it shows from a fork of this "
        "process",
        why);
    const std::optional<BoxProcess> box = ForkBox(kind, BoxText(text));
    std::string not_shown;
    if (!box) {
        not_shown = fmt::format("no fork of this process: {}", std::strerror(errno));
    } else if (AnsweredBeforeTermination(*box, signals)) {
        const BoxOutcome outcome = CollectBoxAnswer(*box);
        if (!outcome.shown)
            not_shown = outcome.why;
    }
    if (!not_shown.empty())
        LogBoxNotShown(kind, fmt::format("{}; from a fork of this process: {}", why, not_shown),
                       text);
}

// A notice's box and what its answer is given to, owned by the thread that
// collects the answer once that thread runs.
struct Notice {
    MessageBoxKind kind;
    BoxProcess process;
    std::string message;
    MessageBoxAnswered answered;
};

void CollectNoticeAnswer(const Notice& notice)
{
    const BoxOutcome outcome = CollectBoxAnswer(notice.process);
    if (outcome.shown)
        Log(logcat::Ui(), spdlog::level::debug, "The player closed the message box");
    else
        LogBoxNotShown(notice.kind, outcome.why, notice.message);
    if (notice.answered)
        notice.answered(outcome.shown);
}

// The most rows one word takes in a box; a longer one (a path of thousands
// of characters) would make the box taller than the screen.
constexpr size_t kWordRows = 8;
// The most rows of a box: with its button it stays within a 720-pixel screen.
constexpr size_t kBoxRows = 36;
constexpr std::string_view kLeftOut = "...";

// The rows a word wider than a row is broken into: after its last '/' within
// a row where that leaves the row half full at least (a path breaks between
// its folders), else at the row's width, never inside a character of several
// bytes. A word of more than kWordRows rows keeps its first and last rows,
// with "..." between them in place of the rest.
std::vector<std::string_view> WordRows(std::string_view word, size_t columns)
{
    std::vector<std::string_view> rows;
    while (word.size() > columns) {
        const size_t slash = word.rfind('/', columns - 1);
        size_t cut = string::utf8_prefix(word, slash != std::string_view::npos &&
                                                       slash + 1 >= (columns + 1) / 2
                                                   ? slash + 1
                                                   : columns)
                         .size();
        if (cut == 0) // a row narrower than one character takes it whole
            for (cut = 1; cut < word.size() && (uint8_t(word[cut]) & 0xC0) == 0x80;)
                ++cut;
        rows.push_back(word.substr(0, cut));
        word.remove_prefix(cut);
    }
    if (!word.empty())
        rows.push_back(word);
    if (rows.size() > kWordRows) {
        const size_t kept = kWordRows / 2;
        rows.erase(rows.begin() + std::ptrdiff_t(kept), rows.end() - std::ptrdiff_t(kept));
        rows.insert(rows.begin() + std::ptrdiff_t(kept), kLeftOut);
    }
    return rows;
}

} // namespace

std::string WrapForMessageBox(std::string_view text, size_t columns)
{
    columns = std::max<size_t>(columns, 1);
    std::string wrapped;
    wrapped.reserve(text.size() + text.size() / columns);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        std::vector<std::string_view> rows;
        while (line.size() > columns) {
            const size_t cut = line.rfind(' ', columns);
            if (cut != std::string_view::npos && cut > 0) {
                std::string_view part = line.substr(0, cut);
                while (!part.empty() && part.back() == ' ')
                    part.remove_suffix(1);
                rows.push_back(part);
                line.remove_prefix(cut);
            } else {
                // A word wider than a row, at the line's start.
                const size_t word_end = std::min(line.find(' ', 1), line.size());
                for (const std::string_view part : WordRows(line.substr(0, word_end), columns))
                    rows.push_back(part);
                line.remove_prefix(word_end);
            }
            while (!line.empty() && line.front() == ' ')
                line.remove_prefix(1);
        }
        if (!line.empty() || rows.empty())
            rows.push_back(line);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i > 0)
                wrapped.push_back('\n');
            wrapped.append(rows[i]);
        }
        if (end == text.size())
            break;
        wrapped.push_back('\n');
        start = end + 1;
    }
    // A text of more rows than a box shows on a screen keeps its first ones
    // and says that more follow (the log has the whole text).
    size_t rows = 1, last = 0;
    for (size_t at = 0; at < wrapped.size(); ++at)
        if (wrapped[at] == '\n' && ++rows == kBoxRows)
            last = at + 1; // where the last row shown begins
    if (rows > kBoxRows)
        wrapped.replace(last, std::string::npos, kLeftOut);
    return wrapped;
}

void ShowSimpleMessageBox(MessageBoxKind kind, std::string_view text)
{
    TerminationTakesTheBoxDown signals;
    std::string why;
    const std::optional<BoxProcess> box = StartBoxProcess(kind, text, why);
    if (!box) {
        if (signals.Taken() == 0)
            ShowFromAFork(kind, text, why, signals);
        return;
    }
    if (!AnsweredBeforeTermination(*box, signals))
        return;
    const BoxOutcome outcome = CollectBoxAnswer(*box);
    if (!outcome.answered && signals.Taken() == 0)
        ShowFromAFork(kind, text, outcome.why, signals);
    else if (!outcome.shown)
        LogBoxNotShown(kind, outcome.why, text);
}

void ShowMessageBoxAsync(MessageBoxKind kind, std::string_view text, MessageBoxAnswered answered)
{
    std::string why;
    const std::optional<BoxProcess> box = StartBoxProcess(kind, text, why);
    if (!box) {
        LogBoxNotShown(kind, why, text);
        if (answered)
            answered(false);
        return;
    }
    auto notice =
        std::make_unique<Notice>(Notice{kind, *box, std::string(text), std::move(answered)});
    try {
        if (!ThreadMayStart())
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        Notice* handed = notice.get();
        std::thread([handed] {
            const std::unique_ptr<Notice> owned(handed);
            CollectNoticeAnswer(*owned);
        }).detach();
        (void)notice.release(); // the thread has it now
    } catch (const std::system_error& error) {
        // Nobody would hear the box's answer: it goes, and the caller hears
        // that it was not shown.
        EndBoxProcess(notice->process);
        LogBoxNotShown(kind, fmt::format("no thread to collect its answer: {}", error.what()),
                       notice->message);
        if (notice->answered)
            notice->answered(false);
    }
}

void SetMessageBoxExecutable(std::string path)
{
    BoxSeams& seams = Seams();
    std::lock_guard lock(seams.mutex);
    seams.executable = std::move(path);
}

void SetMessageBoxThreadHook(std::function<bool()> hook)
{
    BoxSeams& seams = Seams();
    std::lock_guard lock(seams.mutex);
    seams.thread_hook = std::move(hook);
}

} // namespace vell

#include "runtime/ui/message_box.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

[[noreturn]] void RunBoxProcess()
{
    // Whatever the program had open without close-on-exec stays its own.
    close_range(kBoxChannel + 1, ~0U, 0);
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
};

struct BoxOutcome {
    bool shown = false;
    std::string why; // why it was not shown
};

// Takes the box down and reaps its process.
void EndBoxProcess(const BoxProcess& box)
{
    kill(box.pid, SIGKILL);
    close(box.channel);
    while (waitpid(box.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Starts the box's process and sends it the box; nothing, and why, when it
// cannot start or be reached.
std::optional<BoxProcess> StartBoxProcess(MessageBoxKind kind, std::string_view message,
                                          std::string& why)
{
    std::string shown = WrapForMessageBox(message);
    if (shown.size() > kBoxTextLimit)
        shown.resize(kBoxTextLimit);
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
    pid_t pid = 0;
    const int error = ends[1] < 0 ? errno
                                  : posix_spawn(&pid, "/proc/self/exe", &actions, &attributes,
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
        return {true, {}};
    if (!answer.empty() && answer[0] == kBoxNotShown)
        return {false, answer.substr(1)};
    if (reaped == box.pid && WIFSIGNALED(status))
        return {false, fmt::format("its process ended on signal {}", WTERMSIG(status))};
    if (reaped == box.pid && WIFEXITED(status))
        return {false,
                fmt::format("its process ended with code {} and no answer", WEXITSTATUS(status))};
    return {false, "its process ended without an answer"};
}

void LogBoxNotShown(MessageBoxKind kind, std::string_view why, std::string_view message)
{
    Log(logcat::Ui(), LookOfBox(kind).level, "Message box not shown ({}): {}", why, message);
}

// While a box the caller waits for shows, a termination signal takes it down:
// the handler only notes the signal, and the caller, waiting for the box or
// the note, goes on from there. An ignored signal stays ignored.
int g_box_signal_pipe[2] = {-1, -1};

void NoteTerminationWhileTheBoxShows(int signal)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    (void)!write(g_box_signal_pipe[1], &byte, 1);
    errno = saved;
}

class TerminationTakesTheBoxDown {
  public:
    TerminationTakesTheBoxDown()
    {
        static const bool made = pipe2(g_box_signal_pipe, O_CLOEXEC | O_NONBLOCK) == 0;
        if (!made)
            return;
        unsigned char stale[64];
        while (read(g_box_signal_pipe[0], stale, sizeof stale) > 0) {
        }
        struct sigaction action {};
        action.sa_handler = &NoteTerminationWhileTheBoxShows;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], nullptr, &previous_[i]);
            if (previous_[i].sa_handler != SIG_IGN)
                installed_[i] = sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
    ~TerminationTakesTheBoxDown()
    {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            if (installed_[i])
                sigaction(kSignals[i], &previous_[i], nullptr);
    }
    TerminationTakesTheBoxDown(const TerminationTakesTheBoxDown&) = delete;
    TerminationTakesTheBoxDown& operator=(const TerminationTakesTheBoxDown&) = delete;

    // The descriptor that turns readable on a signal; -1 when there is none.
    int fd() const { return g_box_signal_pipe[0]; }
    // The signal that came, 0 when none.
    int Taken() const
    {
        unsigned char byte = 0;
        return fd() >= 0 && read(fd(), &byte, 1) == 1 ? int(byte) : 0;
    }

  private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT};
    struct sigaction previous_[std::size(kSignals)]{};
    bool installed_[std::size(kSignals)] = {};
};

} // namespace

std::string WrapForMessageBox(std::string_view text, size_t columns)
{
    std::string wrapped;
    wrapped.reserve(text.size() + text.size() / std::max<size_t>(columns, 1));
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        while (line.size() > columns) {
            size_t cut = line.rfind(' ', columns);
            if (cut == std::string_view::npos || cut == 0)
                cut = line.find(' ', columns);
            if (cut == std::string_view::npos)
                break;
            std::string_view row = line.substr(0, cut);
            while (!row.empty() && row.back() == ' ')
                row.remove_suffix(1);
            wrapped.append(row);
            wrapped.push_back('\n');
            line.remove_prefix(cut);
            while (!line.empty() && line.front() == ' ')
                line.remove_prefix(1);
        }
        wrapped.append(line);
        if (end == text.size())
            break;
        wrapped.push_back('\n');
        start = end + 1;
    }
    return wrapped;
}

void ShowSimpleMessageBox(MessageBoxKind kind, std::string_view text)
{
    TerminationTakesTheBoxDown signals;
    std::string why;
    const std::optional<BoxProcess> box = StartBoxProcess(kind, text, why);
    if (!box) {
        LogBoxNotShown(kind, why, text);
        return;
    }
    for (;;) {
        pollfd watched[2] = {{box->channel, POLLIN, 0}, {signals.fd(), POLLIN, 0}};
        const int ready = poll(watched, signals.fd() >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready > 0 && (watched[1].revents & POLLIN) != 0) {
            const int signal = signals.Taken();
            Log(logcat::Ui(), spdlog::level::info,
                "The program is told to end (SIG{}) while a message box shows: the box goes",
                sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
            EndBoxProcess(*box);
            return;
        }
        break;
    }
    const BoxOutcome outcome = CollectBoxAnswer(*box);
    if (!outcome.shown)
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
    try {
        std::thread([kind, process = *box, message = std::string(text),
                     answered = std::move(answered)] {
            const BoxOutcome outcome = CollectBoxAnswer(process);
            if (outcome.shown)
                Log(logcat::Ui(), spdlog::level::debug, "The player closed the message box");
            else
                LogBoxNotShown(kind, outcome.why, message);
            if (answered)
                answered(outcome.shown);
        }).detach();
    } catch (const std::system_error& error) {
        // The box shows on; nobody hears its answer.
        Log(logcat::Ui(), spdlog::level::warn,
            "No thread to collect the answer of a message box: {}", error.what());
    }
}

} // namespace vell

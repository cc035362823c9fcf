#include "runtime/ui/message_box.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <string>

#include <SDL.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell {
namespace {

// While a box is on screen its own event loop runs, and the request to end
// that the system's termination signal leaves in the UI's queue is not seen
// until the player closes the box. The signal ends the program then: the box
// reports a failure, so the exit code says so.
void EndWhileTheBoxShows(int)
{
    alarm(2);
    FlushLogging();
    _exit(1);
}

// The box may be drawn by a process of its own, forked from this one. That
// process ends with this one, however this one ends: else it would stay on
// screen, an orphan, after a termination signal or a kill.
std::atomic<pid_t> g_box_parent{0};

void BoxProcessEndsWithTheProgram()
{
    const pid_t parent = g_box_parent.load(std::memory_order_relaxed);
    if (parent == 0)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) // the program ended before the line above
        _exit(1);
}

class BoxShowing {
  public:
    BoxShowing()
    {
        static const bool registered =
            pthread_atfork(nullptr, nullptr, &BoxProcessEndsWithTheProgram) == 0;
        (void)registered;
        g_box_parent.store(getpid());
    }
    ~BoxShowing() { g_box_parent.store(0); }
    BoxShowing(const BoxShowing&) = delete;
    BoxShowing& operator=(const BoxShowing&) = delete;
};

class TerminationEndsTheProgram {
  public:
    TerminationEndsTheProgram()
    {
        struct sigaction action {};
        action.sa_handler = &EndWhileTheBoxShows;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &previous_term_);
        sigaction(SIGINT, &action, &previous_int_);
    }
    ~TerminationEndsTheProgram()
    {
        sigaction(SIGTERM, &previous_term_, nullptr);
        sigaction(SIGINT, &previous_int_, nullptr);
    }
    TerminationEndsTheProgram(const TerminationEndsTheProgram&) = delete;
    TerminationEndsTheProgram& operator=(const TerminationEndsTheProgram&) = delete;

  private:
    struct sigaction previous_term_ {};
    struct sigaction previous_int_ {};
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
    uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
    const char* title = "Information";
    spdlog::level::level_enum level = spdlog::level::info;
    if (kind == MessageBoxKind::Warning) {
        flags = SDL_MESSAGEBOX_WARNING;
        title = "Warning";
        level = spdlog::level::warn;
    } else if (kind == MessageBoxKind::Error) {
        flags = SDL_MESSAGEBOX_ERROR;
        title = "Error";
        level = spdlog::level::err;
    }
    const std::string message(text);
    {
        TerminationEndsTheProgram while_shown;
        BoxShowing box;
        const std::string shown = WrapForMessageBox(message);
        if (SDL_ShowSimpleMessageBox(flags, title, shown.c_str(), nullptr) == 0)
            return;
    }
    const LogCategoryId ui = logcat::Ui();
    Log(ui, level, "Message box not shown ({}): {}", SDL_GetError(), message);
}

} // namespace vell

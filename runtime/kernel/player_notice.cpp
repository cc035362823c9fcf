/*
 * Passes text to two independent handlers, one for notices and one for the status line. Each
 * channel guards its handler with a mutex, and text that arrives while no handler is set is
 * dropped.
 */
#include "runtime/kernel/player_notice.h"

#include <mutex>

namespace vell::kernel {
namespace {

// A handler set from any thread, called without the lock held.
class Channel {
  public:
    void set(std::function<void(const std::string&)> handler)
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void call(const std::string& text)
    {
        // Calling a copy lets the handler call set on its own channel without a deadlock, and
        // keeps the callable alive if another thread replaces it during the call.
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard lock(mutex_);
            handler = handler_;
        }
        if (handler)
            handler(text);
    }

  private:
    std::mutex mutex_;
    std::function<void(const std::string&)> handler_;
};

Channel g_notices;
Channel g_status;

} // namespace

void SetPlayerNoticeHandler(PlayerNoticeHandler handler)
{
    g_notices.set(std::move(handler));
}

void TellPlayer(const std::string& text)
{
    g_notices.call(text);
}

void SetPlayerStatusHandler(PlayerStatusHandler handler)
{
    g_status.set(std::move(handler));
}

void ShowPlayerStatus(const std::string& text)
{
    g_status.call(text);
}

} // namespace vell::kernel

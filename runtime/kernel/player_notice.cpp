#include "runtime/kernel/player_notice.h"

#include <mutex>

namespace vell::kernel {
namespace {

std::mutex g_notice_mutex;
PlayerNoticeHandler g_notice_handler;

} // namespace

void SetPlayerNoticeHandler(PlayerNoticeHandler handler)
{
    std::lock_guard lock(g_notice_mutex);
    g_notice_handler = std::move(handler);
}

void TellPlayer(const std::string& text)
{
    PlayerNoticeHandler handler;
    {
        std::lock_guard lock(g_notice_mutex);
        handler = g_notice_handler;
    }
    if (handler)
        handler(text);
}

} // namespace vell::kernel

// Notices the system gives the player outside the game's own screens (a
// message box of the launcher's), for things the player must know and the
// game cannot say, such as saves this program leaves untouched.
#pragma once

#include <functional>
#include <string>

namespace vell::kernel {

using PlayerNoticeHandler = std::function<void(const std::string& text)>;

// The launcher's way of showing a notice; none (the default) leaves notices
// to the log, where whoever gives them has written them already.
void SetPlayerNoticeHandler(PlayerNoticeHandler handler);
// Hands the text to the handler, from any thread; the handler runs without
// any lock of this module held.
void TellPlayer(const std::string& text);

// A line the window shows the player while a long step of the system runs
// before the game can draw (such as keeping what still reads of damaged
// saves); empty text takes it away. The launcher's way of showing it; none
// (the default) shows nothing.
using PlayerStatusHandler = std::function<void(const std::string& text)>;
void SetPlayerStatusHandler(PlayerStatusHandler handler);
// From any thread.
void ShowPlayerStatus(const std::string& text);

// Shows a status line for its lifetime.
class PlayerStatus {
  public:
    explicit PlayerStatus(const std::string& text) { ShowPlayerStatus(text); }
    ~PlayerStatus() { ShowPlayerStatus({}); }
    PlayerStatus(const PlayerStatus&) = delete;
    PlayerStatus& operator=(const PlayerStatus&) = delete;
};

} // namespace vell::kernel

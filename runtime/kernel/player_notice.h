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

} // namespace vell::kernel

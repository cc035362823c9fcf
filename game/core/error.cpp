#include "game/core/error.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "game/core/game_log.h"
#include "game/core/game_state.h"
#include "runtime/log/logging.h"

void Game_SetError(int32_t code, GuestAddr message, int32_t detail)
{
    vell::GuestBlock state = Game_State();
    if (!state)
        return;
    if (state[gs::ErrorCode] != 0)
        return;
    state[gs::ErrorCode] = code;
    state[gs::ErrorDetail] = detail;

    auto text = state[gs::ErrorText];
    // At most 255 characters, always terminated; a message in unreadable memory
    // ends where the readable part ends.
    const std::string copied =
        message == 0 ? std::string() : vell::Memory().readString(message, text.size() - 1);
    std::memcpy(text.data(), copied.data(), copied.size());
    text[copied.size()] = 0;
    // The slot is the game's only record of what went wrong: the first error
    // of the run goes to the log too, where the player (and the launcher,
    // should the title end of it) can see it.
    if (code != 0) {
        std::string_view shown = copied;
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
            shown.remove_suffix(1);
        vell::Log(game_log::Game(), spdlog::level::err, "Game error {}: {} (detail {})", code,
                  shown.empty() ? std::string_view("no message") : shown, detail);
    }
}

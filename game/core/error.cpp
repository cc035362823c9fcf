#include "game/core/error.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "game/core/game_state.h"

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
    if (message == 0) {
        text[0] = 0;
        return;
    }
    // At most 255 characters, always terminated; a message in unreadable memory
    // ends where the readable part ends.
    std::string copied = vell::Memory().readString(message, text.size() - 1);
    std::memcpy(text.data(), copied.data(), copied.size());
    text[copied.size()] = 0;
}

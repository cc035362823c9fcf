/*
 * Builds a GameState through the game's own create and reset calls, passing arguments and results
 * through small guest heap blocks, and stores float lists in guest memory for tests.
 */
#include "tests/support/game_state_fixture.h"

#include "game/core/game_state.h"
#include "game/core/image_layout.h"
#include "game/services/player_view.h"

namespace vell::test {

GameStateFixture::GameStateFixture()
{
    GuestAddr images = memory.heap().alloc(8);
    memory.write<uint32_t>(images, kStartupImageA);
    memory.write<uint32_t>(images + 4, kStartupImageB);
    GuestAddr out = memory.heap().alloc(4);
    GameState_Create(out, 0, 0, 2, images, 0);
    block = memory.read<uint32_t>(out);
    memory.write<uint32_t>(img::g_GameState, block);
    // The reset and the player view's reset, as Game_Initialize runs them.
    GameState_ResetDefaults(block);
    Player_ResetView();
    state = GameState_At(block);
}

GuestAddr GameStateFixture::Floats(std::initializer_list<float> values)
{
    // Four bytes per float: three values take 12 bytes and land at addr, addr + 4 and addr + 8.
    GuestAddr addr = memory.heap().alloc(uint32_t(values.size() * 4), 16);
    uint32_t i = 0;
    for (float v : values)
        memory.write<float>(addr + 4 * i++, v);
    return addr;
}

} // namespace vell::test

// Guest memory with the sample image and a GameState created, published in
// g_GameState and reset to its defaults, as Game_Initialize leaves it before its
// own set-up steps.
#pragma once

#include <initializer_list>

#include "tests/support/game_fixture.h"

namespace vell::test {

struct GameStateFixture : GameFixture {
    // Texture handles handed over as the two start-up images.
    static constexpr uint32_t kStartupImageA = 0x1111;
    static constexpr uint32_t kStartupImageB = 0x2222;

    GameStateFixture();

    // Consecutive big-endian floats in a fresh 16-byte aligned heap block.
    GuestAddr Floats(std::initializer_list<float> values);
    float FloatAt(GuestAddr addr, uint32_t index = 0) const
    {
        return memory.read<float>(addr + 4 * index);
    }

    GuestAddr block = 0;
    GuestBlock state;
};

} // namespace vell::test

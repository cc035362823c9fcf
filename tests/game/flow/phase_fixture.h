// The GameState fixture prepared for the in-game phase machine: the text
// sections loaded (language column 0), the active player signed in with a pad,
// the fade at rest, scene banks in memory, and every call the phase machine
// makes into other subsystems recorded instead of made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/core/front_end_context.h"
#include "game/core/phase_globals.h"
#include "game/core/player_avatar.h"
#include "game/flow/phase_calls.h"
#include "tests/support/game_state_fixture.h"

namespace vell::test {

struct PhaseCall {
    std::string name;
    std::vector<int64_t> args;
    std::string text; // the text drawn, or the name made
    float x = 0, y = 0;
};

struct PhaseFixture : GameStateFixture {
    PhaseFixture();
    ~PhaseFixture();

    // One frame of the phase machine with these buttons of the active player.
    void Frame(uint32_t pressed = 0, uint32_t held = 0);

    int Count(const std::string& name) const;
    std::vector<const PhaseCall*> Calls(const std::string& name) const;
    // The texts drawn since the last Clear.
    std::vector<std::string> Drawn() const;
    void Clear() { calls.clear(); }

    // A cleared PlayerAvatar in the heap, published as the player.
    GuestAddr MakeAvatar();
    PlayerAvatar& Avatar() const { return *memory.as<PlayerAvatar>(avatar); }

    int32_t Word(GuestAddr addr) const { return memory.read<int32_t>(addr); }
    void SetWord(GuestAddr addr, int32_t v) { memory.write<int32_t>(addr, v); }

    FrontEndContext& context;
    phases::PhaseGlobals& globals;
    GuestAddr layerSets = 0;
    GuestAddr bankBase = 0; // bank k starts at bankBase + 16k
    GuestAddr avatar = 0;
    std::vector<PhaseCall> calls;
    int32_t frontEndResult = 0;
};

} // namespace vell::test

// The phases of the in-game phase machine, as GamePhase holds them. The phase
// machine (game/flow) runs the body of the current phase; the lower layers read
// the phase to tell play from the level select, the pause and the rest.
#pragma once

#include <cstdint>

#include "game/core/game_state_fields.h"
#include "runtime/memory/guest_memory.h"

enum GamePhaseNumber : int32_t {
    PhasePlaying = 0,
    PhaseTitleMenu = 1,
    PhaseGameOver = 2,
    PhaseLevelSelect = 3,
    PhaseStartChoice = 4,
    PhasePause = 5,
    PhaseResults = 6,
    PhaseInterlude = 7,
    PhaseQuit = 999, // ends the frame loop
};

// The phase GamePhase of `state` holds.
inline GamePhaseNumber Game_Phase(vell::GuestBlock state)
{
    return GamePhaseNumber(int32_t(state[gs::GamePhase]));
}

// Sets GamePhase of `state`.
inline void Game_SetPhase(vell::GuestBlock state, GamePhaseNumber phase)
{
    state[gs::GamePhase] = int32_t(phase);
}

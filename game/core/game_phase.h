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

// The phase machine's screen word (PhaseScreen): the message the dot-matrix
// text element shows, and which results phase 6 draws.
enum PhaseScreenNumber : int32_t {
    PhaseScreenTitle = 0,        // the title menu
    PhaseScreenGameOver = 1,     // a game over, a sign-out, the pause
    PhaseScreenGetReady = 2,     // from the start choice on
    PhaseScreenTutorialDone = 3, // the tutorial's results
    PhaseScreenAllClear = 4,     // the results after the hundredth level
    PhaseScreenBonus = 5,        // a message no phase selects
};

inline PhaseScreenNumber Game_PhaseScreen(vell::GuestBlock state)
{
    return PhaseScreenNumber(int32_t(state[gs::PhaseScreen]));
}

inline void Game_SetPhaseScreen(vell::GuestBlock state, PhaseScreenNumber screen)
{
    state[gs::PhaseScreen] = int32_t(screen);
}

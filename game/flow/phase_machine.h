// The in-game phase machine: the game's second-level state machine, run once a
// frame by the top-level mode switch while the game is in mode 6. It runs the
// fade, draws the scene-transition quad, updates the floating texts, abandons
// the run when the active player signs out, runs the body of the current phase
// (GamePhase 0..7) and rebuilds the background scene a phase body asked for.
#pragma once

#include "game/core/game_phase.h"
#include "runtime/memory/guest_memory.h"

// layerSets: the array of eight LayerSet records the mode switch hands down.
void RunGamePhase(vell::GuestAddr layerSets);

// The top-level mode switch: the one-time set-up of the first frame, a few
// per-frame values, and the switch on GameMode between the front end, entering
// and running the in-game phase machine, a scene rebuild and the idle modes;
// after every mode the countdown text and the frame sound control.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// GameMode codes.
inline constexpr int32_t kModeFrontEnd = -19;
inline constexpr int32_t kModeEnterGame = -18;
inline constexpr int32_t kModeInGame = 6;
inline constexpr int32_t kModeSceneRebuild = 8;

// Runs one frame of the mode switch over the eight LayerSet records at layerSets.
void RunGameMode(vell::GuestAddr layerSets);
// With a non-zero flag resets the values of a new round and returns 1; with 0
// changes nothing and returns 0.
int32_t Game_ResetRoundValues(int32_t flag);

// The level's intro, clear and outro, driven by the player's level progress:
// below zero during the intro, zero while playing, above zero in the outro.
#pragma once

#include "runtime/memory/be.h"

// The last block of the world step: the level-clear test, the outro with its
// level-complete one-shot and sparks, the intro rewind and the intro with the
// level title. Nothing without a player.
void World_UpdateLevelProgress(vell::GuestAddr header, vell::GuestAddr vertices,
                               vell::GuestAddr surfaceRecord);

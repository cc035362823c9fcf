// Solid models of the world draw pass: world objects as retained models set on
// the playfield surface and arranged by their model kind, and the bead chains
// strung along the player's trails.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// Draws the object's model from retained slot `slot`, once or several times by
// the model kind in the high half of its variant, on the surface at its contact
// position (or flat at its position when it is not on the surface), through the
// view matrix at `view`. Writes where it placed the model to its drawnPoint.
void WorldDraw_Geometry(vell::GuestAddr object, vell::GuestAddr vertices,
                        vell::GuestAddr surfaceRecord, vell::GuestAddr view, int32_t slot);

// The player's bead chains (retained model 5): tethers from the side pieces to
// the body, a leg from the surface and a tail as long as the hit streak; breaks
// beads away as the break level rises and sets the pulls of trails 3 to 8.
void WorldDraw_PlayerExtras(vell::GuestAddr player, vell::GuestAddr vertices,
                            vell::GuestAddr surfaceRecord, vell::GuestAddr view);

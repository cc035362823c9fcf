// The one place where the game's element types are registered: every
// subsystem that owns element types adds its registration call to
// Game_RegisterElementTypes, which runs once at start-up, before the main layer
// set is built.
#pragma once

// Registers the handlers and free routines of every built element type, and the
// world draw pass. Registering again replaces the same routines.
void Game_RegisterElementTypes();

// Game initialisation and shutdown: publishing the GameState, its defaults, the
// frame parameters handed down by the main function and the fixed order of the
// start-up builders; and the release of everything they made.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// Turns a freshly created GameState into a running game. device is the graphics
// device, width and height the frame size, deviceSurface the device's own render
// target and direct 1 when frames are drawn straight into it; initWord,
// frameFlags and word12 are start-up words of the title and f1, f2 its aspect
// ratio and a start-up float. 0, or E_FAIL when the batch resources could not
// be made or an error was recorded by the time the main layer set was built.
int32_t Game_Initialize(vell::GuestAddr state, vell::GuestAddr device, int32_t width,
                        int32_t height, uint32_t deviceSurface, int32_t direct, int32_t initWord,
                        int32_t frameFlags, int32_t word12, float f1, float f2);

// Releases every graphics resource, heap block and pool the game made, in a
// fixed order; every release tolerates a missing resource. The two start-up
// images belong to the main function and stay.
void Game_Shutdown(vell::GuestAddr state);

// Releases the graphics object a word holds, if any, and clears the word; true
// when the word held one.
bool ReleaseGraphicsWord(vell::be<uint32_t>& word);

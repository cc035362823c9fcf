// What the world reads of its neighbours, in one place: the option words of the
// front-end context, the registered elements' private blocks and parameters,
// and the palette words it colours with.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// The front-end context's words that steer the world.
struct WorldContextWords {
    float speedOption = 1.0f;  // scales speeds of the world
    float lifeOption = 1.0f;   // scales lifetimes and timers
    int32_t variantFlag = 0;   // the variant of the game (seeded level titles, ...)
    int32_t levelsStarted = 0; // levels started so far in the profile
    int32_t worldIdleMode = 0; // 1: set the world up idle; 2: idle
    int32_t launchHold = 0;    // non-zero: no incoming object launches
};
WorldContextWords World_FrontEndWords();
void World_SetWorldIdleMode(int32_t mode);
void World_AddLevelsStarted(int32_t amount);

// Private pointer n (0..3) of an element; 0 for a null element.
vell::GuestAddr World_ElementPrivate(vell::GuestAddr element, int32_t n);
void World_SetElementPrivate(vell::GuestAddr element, int32_t n, vell::GuestAddr value);
// The element's set-up request word.
int32_t World_ElementSetupRequest(vell::GuestAddr element);
void World_SetElementSetupRequest(vell::GuestAddr element, int32_t value);
// Float parameter numbers of the world element (Element.FloatValue).
namespace world_param {
inline constexpr int kLandingX = 0; // where incoming objects land by default
} // namespace world_param
// The world element's default landing x of incoming objects; the zero
// constant for a null element.
float World_LandingX(vell::GuestAddr element);

// Palette entries the world colours with (packed 0xRRGGBBAA).
uint32_t World_PaletteEntry(int32_t index);
// The palette entry of the lanes' colour: the shots, the spikes, the targets'
// lanes and the player's overlay.
inline constexpr int32_t kLaneColourEntry = 26;
uint32_t World_WorldColour();        // entry 4
uint32_t World_IncomingLaneColour(); // the lane colour of incoming flights

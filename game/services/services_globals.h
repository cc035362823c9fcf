// Module words of the shared services that live outside the GameState: one
// guest record in the services' region of the image, zero in the image except
// where the generator gives a start value (the rumble's idle tick, the hum start
// flag, the random-cue countdown).
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/services/image_layout_services.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace services {

using vell::be;

// RumblePattern: six signed words, the motors' start ticks, speeds and decays.
struct RumblePattern {
    be<int32_t> startA; // -1: motor A stays off
    be<int32_t> startB;
    be<int32_t> speedA;
    be<int32_t> speedB;
    be<int32_t> decayA;
    be<int32_t> decayB;
};
static_assert(sizeof(RumblePattern) == 24);

struct ServicesGlobals {
    // Input_GetActiveButtonEdges: the control mask of its previous call.
    be<uint32_t> savedControlMask;
    // Rumble: tick -1 is idle.
    be<int32_t> rumbleTick;
    RumblePattern rumblePattern; // the copy of the playing pattern
    be<int32_t> rumbleCurrentA;
    be<int32_t> rumbleCurrentB;
    be<int32_t> rumbleUser;
    be<int32_t> rumbleStopPending;
    be<uint16_t> vibration[2];  // the record handed to Sys_InputSetState
    RumblePattern builtPattern; // the pattern a builder offers
    // Frame sound control.
    be<int32_t> sequenceActive;
    be<float> sequenceValue;
    be<int32_t> sequenceCountdown;
    be<int32_t> musicChangeState; // > 0 fading out, < 0 fading back in
    be<float> phases[4];          // ambience modulation phases A, B, C, D
    be<uint32_t> heldCues[2];     // handles of cues 59 and 60
    be<int32_t> humStartFlag;
    be<int32_t> randomCountdown;
    be<int32_t> randomStep;
    be<float> settleValue;
    // Scratch records the shape builder hands to the matrix routines.
    be<float> shapeMatrix[16];
    be<float> shapeVectors[4][3];
};
static_assert(offsetof(ServicesGlobals, rumbleTick) == 4);
static_assert(offsetof(ServicesGlobals, vibration) == 48);
static_assert(offsetof(ServicesGlobals, heldCues) == 108);
static_assert(offsetof(ServicesGlobals, shapeMatrix) == 132);
static_assert(sizeof(ServicesGlobals) == 244);

using ServicesBlock = vell::GuestGlobals<ServicesGlobals, img::ServicesGlobals>;
inline ServicesGlobals& Globals()
{
    return ServicesBlock::Get();
}

} // namespace services

// The game world's records: the header of the seven object pools and the one
// pooled object record they all hold. Both live in pooled game memory and are
// reached by guest pointer; every list head and link is a guest address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/be.h"

namespace world {

using vell::be;
using vell::GuestAddr;

// Pool capacities, in records.
inline constexpr int32_t kShotCapacity = 400;
inline constexpr int32_t kParticleCapacity = 4000;
inline constexpr int32_t kTargetCapacity = 400;
inline constexpr int32_t kIncomingCapacity = 800;
inline constexpr int32_t kMarkerCapacity = 50;
inline constexpr int32_t kBonusCapacity = 8;
inline constexpr int32_t kProjectileCapacity = 100;

// Size of the scratch block the world keeps with its header.
inline constexpr int32_t kScratchBlockSize = 32000;

// Health of an object that leaves without score or death animation.
inline constexpr int32_t kSilentRemoval = -12345;

} // namespace world

// The header of the world's pools (24 words). Every list head names the first
// object of its list (0 for an empty list), every base the first record of a pool.
struct WorldHeader {
    vell::be<uint32_t> shotsFree;         // +0x00
    vell::be<uint32_t> shotsActive;       // +0x04
    vell::be<uint32_t> shotsSpent;        // +0x08 after-images of shots that hit
    vell::be<uint32_t> particlesFree;     // +0x0C
    vell::be<uint32_t> particlesActive;   // +0x10
    vell::be<uint32_t> targetsFree;       // +0x14
    vell::be<uint32_t> targetsActive;     // +0x18
    vell::be<uint32_t> targetsDying;      // +0x1C
    vell::be<uint32_t> incomingFree;      // +0x20
    vell::be<uint32_t> incomingActive;    // +0x24
    vell::be<uint32_t> reserved28;        // +0x28 always 0
    vell::be<uint32_t> bonusesFree;       // +0x2C
    vell::be<uint32_t> bonusesActive;     // +0x30
    vell::be<uint32_t> projectilesFree;   // +0x34
    vell::be<uint32_t> projectilesActive; // +0x38
    vell::be<uint32_t> targetPool;        // +0x3C
    vell::be<uint32_t> incomingPool;      // +0x40
    vell::be<uint32_t> markerPool;        // +0x44
    vell::be<uint32_t> bonusPool;         // +0x48
    vell::be<uint32_t> projectilePool;    // +0x4C
    vell::be<uint32_t> markersFree;       // +0x50
    vell::be<uint32_t> markersActive;     // +0x54
    vell::be<uint32_t> reserved58;        // +0x58 always 0
    vell::be<uint32_t> scratchBlock;      // +0x5C 32,000 bytes owned with the header
};
static_assert(sizeof(WorldHeader) == 96);
static_assert(offsetof(WorldHeader, shotsActive) == 0x04);
static_assert(offsetof(WorldHeader, shotsSpent) == 0x08);
static_assert(offsetof(WorldHeader, particlesActive) == 0x10);
static_assert(offsetof(WorldHeader, targetsActive) == 0x18);
static_assert(offsetof(WorldHeader, targetsDying) == 0x1C);
static_assert(offsetof(WorldHeader, incomingActive) == 0x24);
static_assert(offsetof(WorldHeader, bonusesActive) == 0x30);
static_assert(offsetof(WorldHeader, projectilesFree) == 0x34);
static_assert(offsetof(WorldHeader, projectilesActive) == 0x38);
static_assert(offsetof(WorldHeader, markersActive) == 0x54);
static_assert(offsetof(WorldHeader, scratchBlock) == 0x5C);

// The one record of all seven pools (584 bytes). A word's meaning depends on the
// pool and, for targets, on the type; the unnamed words are kept in place so that
// every named field sits where the game keeps it.
struct WorldObject {
    vell::be<float> position[3];   // +0x000 surface coordinates, or a 3-D point when onSurface is 0
    vell::be<float> drawnPoint[3]; // +0x00C where the drawing last placed the object
    vell::be<float> velocity[3];   // +0x018
    vell::be<float> acceleration[3];    // +0x024
    vell::be<float> facing[3];          // +0x030 heading of flat-drawn objects
    vell::be<float> rotationX;          // +0x03C
    vell::be<float> rotationY;          // +0x040
    vell::be<float> spin;               // +0x044
    vell::be<float> contactPosition[3]; // +0x048 used by contact and hit tests, and by models
    vell::be<float> damping;            // +0x054 particles: velocity factor per sub-step
    vell::be<int32_t> life;             // +0x058
    vell::be<int32_t> type;             // +0x05C target type, letter index, copied type
    vell::be<int32_t> mode;             // +0x060 dying targets: 1 debris, 0 fading
    vell::be<float> fade;               // +0x064
    vell::be<int32_t> spare;            // +0x068
    vell::be<int32_t> subState;         // +0x06C
    vell::be<int32_t> health;           // +0x070 > 0 alive; -12345 silent removal
    vell::be<int32_t> hitFlag;          // +0x074
    vell::be<int32_t> killRequest;      // +0x078
    vell::be<int32_t> randomSeed;       // +0x07C
    vell::be<float> trail[16][3];       // +0x080 ring of the last 16 positions
    vell::be<int32_t> trailIndex;       // +0x140 next ring slot, used modulo 16
    vell::be<int32_t> subSteps;         // +0x144
    vell::be<int32_t> trailPoints;      // +0x148
    vell::be<int32_t> variant;          // +0x14C drawing style and model slot
    vell::be<float> headColourFrom[4];  // +0x150
    vell::be<float> tailColourFrom[4];  // +0x160
    vell::be<float> headColourTo[4];    // +0x170
    vell::be<float> tailColourTo[4];    // +0x180
    vell::be<float> colourPhase;        // +0x190 markers: remaining age
    vell::be<float> colourPhaseStep;    // +0x194
    vell::be<uint32_t> unnamed198[4];   // +0x198
    vell::be<int32_t> frameCount;       // +0x1A8 targets: age; projectiles: points carried
    vell::be<uint32_t> colourA;         // +0x1AC packed 0xRRGGBBAA
    vell::be<uint32_t> colourB;         // +0x1B0 packed 0xRRGGBBAA
    vell::be<uint32_t> unnamed1B4[3];   // +0x1B4
    vell::be<int32_t> motionMode;       // +0x1C0 shots
    vell::be<uint32_t> unnamed1C4[2];   // +0x1C4
    vell::be<float> lifeFrames;         // +0x1CC
    vell::be<float> charge;             // +0x1D0
    vell::be<float> speedScale;         // +0x1D4
    vell::be<int32_t> onSurface;        // +0x1D8 1: position is in surface coordinates
    vell::be<uint32_t> unnamed1DC;      // +0x1DC
    vell::be<int32_t> flightFrames;     // +0x1E0 incoming objects
    vell::be<int32_t> markMode;         // +0x1E4
    vell::be<float> markLevel;          // +0x1E8
    vell::be<float> markLevelStep;      // +0x1EC
    vell::be<float> flightStep[3];      // +0x1F0
    vell::be<float> destination[3];     // +0x1FC
    vell::be<int32_t> splitsLeft;       // +0x208 type 7: hits left; shots: homing flag
    vell::be<float> flash;              // +0x20C
    uint8_t letterParams[16];           // +0x210 incoming objects: one byte per parameter
    vell::be<int32_t> countdown;        // +0x220
    vell::be<int32_t> fireTimer;        // +0x224
    vell::be<int32_t> fireInterval;     // +0x228 negative: never fires
    vell::be<int32_t> variantFlag;      // +0x22C
    vell::be<float> floatA;             // +0x230
    vell::be<float> floatB;             // +0x234
    vell::be<float> floatC;             // +0x238
    vell::be<uint32_t> unnamed23C;      // +0x23C
    vell::be<uint32_t> prev;            // +0x240 previous object of its list, 0 at the head
    vell::be<uint32_t> next;            // +0x244 next object of its list, 0 at the tail
};
static_assert(sizeof(WorldObject) == 584);
static_assert(offsetof(WorldObject, drawnPoint) == 0x00C);
static_assert(offsetof(WorldObject, velocity) == 0x018);
static_assert(offsetof(WorldObject, acceleration) == 0x024);
static_assert(offsetof(WorldObject, facing) == 0x030);
static_assert(offsetof(WorldObject, rotationX) == 0x03C);
static_assert(offsetof(WorldObject, contactPosition) == 0x048);
static_assert(offsetof(WorldObject, damping) == 0x054);
static_assert(offsetof(WorldObject, life) == 0x058);
static_assert(offsetof(WorldObject, type) == 0x05C);
static_assert(offsetof(WorldObject, fade) == 0x064);
static_assert(offsetof(WorldObject, subState) == 0x06C);
static_assert(offsetof(WorldObject, health) == 0x070);
static_assert(offsetof(WorldObject, hitFlag) == 0x074);
static_assert(offsetof(WorldObject, killRequest) == 0x078);
static_assert(offsetof(WorldObject, trail) == 0x080);
static_assert(offsetof(WorldObject, trailIndex) == 0x140);
static_assert(offsetof(WorldObject, subSteps) == 0x144);
static_assert(offsetof(WorldObject, trailPoints) == 0x148);
static_assert(offsetof(WorldObject, variant) == 0x14C);
static_assert(offsetof(WorldObject, headColourFrom) == 0x150);
static_assert(offsetof(WorldObject, tailColourTo) == 0x180);
static_assert(offsetof(WorldObject, colourPhase) == 0x190);
static_assert(offsetof(WorldObject, colourPhaseStep) == 0x194);
static_assert(offsetof(WorldObject, frameCount) == 0x1A8);
static_assert(offsetof(WorldObject, colourA) == 0x1AC);
static_assert(offsetof(WorldObject, colourB) == 0x1B0);
static_assert(offsetof(WorldObject, motionMode) == 0x1C0);
static_assert(offsetof(WorldObject, lifeFrames) == 0x1CC);
static_assert(offsetof(WorldObject, speedScale) == 0x1D4);
static_assert(offsetof(WorldObject, onSurface) == 0x1D8);
static_assert(offsetof(WorldObject, flightFrames) == 0x1E0);
static_assert(offsetof(WorldObject, destination) == 0x1FC);
static_assert(offsetof(WorldObject, splitsLeft) == 0x208);
static_assert(offsetof(WorldObject, letterParams) == 0x210);
static_assert(offsetof(WorldObject, countdown) == 0x220);
static_assert(offsetof(WorldObject, floatC) == 0x238);
static_assert(offsetof(WorldObject, prev) == 0x240);
static_assert(offsetof(WorldObject, next) == 0x244);

// PlayerAvatar: the player's record (1,580 bytes, then the world's own words),
// owned by the type-13 element through its private pointer 0 and published in
// GameState (PlayerAvatarPtr) so
// that the game world, the world draw pass, the camera and the phase machine can
// read and write it. Offsets are fixed: every reader addresses the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/guest_memory.h"

using vell::be;

// Three floats: a point or a vector in guest memory.
struct PlayerVec3 {
    be<float> x, y, z;
};
static_assert(sizeof(PlayerVec3) == 12);

// A trail of the player: the address of its buffer of 24-byte points (0 = none),
// then the state the trail service keeps (Trail_Create, Trail_Update).
struct PlayerTrailSlot {
    be<uint32_t> points;
    uint8_t serviceState[48];
};
static_assert(sizeof(PlayerTrailSlot) == 52);

// Slot kinds of the slot layout (int parameter 0 of the element).
// Parameter numbers of the player element: int parameters (Element.IntValue)
// and float parameters (Element.FloatValue).
namespace player_param {
inline constexpr int kSlotLayout = 0; // four 4-bit fields, slot 0 in bits 0..3
inline constexpr int kBeadSizeA = 0,
                     kBeadSizeB = 1; // float parameters from here: the tether beads' size range
inline constexpr int kEyeScaleX = 2, kEyeScaleY = 3; // the following camera's
inline constexpr int kEyeLiftY = 4, kEyeLiftZ = 5;
inline constexpr int kTargetLiftY = 6, kTargetLiftZ = 7;
} // namespace player_param

inline constexpr int32_t kPlayerSlotNone = -1;
inline constexpr uint32_t kPlayerSlotCount = 4;
inline constexpr uint32_t kPlayerTrailCount = 9;
inline constexpr uint32_t kPlayerLaneGlowCount = 17;
inline constexpr uint32_t kPlayerTrailPointSize = 24;
// The two flag arrays hold 40 words each; every initialisation clears all 40.
inline constexpr uint32_t kPlayerFlagCount = 40;

struct PlayerAvatar {
    PlayerVec3 slotPosition[kPlayerSlotCount]; // +0x000 surface coordinates; only slot 0 moves
    PlayerVec3 slotVelocity[kPlayerSlotCount]; // +0x030 x of slot 0 is the steering speed
    // +0x060 countdown of slot i: [0] centre shot, [1] gun pair, [2], [3] unused here.
    be<int32_t> slotCountdown[kPlayerSlotCount];
    be<int32_t> centreShotInterval; // +0x070 frames
    be<int32_t> gunPairInterval;    // +0x074 frames, recomputed every frame from the power
    be<int32_t> dimCount;           // +0x078 the world draw pass dims the charge line by it
    uint8_t unused07C[4];
    be<int32_t> slotKind[kPlayerSlotCount];    // +0x080 -1 none, 0..3
    be<int32_t> slotVariant[kPlayerSlotCount]; // +0x090
    PlayerVec3 gunPosition[kPlayerSlotCount];  // +0x0A0 guns 0 and 1 fire the gun pair
    be<float> knockBack[4];                    // +0x0D0 added to the guns' y; the world adds to it
    be<int32_t> knockHold[4];                  // +0x0E0 non-zero: entry k does not decay
    PlayerVec3 trailDrift[2];                  // +0x0F0 added to trails 0 and 1 by the camera
    uint8_t unused108[24];
    be<int32_t> liveShotLimit; // +0x120
    uint8_t unused124[4];
    be<float> power;                         // +0x128 raised by the special, decays otherwise
    be<int32_t> chargeCount;                 // +0x12C charges left, at most 15
    be<int32_t> chargeState;                 // +0x130 0 idle, 1 firing, -1 spent
    be<float> shotSpeedFactor;               // +0x134
    be<float> chargeTimer;                   // +0x138
    be<float> chargeRate;                    // +0x13C
    be<int32_t> drawFlags[kPlayerFlagCount]; // +0x140 set by the world draw pass
    be<int32_t>
        clearedWords[kPlayerFlagCount]; // +0x1E0 the world's flags, cleared at initialisation
    be<int32_t> drawFlagsA[8];          // +0x280 read by the world draw pass
    be<int32_t> drawFlagsB[8];          // +0x2A0 read by the world draw pass
    PlayerVec3 position3D;              // +0x2C0 above the surface, along its normal
    PlayerVec3 displayed;               // +0x2CC displayed position in surface coordinates
    be<int32_t> trailFeedMask;          // +0x2D8 bit k: the world draw pass feeds trail k
    be<int32_t> spawnProtection;        // +0x2DC countdown
    be<float> transitionOffset; // +0x2E0 y offset during level transitions; the level is complete
                                // past a mark
    be<float> transitionSpeed;  // +0x2E4
    be<float> transitionAccel;  // +0x2E8
    be<float> timeScale;        // +0x2EC also the rate of the phase machine's level-end timer
    be<int32_t> levelEndFlag;   // +0x2F0 set by the world
    be<int32_t> levelEndWord;   // +0x2F4 the world's
    be<int32_t> specialCount;   // +0x2F8 specials left; counted into the level-end bonus
    be<int32_t> specialTimer;   // +0x2FC frames
    be<int32_t> specialActive;  // +0x300
    be<int32_t> levelEndTimer; // +0x304 0 while the level runs; the phase machine counts it up once
                               // complete
    be<float> downTimer;       // +0x308 above the base value the player is down
    be<float> downRate;        // +0x30C set by the world when the player is struck
    be<float> formationGauge;  // +0x310 base..unit
    be<float> firingDelay;     // +0x314
    be<float> tilt;            // +0x318 the camera's tilt (base value at set-up)
    be<float> gaugeFallSpeed;  // +0x31C
    be<float> laneGlow[kPlayerSlotCount][kPlayerLaneGlowCount]; // +0x320
    PlayerTrailSlot trails[kPlayerTrailCount]; // +0x430 trails 0..3, +0x500 trails 4..8
    be<int32_t> chargeHitCountdown;            // +0x604
    PlayerVec3 beamStart;           // +0x608 the world draw pass's scratch start of a beam line
    PlayerVec3 chargeBeamPoint;     // +0x614 a 3D point: the beam's end
    be<float> dotsAmount;           // +0x620 amount of the lane charge dots
    be<int32_t> multiplierProgress; // +0x624 the world adds 20 per event
    be<int32_t>
        deathCountdown; // +0x628 frames before game over once no life is left (phase machine)

    // Words the game world keeps in the player record beyond the fields above.
    // Keep additions here, after every named field, so no offset above moves;
    // allocate the record with sizeof(PlayerAvatar).
    be<int32_t> worldParkFlag; // +0x62C one-shot flag of the level title and level end; parks gates
};
inline constexpr uint32_t kPlayerAvatarNamedSize = 1580; // the fields up to deathCountdown
static_assert(sizeof(PlayerAvatar) == kPlayerAvatarNamedSize + 4);
static_assert(offsetof(PlayerAvatar, slotVelocity) == 0x030);
static_assert(offsetof(PlayerAvatar, slotCountdown) == 0x060);
static_assert(offsetof(PlayerAvatar, centreShotInterval) == 0x070);
static_assert(offsetof(PlayerAvatar, gunPairInterval) == 0x074);
static_assert(offsetof(PlayerAvatar, slotKind) == 0x080);
static_assert(offsetof(PlayerAvatar, slotVariant) == 0x090);
static_assert(offsetof(PlayerAvatar, gunPosition) == 0x0A0);
static_assert(offsetof(PlayerAvatar, knockBack) == 0x0D0);
static_assert(offsetof(PlayerAvatar, knockHold) == 0x0E0);
static_assert(offsetof(PlayerAvatar, trailDrift) == 0x0F0);
static_assert(offsetof(PlayerAvatar, liveShotLimit) == 0x120);
static_assert(offsetof(PlayerAvatar, power) == 0x128);
static_assert(offsetof(PlayerAvatar, chargeCount) == 0x12C);
static_assert(offsetof(PlayerAvatar, chargeState) == 0x130);
static_assert(offsetof(PlayerAvatar, shotSpeedFactor) == 0x134);
static_assert(offsetof(PlayerAvatar, chargeTimer) == 0x138);
static_assert(offsetof(PlayerAvatar, chargeRate) == 0x13C);
static_assert(offsetof(PlayerAvatar, drawFlags) == 0x140);
static_assert(offsetof(PlayerAvatar, clearedWords) == 0x1E0);
static_assert(offsetof(PlayerAvatar, drawFlagsA) == 0x280);
static_assert(offsetof(PlayerAvatar, drawFlagsB) == 0x2A0);
static_assert(offsetof(PlayerAvatar, position3D) == 0x2C0);
static_assert(offsetof(PlayerAvatar, displayed) == 0x2CC);
static_assert(offsetof(PlayerAvatar, trailFeedMask) == 0x2D8);
static_assert(offsetof(PlayerAvatar, spawnProtection) == 0x2DC);
static_assert(offsetof(PlayerAvatar, transitionOffset) == 0x2E0);
static_assert(offsetof(PlayerAvatar, transitionSpeed) == 0x2E4);
static_assert(offsetof(PlayerAvatar, transitionAccel) == 0x2E8);
static_assert(offsetof(PlayerAvatar, timeScale) == 0x2EC);
static_assert(offsetof(PlayerAvatar, levelEndFlag) == 0x2F0);
static_assert(offsetof(PlayerAvatar, levelEndWord) == 0x2F4);
static_assert(offsetof(PlayerAvatar, specialCount) == 0x2F8);
static_assert(offsetof(PlayerAvatar, specialTimer) == 0x2FC);
static_assert(offsetof(PlayerAvatar, specialActive) == 0x300);
static_assert(offsetof(PlayerAvatar, levelEndTimer) == 0x304);
static_assert(offsetof(PlayerAvatar, downTimer) == 0x308);
static_assert(offsetof(PlayerAvatar, downRate) == 0x30C);
static_assert(offsetof(PlayerAvatar, formationGauge) == 0x310);
static_assert(offsetof(PlayerAvatar, firingDelay) == 0x314);
static_assert(offsetof(PlayerAvatar, tilt) == 0x318);
static_assert(offsetof(PlayerAvatar, gaugeFallSpeed) == 0x31C);
static_assert(offsetof(PlayerAvatar, laneGlow) == 0x320);
static_assert(offsetof(PlayerAvatar, trails) == 0x430);
static_assert(offsetof(PlayerAvatar, trails) + 4 * sizeof(PlayerTrailSlot) == 0x500);
static_assert(offsetof(PlayerAvatar, chargeHitCountdown) == 0x604);
static_assert(offsetof(PlayerAvatar, dimCount) == 0x078);
static_assert(offsetof(PlayerAvatar, beamStart) == 0x608);
static_assert(offsetof(PlayerAvatar, chargeBeamPoint) == 0x614);
static_assert(offsetof(PlayerAvatar, dotsAmount) == 0x620);
static_assert(offsetof(PlayerAvatar, multiplierProgress) == 0x624);
static_assert(offsetof(PlayerAvatar, deathCountdown) == 0x628);
static_assert(offsetof(PlayerAvatar, worldParkFlag) == kPlayerAvatarNamedSize);

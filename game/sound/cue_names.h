// The sound bank's cues by what the game plays them for. Some cues sound at
// more than one event: each event has its name, with the same cue number.
#pragma once

#include <cstdint>

namespace cue {
// The player.
inline constexpr uint16_t kChargeStart = 0;
inline constexpr uint16_t kSpecial = 8;    // the special, also as the set piece's creature falls
inline constexpr uint16_t kChargeHit = 49; // the charge beam strikes a target
inline constexpr uint16_t kGunShot = 52;
// The level and its events.
inline constexpr uint16_t kLevelClear = 1; // with kLevelClearSweep
inline constexpr uint16_t kLevelEnd = 2;   // the phase machine ends the level
inline constexpr uint16_t kLevelClearSweep = 3;
inline constexpr uint16_t kEventAnnounced = 46;
inline constexpr uint16_t kLevelTitle = 48;
inline constexpr uint16_t kLevelComplete = 49; // the world parks at the level's end
inline constexpr uint16_t kTokenGaugeFull = 57;
// Targets.
inline constexpr uint16_t kSpikeAtEdge = 4;      // a spike reaches the edge and is spent
inline constexpr uint16_t kSpikeBounce = 5;      // variable A: the spike's height
inline constexpr uint16_t kTargetPassing = 6;    // variables: height, distance from the player
inline constexpr uint16_t kTargetCarried = 7;    // a target takes hold of a player point
inline constexpr uint16_t kHunterDestroyed = 12; // variable A: depth below the edge
inline constexpr uint16_t kProjectileLaunch = 13;
inline constexpr uint16_t kSpikeTurns = 15; // variable A: a random pitch
inline constexpr uint16_t kIncomingLaunch = 27;
inline constexpr uint16_t kHunterSplits = 28;
inline constexpr uint16_t kHunterDives = 30;  // variable A: depth below the edge
inline constexpr uint16_t kHunterPushed = 31; // variable A: depth below the edge
inline constexpr uint16_t kTargetHit = 33;    // variable A (when set): depth below the edge
inline constexpr uint16_t kTargetFires = 34;
inline constexpr uint16_t kGateShot = 36;      // variable A: the shot's height
inline constexpr uint16_t kGateHit = 37;       // variable A: the gate's height
inline constexpr uint16_t kGateDestroyed = 38; // variable A: the gate's height
inline constexpr uint16_t kGateArmed = 39;
inline constexpr uint16_t kGateBurst = 40;
inline constexpr uint16_t kGateCycle = 41; // variable A: the gate's charge left
inline constexpr uint16_t kSpikeHit = 42;
inline constexpr uint16_t kTargetDown = 50;
inline constexpr uint16_t kDebrisBreaks = 54;
inline constexpr uint16_t kDebrisExplodes = 55;
// Contacts, projectiles and pickups.
inline constexpr uint16_t kPlayerTouched = 11; // the player meets a contact point
inline constexpr uint16_t kProjectileHit =
    14; // a shot strikes a rising projectile; variable A: its height
inline constexpr uint16_t kProjectileCrossing = 35; // variable A: a random pitch
inline constexpr uint16_t kProjectileCaught = 56;
inline constexpr uint16_t kProjectileSpent = 58; // a shot strikes a falling projectile
inline constexpr uint16_t kBonusAppears = 9;
inline constexpr uint16_t kBonusCollected = 10;
inline constexpr uint16_t kStartModeStep = 44;
// The set piece.
inline constexpr uint16_t kItemCaught = 15; // the sound of kSpikeTurns
inline constexpr uint16_t kCreatureFalls = 43;
inline constexpr uint16_t kCreatureRises = 45;
// Screens and texts.
inline constexpr uint16_t kSplash = 47;
inline constexpr uint16_t kLineReveal = 51;
inline constexpr uint16_t kLocked =
    57; // a choice that is not open yet; the sound of kTokenGaugeFull
} // namespace cue

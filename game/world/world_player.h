// The world's view of the player record that the player element publishes in
// GameState: the words the world reads and raises, by the world's own names.
#pragma once

#include <cstdint>

#include "game/core/player_avatar.h"
#include "game/world/world_vec.h"

// The player record's fields under the names the world gives them.
namespace avatar {
// Point k (0, 1) is gun k; its pull is the gun's knock-back entry, its held flag
// the knock-back hold flag.
inline PlayerVec3& Point(PlayerAvatar& p, int32_t k)
{
    return p.gunPosition[k & 1];
}
inline vell::be<float>& PointPull(PlayerAvatar& p, int32_t k)
{
    return p.knockBack[k & 1];
}
inline vell::be<int32_t>& PointHeld(PlayerAvatar& p, int32_t k)
{
    return p.knockHold[k & 1];
}
// The two tumble vectors of a lost or struck player are the drifts of trails 0, 1.
inline PlayerVec3& Tumble(PlayerAvatar& p, int32_t k)
{
    return p.trailDrift[k & 1];
}
inline vell::be<float>& Charge(PlayerAvatar& p)
{
    return p.power;
}
inline vell::be<int32_t>& HitStreak(PlayerAvatar& p)
{
    return p.chargeCount;
}
// Non-zero while the charge weapon fires or is spent: type-3 projectiles burst.
inline vell::be<int32_t>& GuardFlag(PlayerAvatar& p)
{
    return p.chargeState;
}
inline vell::be<float>& PickupGlow(PlayerAvatar& p)
{
    return p.shotSpeedFactor;
}
inline vell::be<int32_t>& TetherFlags(PlayerAvatar& p)
{
    return p.trailFeedMask;
}
inline vell::be<float>& Progress(PlayerAvatar& p)
{
    return p.transitionOffset;
}
inline vell::be<float>& ProgressSpeed(PlayerAvatar& p)
{
    return p.transitionSpeed;
}
inline vell::be<int32_t>& EndFlag(PlayerAvatar& p)
{
    return p.levelEndWord;
}
inline vell::be<int32_t>& ParkFlag(PlayerAvatar& p)
{
    return p.worldParkFlag;
}
inline vell::be<int32_t>& PickupLevel(PlayerAvatar& p)
{
    return p.specialCount;
}
inline vell::be<float>& LostSpin(PlayerAvatar& p)
{
    return p.downRate;
}
// While above the zero constant (the guns held in formation) no point can be taken.
inline vell::be<float>& PointGuard(PlayerAvatar& p)
{
    return p.formationGauge;
}
inline vell::be<float>& Heat(PlayerAvatar& p)
{
    return p.firingDelay;
}
inline vell::be<int32_t>& TokenGauge(PlayerAvatar& p)
{
    return p.multiplierProgress;
}
// Damage of the ship: above the zero constant it breaks pieces and beads away.
inline vell::be<float>& BreakLevel(PlayerAvatar& p)
{
    return p.downTimer;
}
// The 3-D point of the player from which most trails hang.
inline PlayerVec3& BodyPoint(PlayerAvatar& p)
{
    return p.position3D;
}
// The bead chains: bead b broken away, and its break shown (40 words each).
inline vell::be<int32_t>* BeadBroken(PlayerAvatar& p)
{
    return p.drawFlags;
}
inline vell::be<int32_t>* BeadExploded(PlayerAvatar& p)
{
    return p.clearedWords;
}
// Positive: the tether beads take their sizes from the player element's parameters.
inline vell::be<int32_t>& ShotLimit(PlayerAvatar& p)
{
    return p.liveShotLimit;
}
// The player's surface position (the displayed one), the pieces broken away
// and their bursts made, and the beam: its countdown (the charge-hit
// countdown), the scratch start of its lines and its end (the charge beam
// point), consecutive as one segment.
inline PlayerVec3& Position(PlayerAvatar& p)
{
    return p.displayed;
}
inline vell::be<int32_t> (&PieceBroken(PlayerAvatar& p))[8]
{
    return p.drawFlagsA;
}
inline vell::be<int32_t> (&PieceExploded(PlayerAvatar& p))[8]
{
    return p.drawFlagsB;
}
inline vell::be<int32_t>& BeamTimer(PlayerAvatar& p)
{
    return p.chargeHitCountdown;
}
inline PlayerVec3& BeamStart(PlayerAvatar& p)
{
    return p.beamStart;
}
inline PlayerVec3& BeamEnd(PlayerAvatar& p)
{
    return p.chargeBeamPoint;
}
} // namespace avatar

// The published player record, or null.
PlayerAvatar* World_Player();
bool World_PlayerExists();
// The player's position in surface coordinates; false without a player.
bool World_PlayerPosition(WorldVec& out);
// Point k (0 or 1) of the player, in surface coordinates; false without a player.
bool World_PlayerPoint(int32_t k, WorldVec& out);
// Non-zero once the level is cleared: the point and contact tests answer nothing.
int32_t World_PlayerEndFlag();
// While above 0 the player cannot be hit.
int32_t World_PlayerTouchGuard();

// The player's charge meter; the zero constant without a player.
float World_PlayerCharge();

// Raises the player's charge by amount x the speed option, up to its maximum.
void Player_UpdateMotion(float amount);
// One more tail bead for a hit, while the level is not finished and the streak
// is below max.
void World_RaiseHitStreak(int32_t max);
// Pulls points 16..29 of streamer trail `index` (0..4) to (Z, Z, z).
void World_ResetStreamerTrail(int32_t index, float z);
// Per point: the zero constant while the point is free, else the speed a
// carrying target adds to it.
float World_PointPull(int32_t k);
// While above the zero constant no target can take a point.
float World_PointGuard();

// The one-shot flag of the level title and the level-complete event.
int32_t World_ParkFlag();
void World_SetParkFlag(int32_t value);

// True while the player is in its hit state or guarded (type-3 projectiles then
// burst at once).
bool World_PlayerHitOrGuarded();

// A point of the player record as a host vector.
inline WorldVec World_Load(const PlayerVec3& v)
{
    return {v.x, v.y, v.z};
}

// The player's streamer trails: trails kFirstStreamerTrail ..
// kFirstStreamerTrail + kStreamerTrails - 1 of the record.
inline constexpr int32_t kFirstStreamerTrail = 4;
inline constexpr int32_t kStreamerTrails = 5;

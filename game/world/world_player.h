// The world's view of the player record that the player element publishes in
// GameState: the words the world reads and raises, by the world's own names.
#pragma once

#include <cstdint>

#include "game/world/world_vec.h"

struct PlayerAvatar;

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

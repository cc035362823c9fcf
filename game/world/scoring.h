// The player's account inside a game: score with its floating numbers, the
// multiplier and its tokens, extra lives, the once-per-game award events and the
// world's answer to a hit on the player.
#pragma once

#include <cstdint>

struct WorldObject;

// Adds points x multiplier x ScoreFactor to the score and raises a floating number.
void World_AddScore(int32_t points);
// A multiplier token touching the player is taken: quick successions raise the
// multiplier, at 9 they give a life once and pay growing bonuses.
void World_MultiplierUp(WorldObject& token);
// A token while the player's charge is not zero; otherwise touching it strikes the player.
void World_TouchToken(WorldObject& token);
// One extra life, at most 9.
void World_StepBonusCounter();
// Announces award event n (1..12) once per game: text, cue 46, overlay and the
// award queued for the online service. Other numbers are ignored.
void World_AnnounceEvent(int32_t event);
// The world's reaction to a hit on the player.
void World_RumbleHit();

// World operations whose behaviour is not built yet. Each is a clearly named
// stand-in that changes nothing the world step relies on, so the step runs in
// its full order meanwhile; the real operation replaces it by name.
#pragma once

#include <cstdint>

#include "game/world/world_vec.h"
#include "runtime/memory/be.h"

struct WorldObject;

// The behaviour of a target type (0..11): the target keeps its state.
void Placeholder_World_TargetBehaviour(vell::GuestAddr target, vell::GuestAddr header, int32_t type);
// Score by type, bonus countdown and marker of a destroyed target: nothing.
void Placeholder_World_UpdateBonus(vell::GuestAddr target, vell::GuestAddr vertices,
                                   vell::GuestAddr surfaceRecord, vell::GuestAddr header);
// A bonus pickup is released at once.
int32_t Placeholder_World_CollectPickup(vell::GuestAddr bonus);
// Particle emitters of rings, single particles, pictures and words (kinds 1, 3,
// 5, 6, 7, 9, 11, 13, 14 and the word frames of kinds 1 and 2): no particle is made.
void Placeholder_World_EmitRing(vell::GuestAddr header, int32_t amount, float speed, WorldVec p);
void Placeholder_World_EmitWord(vell::GuestAddr header, WorldVec p, int32_t wordIndex);
void Placeholder_World_EmitOtherKind(vell::GuestAddr header, uint32_t kind, int32_t amount, WorldVec p);
// Scoring: no points are added.
void Placeholder_World_AddScore(int32_t points);
// Announcement of an award event: nothing is shown or queued.
void Placeholder_World_AnnounceEvent(int32_t event);
// A target's random shot (Part of the spawns made by targets): none.
void Placeholder_World_TargetFireChance(vell::GuestAddr target, vell::GuestAddr header, int32_t kind,
                                        int32_t variant);
// A multiplier token touching the player: nothing is taken.
void Placeholder_World_MultiplierUp(WorldObject& token);
// A type-1 target taking a player point: it keeps crawling.
void Placeholder_World_TakePlayerPoint(WorldObject& target);
// The rumble and hit answer of a hit on the player: nothing.
void Placeholder_World_RumbleHit();
// A type-0 projectile (pulled and caught by the player): it keeps its state.
void Placeholder_World_UpdatePulledProjectile(vell::GuestAddr object, vell::GuestAddr header);

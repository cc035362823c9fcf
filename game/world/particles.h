// Particles: bursts of 15 kinds taken from the world's particle pool, and the
// drawing of one particle as a streak of points.
#pragma once

#include <cstdint>

#include "game/world/world_vec.h"
#include "runtime/memory/be.h"

struct WorldObject;

// Starts a burst of `kind` (0..14) at the three floats at `position`. Mode 0
// takes the position as it is, any other mode maps it onto the playfield
// (mode 2 also computes the direction kind 12 flies along).
void World_EmitParticles(vell::GuestAddr position, vell::GuestAddr header, vell::GuestAddr vertices,
                         vell::GuestAddr surfaceRecord, int32_t kind, int32_t mode, int32_t amount);
// The same with the registered world's header and surface, then clears
// ParticleLifeBonus.
void World_EmitParticlesOnSurface(vell::GuestAddr position, int32_t kind, int32_t mode, int32_t amount);
// Without the surface, and only while a world element is registered.
void World_EmitParticlesFlat(vell::GuestAddr position, int32_t kind, int32_t mode, int32_t amount);
// Host-side form for the world's own callers: the position is given by value.
void World_EmitParticlesAt(WorldVec position, int32_t kind, int32_t mode, int32_t amount);

// Emits the particle's streak into the open point batch.
void World_DrawParticle(vell::GuestAddr particle);

// The emitters of kinds 0, 4, 8, 10 and 12.
void World_EmitKind0(vell::GuestAddr header, int32_t amount, WorldVec p);
void World_EmitKind4(vell::GuestAddr header, int32_t amount, WorldVec p);
void World_EmitKind8(vell::GuestAddr header);
void World_EmitKind10(vell::GuestAddr header, int32_t amount, WorldVec p);
void World_EmitKind12(vell::GuestAddr header, int32_t amount, WorldVec p, WorldVec direction);

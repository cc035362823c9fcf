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
void World_EmitParticlesOnSurface(vell::GuestAddr position, int32_t kind, int32_t mode,
                                  int32_t amount);
// Without the surface, and only while a world element is registered.
void World_EmitParticlesFlat(vell::GuestAddr position, int32_t kind, int32_t mode, int32_t amount);
// Host-side form for the world's own callers: the position is given by value.
void World_EmitParticlesAt(WorldVec position, int32_t kind, int32_t mode, int32_t amount);

// How many bursts of a kind (0..14) have taken at least one particle from the
// pool since the process started (0 for other kinds): what the world has
// shown, for the tests of the sample data.
uint64_t World_ParticleBurstsOfKind(int32_t kind);
// How many points the particles of bursts of a kind (0..14) have handed to a
// point batch since the process started (0 for other kinds): what of those
// bursts the world has drawn.
uint64_t World_ParticlePointsDrawnOfKind(int32_t kind);

// The random draws a burst's particles take: a damping draw (-0x7FF..0x800)
// and a velocity draw (-0x1FFF..0x2000), each one crt::rand call.
int32_t World_ParticleDampingDraw();
int32_t World_ParticleVelocityDraw();

// Emits the particle's streak into the open point batch.
void World_DrawParticle(vell::GuestAddr particle);

// A particle colour (red, green, blue, alpha) and the four colours a particle
// moves between over its life.
struct ParticleColour {
    float r, g, b, a;
};
struct ParticleColours {
    ParticleColour headFrom, tailFrom, headTo, tailTo;
};
// Moves the head of particlesFree to particlesActive and places it at p with its
// whole trail; null when the pool is empty.
WorldObject* World_TakeParticle(vell::GuestAddr header, WorldVec p);
// Zero acceleration, the colours, and a colour phase from zero to the unit over
// the particle's life.
void World_FinishParticle(WorldObject& particle, const ParticleColours& colours);

// The emitters of kinds 0, 4, 8, 10 and 12.
void World_EmitKind0(vell::GuestAddr header, int32_t amount, WorldVec p);
void World_EmitKind4(vell::GuestAddr header, int32_t amount, WorldVec p);
void World_EmitKind8(vell::GuestAddr header);
void World_EmitKind10(vell::GuestAddr header, int32_t amount, WorldVec p);
void World_EmitKind12(vell::GuestAddr header, int32_t amount, WorldVec p, WorldVec direction);

// Rings of kinds 1, 3 (white to red) and 11 (lane colour), sparks of kinds 5 and 9.
void World_EmitKind1(vell::GuestAddr header, int32_t amount, float speed, WorldVec p);
void World_EmitKind11(vell::GuestAddr header, int32_t amount, float speed, WorldVec p);
void World_EmitKind5(vell::GuestAddr header, int32_t amount, WorldVec p, float speed);
// A picture (a null-ended list of row texts, '*' cells) at level 0..8; at level 8
// it drifts toward the camera's eye.
void World_EmitKind6(vell::GuestAddr header, WorldVec p, vell::GuestAddr picture, int32_t level);
// A word in the dot-matrix font's glyphs, at a random size: kind 7 (also 1, 2 and
// 13) and kind 14 (numbers).
void World_EmitKind7(vell::GuestAddr header, WorldVec p, vell::GuestAddr word);
void World_EmitKind14(vell::GuestAddr header, WorldVec p, vell::GuestAddr text);

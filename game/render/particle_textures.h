// The last start-up textures: each one a small particle simulation described
// by the image's ParticleTextureList. Particles move in straight lines, pulse
// with the sine table and leave a glowing trace in the colour buffer until
// their phase passes its limit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/render/startup_textures.h"
#include "runtime/memory/be.h"

// One group of particles of a texture (60 bytes, in the image).
struct ParticleDescriptor {
    vell::be<int32_t> count;       // particles, at most 256
    vell::be<int32_t> colourGroup; // 0..2: 8 colours of tables A, B, C; < 0: white
    vell::be<float> gain;          // brightness gain
    vell::be<uint32_t> flags;      // kParticle* placement flags
    vell::be<float> xCentre, xSpread, yCentre, ySpread;
    vell::be<float> xVelocityCentre, yVelocityCentre, xVelocitySpread, yVelocitySpread;
    vell::be<float> startPhase, phaseLimit, phaseStep;
};
static_assert(sizeof(ParticleDescriptor) == 60);
static_assert(offsetof(ParticleDescriptor, xVelocityCentre) == 32);
static_assert(offsetof(ParticleDescriptor, startPhase) == 48);

// Placement flags: a value placed by index (else random), mirrors of the odd
// particles' index-placed positions, and negated velocities of odd particles.
inline constexpr uint32_t kParticleXByIndex = 0x01;
inline constexpr uint32_t kParticleYByIndex = 0x02;
inline constexpr uint32_t kParticleXVelocityByIndex = 0x04;
inline constexpr uint32_t kParticleYVelocityByIndex = 0x08;
inline constexpr uint32_t kParticleMirrorX = 0x10;
inline constexpr uint32_t kParticleMirrorY = 0x20;
inline constexpr uint32_t kParticleNegateXVelocity = 0x40;
inline constexpr uint32_t kParticleNegateYVelocity = 0x80;

// One particle in the particle buffer (36 bytes).
struct ParticleRecord {
    vell::be<uint32_t> alive;
    vell::be<float> x, y, xVelocity, yVelocity;
    vell::be<float> phase, phaseStep, phaseLimit;
    vell::be<uint32_t> colour; // 0x00RRGGBB
};
static_assert(sizeof(ParticleRecord) == 36);

inline constexpr uint32_t kParticleCapacity = 256;
inline constexpr uint32_t kParticleBufferBytes = kParticleCapacity * sizeof(ParticleRecord);
// Simulation steps of one descriptor at most: a table whose phases never pass
// their limits would otherwise never end.
inline constexpr uint32_t kParticleStepLimit = 1u << 16;

// Places the descriptor's particles in the particle buffer and simulates them
// to the end, depositing into the colour buffer. False when the descriptor or a
// buffer cannot be read.
bool Tex_DrawParticleDescriptor(vell::GuestAddr descriptor, vell::GuestAddr colourBuffer,
                                vell::GuestAddr particleBuffer);

namespace render {

// Makes one texture per list entry into the next static records.
void BuildParticleTextures(vell::GuestAddr colourBuffer, StaticRecordSequence& records);

} // namespace render

// The particle sprite field (element type 1): up to 1,024 particles streaming
// through a depth band, born in waves on a disc or in a box, fading in and out
// near the band's ends, drawn each frame as turned sprites or as small solids.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/display/element_types.h"
#include "runtime/memory/guest_memory.h"

using vell::be;
using vell::GuestAddr;

inline constexpr int32_t kParticleRecords = 1024;

namespace particle_sprites {
// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue).
namespace param {
inline constexpr int kCount = 0;                   // records in use
inline constexpr int kSpawnMax = 1;                // most particles spawned in one step
inline constexpr int kSpawnInterval = 2;           // reload value of the spawn countdown
inline constexpr int kExtentA = 3;                 // box width, or the disc's outer radius
inline constexpr int kExtentB = 4;                 // box height, or the disc's inner radius
inline constexpr int kColour = 5;                  // ColourRamps entry 256 + this: red and green
inline constexpr int kTexture0 = 6, kTexture1 = 7; // bound when non-zero
inline constexpr int kAlphaScale = 8;              // 256: the fade level itself
inline constexpr int kDrawingMode = 9;
inline constexpr int kRollBase = 10, kRollSpread = 11;
inline constexpr int kBlue = 12;
inline constexpr int kOptions = 13;              // kSpawnOnDisc, kMirrorZ
inline constexpr int kStyle = 14;                // 0 flat sprites, else solids
inline constexpr int kDetail = 15;               // count and twist of the solid drawings
inline constexpr int kCentreX = 0, kCentreY = 1; // float parameters from here: the spawn centre
inline constexpr int kDepthBound = 2;            // particles live between it and its negation
inline constexpr int kSizeX = 3, kSizeY = 4, kSizeZ = 5;
inline constexpr int kVelocityX = 6, kJitterX = 7;
inline constexpr int kVelocityY = 8, kJitterY = 9;
inline constexpr int kSpeedZ = 10, kJitterZ = 11;           // the speed is subtracted
inline constexpr int kSpinX = 12, kSpinY = 13, kSpinZ = 14; // the z spin is negated
inline constexpr int kTexture2 = 15;                        // bound when above the base value
} // namespace param
inline constexpr int32_t kSpawnOnDisc = 1, kMirrorZ = 2; // bits of the options
} // namespace particle_sprites

struct ParticleRecord {
    be<float> position[3];
    be<float> velocity[3];
    be<float> spin[3];
    be<float> size[3];
    be<float> rotation[3];
    be<int32_t> state;   // -1 free, 0 live
    be<uint32_t> colour; // 0xRRGGBBAA; the alpha byte follows the fade
    be<float> fade;
    be<float> roll;
    be<float> rollRate;
};
static_assert(sizeof(ParticleRecord) == 80);
static_assert(offsetof(ParticleRecord, state) == 60);

// The type-1 handler (the layer matrix is the dispatcher's copy of the view).
void Element01_Run(GuestAddr element, GuestAddr layerMatrix);
// Set-up: allocates what is missing, empties the field and runs 600 silent steps.
void Element01_Alloc(GuestAddr element);
// One step without drawing.
void Element01_SilentStep(GuestAddr element);
// Fills one record as a new particle.
void Element01_SpawnParticle(GuestAddr record, GuestAddr element);
// Free routine of type 1.
void Element01_Destroy(GuestAddr element);

// Drawing: one turned quad into the open batch; one particle in the solid
// style (matrix slot 0 and its drawing); the double cone under the current
// matrix slot.
void Element01_EmitSpriteQuad(float width, float height, float angle, uint32_t colour,
                              const float position[3]);
void Element01_DrawParticle(const float rotation[3], const float position[3], GuestAddr layerMatrix,
                            uint32_t colour, GuestAddr element);
void Element01_DrawDoubleCone(int32_t segments, int32_t startAngle, int32_t alpha,
                              int32_t texRepeats, float r1, float r2, float r3, float height,
                              float twist, uint32_t colour);

// Registers type 1 in the element-type table.
void ParticleField_RegisterElementTypes();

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

struct ParticleRecord {
    be<float> position[3];
    be<float> velocity[3];
    be<float> spin[3];
    be<float> size[3];
    be<float> rotation[3];
    be<int32_t> state; // -1 free, 0 live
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
void Element01_EmitSpriteQuad(float width, float height, float angle, uint32_t colour, const float position[3]);
void Element01_DrawParticle(const float rotation[3], const float position[3], GuestAddr layerMatrix,
                            uint32_t colour, GuestAddr element);
void Element01_DrawDoubleCone(int32_t segments, int32_t startAngle, int32_t alpha, int32_t texRepeats, float r1,
                              float r2, float r3, float height, float twist, uint32_t colour);

// Registers type 1 in the element-type table.
void ParticleField_RegisterElementTypes();

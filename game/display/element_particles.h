// Particle fields: the faces of layer shapes drawn as textured quads and
// triangles, optionally pushed out along their first corner and spun about it.
// Type 7 draws the shapes of the main set's first eight layers in fixed
// colours (and sizes its own layer's render target); type 31 draws up to four
// of them with its own transform, textures, push-out, spin and colour.
#pragma once

#include <cstdint>

#include "game/display/element_types.h"
#include "runtime/memory/be.h"

using vell::GuestAddr;

namespace particle_field {
// Parameter numbers of the type-7 element: int parameters (Element.IntValue)
// and float parameters (Element.FloatValue).
namespace param {
inline constexpr int kWidthPower = 0, kHeightPower = 1; // the layer's size: 2 to these powers
inline constexpr int kTargetOptions = 7;  // bits 1 and 0: the target's options A and B
inline constexpr int kWorldDrawFlags = 9; // of the layer pass; binding slot 7 is pointed at it
inline constexpr int kAngleZ = 9, kAngleX = 10, kAngleY = 11; // float parameters from here
inline constexpr int kDepth = 12;                             // times the field depth
} // namespace param
} // namespace particle_field

namespace styled_particle_field {
// Parameter numbers of the type-31 element.
namespace param {
inline constexpr int kTexturePairs = 0; // 0..7: shape k takes textures 2k and 2k + 1
inline constexpr int kDrawingMode = 8;
inline constexpr int kColourBits = 9; // ORed into the corner colours
inline constexpr int kRepeatU = 10,
                     kRepeatV = 11;          // texture repeats (also read by Element_DrawParticles)
inline constexpr int kX = 0, kY = 1, kZ = 2; // float parameters from here: the translation
inline constexpr int kAngleZ = 3, kAngleX = 4, kAngleY = 5;
inline constexpr int kScaleX = 6, kScaleY = 7, kScaleZ = 8;
inline constexpr int kPush = 9;                             // push-out factor
inline constexpr int kSpin = 10;                            // spin angle
inline constexpr int kAxisX = 11, kAxisY = 12, kAxisZ = 13; // spin axis
inline constexpr int kAlpha = 14;                           // alpha factor
} // namespace param
} // namespace styled_particle_field

struct ParticleAxis {
    float x, y, z;
};

// Draws every face of a LayerShape (null: nothing at all). Textures of 1 and up
// are bound to samplers 0 and 1. With an element its integer parameters 10 and
// 11 repeat the texture and the corner colours are taken from the vertices;
// without one the colour word is used as it is. The random generator is seeded
// with a constant for the faces' spin axes and afterwards continues from a
// value drawn before.
void Element_DrawParticles(GuestAddr shape, int32_t texture0, int32_t texture1, float push,
                           float spin, float alphaFactor, ParticleAxis axis, uint32_t colour,
                           GuestAddr element);

// Type 7; view: the address of the pass's view copy.
void Element07_Run(GuestAddr element, GuestAddr layer, GuestAddr view);
// Type 31.
void Element31_Run(GuestAddr element, GuestAddr view);

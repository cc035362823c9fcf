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

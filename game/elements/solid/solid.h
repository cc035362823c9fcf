// The procedural solid element (type 16): a model generated in one of eight
// styles from the element's parameters, recorded through the batcher into the
// retained slot its int parameter 14 names, and redrawn from that slot every
// frame under a tilt from player 0's trigger outputs. The slot's texture number
// and drawing mode are published in GameState ModelTexture and ModelMode, for
// the world draw pass and the set piece that draw the same slots.
#pragma once

#include <cstdint>

#include "game/display/element_types.h"
#include "game/elements/elements_b_globals.h"
#include "runtime/memory/be.h"

using vell::GuestAddr;

struct Element;

namespace solid {

// The batch target that records a style's model into its retained slot.
inline constexpr int32_t kRecordTarget = 7;

// What the frame computes on every build and hands to the style.
struct BuildContext {
    int32_t slot = 0;
    int32_t ringCount = 0; // int parameter 0 + 1
    int32_t stepCount = 0; // int parameter 1 + 1
    uint32_t colour[4] = {}; // palette entries of int parameters 4..7, alpha cleared
    int32_t alpha[4] = {};   // int parameters 8..11
    float size[4] = {};      // kSizeScale x float parameters 4..7
    float angle[4] = {};     // kAngleScale x float parameters 0..3
    float step[3] = {};      // float parameters 8..10
    elements_b::Vec3 corner[4];
    GuestAddr shapeRotation = 0; // 4x4 matrix in guest memory
    float texScaleInput = 0.0f;  // float parameter 13
};

// Fixed seeds of the seeded styles (0 for the unseeded styles 2 and 3).
uint32_t StyleSeed(int32_t style);

// The eight styles. Each opens its batch into the context's slot, emits its
// vertices and closes it; the frame seeds the random sequence around the
// seeded ones.
void Element16_BuildStyle0(const Element& e, BuildContext& c);
void Element16_BuildStyle1(const Element& e, BuildContext& c);
void Element16_BuildStyle2(const Element& e, BuildContext& c);
void Element16_BuildStyle3(const Element& e, BuildContext& c);
void Element16_BuildStyle4(const Element& e, BuildContext& c);
void Element16_BuildStyle5(const Element& e, BuildContext& c);
void Element16_BuildStyle6(const Element& e, BuildContext& c);
void Element16_BuildStyle7(const Element& e, BuildContext& c);

// Vertex and piece builders; they emit into the batch the style opened.
void Element16_EmitVertex(elements_b::Vec3 position, uint32_t colour, elements_b::Vec3 attribute, float u,
                          float v, float s);
void Element16_BuildFlatSquare(uint32_t colour, float halfSize);
void Element16_BuildTurnedQuad(uint32_t colour, GuestAddr matrix, float offset, float halfWidth,
                               float halfHeight);
void Element16_BuildBipyramid(GuestAddr matrix, uint32_t colour, int32_t swapYZ, float baseZ, float halfSize,
                              float apexHeight1, float apexHeight2);

// A point through a matrix (Vec_TransformCoord by way of a scratch vector).
elements_b::Vec3 TransformCoord(GuestAddr matrix, elements_b::Vec3 p);
// The per-face random value: Rand_Float(kJitterRange) - kJitterOffset.
float FaceValue();

} // namespace solid

// The type-16 handler: build on request or every run, then draw the slot.
void Element16_Run(GuestAddr element, GuestAddr view);

// Registers type 16 in the element-type table.
void Solid_RegisterElementTypes();

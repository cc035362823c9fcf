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

// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue). A style reads its angles, sizes and
// step factors (and the five values from 11) as its own part gives them.
namespace param {
inline constexpr int kRings = 0;    // first loop count minus 1
inline constexpr int kSteps = 1;    // second loop count minus 1
inline constexpr int kSegments = 2; // a third count minus 1, of the styles that take one
inline constexpr int kColours = 4;  // 4..7: palette entries of colours A..D
inline constexpr int kAlphas = 8;   // 8..11: alphas the styles combine with them
inline constexpr int kStyle = 12;   // 0..7
inline constexpr int kFlags = 13;   // mirror bits 0x1..0x8, shape angles, kStaticModel, extra faces
inline constexpr int kSlot = 14;    // retained slot 1..16
inline constexpr int kTexture = 15; // bound when the slot is drawn
inline constexpr int kAngleA = 0, kAngleB = 1, kAngleC = 2,
                     kAngleD = 3; // floats from here: times the angle scale
inline constexpr int kSizeA = 4, kSizeB = 5, kSizeC = 6, kSizeD = 7; // times the size scale
inline constexpr int kStepX = 8, kStepY = 9, kStepZ = 10;            // per-step factors
inline constexpr int kOffsetX = 11, kOffsetY = 12;   // style values: offsets (or centre)...
inline constexpr int kTexScale = 13;                 // ...texture scale...
inline constexpr int kStretchX = 14, kStretchY = 15; // ...and stretch
} // namespace param
// Bits of the flags parameter besides the mirror bits.
inline constexpr int32_t kShapeAngleZ = 0x10, kAngleOffsetZ = 0x20;
inline constexpr int32_t kShapeAngleY = 0x40, kAngleOffsetY = 0x80;
inline constexpr int32_t kShapeAngleX = 0x100, kAngleOffsetX = 0x200;
inline constexpr int32_t kStaticModel = 0x400; // once built, the slot is reused
inline constexpr int32_t kExtraFaceA = 0x800, kExtraFaceB = 0x1000;

// What the frame computes on every build and hands to the style.
struct BuildContext {
    int32_t slot = 0;
    int32_t ringCount = 0;   // int parameter 0 + 1
    int32_t stepCount = 0;   // int parameter 1 + 1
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
void Element16_EmitVertex(elements_b::Vec3 position, uint32_t colour, elements_b::Vec3 attribute,
                          float u, float v, float s);
void Element16_BuildFlatSquare(uint32_t colour, float halfSize);
void Element16_BuildTurnedQuad(uint32_t colour, GuestAddr matrix, float offset, float halfWidth,
                               float halfHeight);
void Element16_BuildBipyramid(GuestAddr matrix, uint32_t colour, int32_t swapYZ, float baseZ,
                              float halfSize, float apexHeight1, float apexHeight2);

// A point through a matrix (Vec_TransformCoord by way of a scratch vector).
elements_b::Vec3 TransformCoord(GuestAddr matrix, elements_b::Vec3 p);
// The per-face random value: Rand_Float(kJitterRange) - kJitterOffset.
float FaceValue();

} // namespace solid

// The type-16 handler: build on request or every run, then draw the slot.
void Element16_Run(GuestAddr element, GuestAddr view);

// Registers type 16 in the element-type table.
void Solid_RegisterElementTypes();

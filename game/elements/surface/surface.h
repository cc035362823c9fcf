// The playfield surface (element type 10) and the camera that follows the
// player over it and draws it (element type 18). Type 10 builds the grid of
// game/core/surface_grid.h from four profile curves, fills it once per
// set-up and records its mesh into retained batch slot 1; type 18 places the
// eye and target on the grid, publishes the camera matrices, and redraws the
// mesh for the world draw pass in up to two textured passes.
#pragma once

#include <cstdint>

#include "game/display/element_types.h"
#include "runtime/memory/be.h"

using vell::GuestAddr;

namespace playfield_surface {
// Parameter numbers of the surface element (type 10): int parameters
// (Element.IntValue) and float parameters (Element.FloatValue). Curves A and B
// are the point curves, C and D the step curves of the same two profiles.
namespace param {
inline constexpr int kProfileA = 0, kProfileB = 1; // of curves A/C and B/D
inline constexpr int kGrowthA = 3, kGrowthB = 6;   // of A's and B's turn scale; C's and D's step
inline constexpr int kOffsetC = 4, kOffsetD = 7;   // y added after centring
inline constexpr int kLift = 5;                    // of the checker cells along the normal
inline constexpr int kOptions = 8;                 // k* option bits; bits 4-5 the surface mode
inline constexpr int kScaleAX = 0, kScaleAY = 1;   // float parameters from here: curve A's points
inline constexpr int kOffsetAX = 2, kOffsetAY = 3; // after centring
inline constexpr int kPhaseA = 4;                  // turn phase
inline constexpr int kStepA = 5;                   // step length
inline constexpr int kScaleBX = 6, kScaleBY = 7;   // curve B likewise
inline constexpr int kOffsetBX = 8, kOffsetBY = 9;
inline constexpr int kPhaseB = 10;
inline constexpr int kStepB = 11;
inline constexpr int kTurnScaleA = 12, kTurnScaleB = 13;
inline constexpr int kDepthStep = 14; // between the grid's rows
} // namespace param
// Bits of the options parameter.
inline constexpr int32_t kLiftRows = 0x01,
                         kLiftColumns = 0x02; // checker lift every fourth row, column
inline constexpr int32_t kColourColumns = 0x04, kColourRows = 0x08; // colour stripes
inline constexpr int32_t kNegateTurnA = 0x40, kNegateTurnB = 0x80;
inline constexpr int32_t kOptionBit = 0x100; // published in SurfaceOptionBit
inline constexpr int kModeShift = 4;         // bits 4-5: SurfaceMode
} // namespace playfield_surface

namespace surface_camera {
// Parameter numbers of the camera element (type 18). Pass A (flags 0x8000)
// and pass B (0x20) each have textures, a drawing mode, the scales of the two
// texture-coordinate sets and their scroll speeds; pass A also a model offset
// and scale.
namespace param {
inline constexpr int kModeB = 0;     // drawing mode of pass B
inline constexpr int kTexturesB = 1; // 1..3: samplers 0..2 of pass B (bound when non-zero)
inline constexpr int kTexturesA = 9; // 9..11: samplers 0..2 of pass A (1 and 2 when non-zero)
inline constexpr int kModeA = 12;
inline constexpr int kOffsetZA = 13;               // model offset z of pass A
inline constexpr int kScaleUB0 = 0, kScaleVB0 = 1; // float parameters from here; each plus one
inline constexpr int kAngle0 = 2, kAngle1 = 3;     // rotations of texture 0 and 1 in both passes
inline constexpr int kScaleUA0 = 4, kScaleVA0 = 5;
inline constexpr int kScaleUB1 = 6, kScaleVB1 = 7;
inline constexpr int kScaleUA1 = 8, kScaleVA1 = 9;
inline constexpr int kModelScaleA = 10;              // plus one
inline constexpr int kOffsetYA = 11;                 // model offset y of pass A
inline constexpr int kScrollB0 = 12, kScrollB1 = 13; // scroll speeds of textures 0 and 1
inline constexpr int kScrollA0 = 14, kScrollA1 = 15;
} // namespace param
} // namespace surface_camera

// Surface set-up: (re)builds the curves, vertex block, record and alpha map
// and registers and publishes them. A failed allocation stops the set-up
// before anything is written through the missing block.
void Element10_Setup(GuestAddr element);
// Free routine of type 10: releases the four blocks and withdraws the
// registration and publication that name them.
void Element10_Destroy(GuestAddr element);
// The type-10 handler: registration, set-up on request, the fill and the mesh
// once after every set-up.
void Element10_Run(GuestAddr element);
// Normals, row closing and the mesh of the registered surface into slot 1.
void Element10_BuildMesh(GuestAddr surface);
// Normals of the rows firstRow - 1 .. firstRow + rows and the columns
// firstColumn .. firstColumn + columns + 1 of a 65-column vertex block.
void Element10_ComputeNormals(GuestAddr vertices, int32_t firstColumn, int32_t firstRow,
                              int32_t columns, int32_t rows);

// The camera update: eye, target and up in the surface's record, the camera's
// direction, projection (also the screen matrix) and view.
void Element18_UpdateCamera(GuestAddr camera, GuestAddr surface, GuestAddr layerMatrix);
// With a camera element: registers it and updates the camera. Without one (the
// world draw pass, flags 0x8000 and/or 0x20): draws the surface mesh.
void Element18_Run(GuestAddr camera, GuestAddr matrix, uint32_t flags);
// One textured pass of the surface mesh with its two animated texture matrices.
void Element18_DrawSurfacePass(GuestAddr camera, int32_t pass, float uScaleA, float vScaleA,
                               float uScaleB, float vScaleB);
// Free routine of type 18: a destroyed camera is no longer the registered one.
void Element18_Destroy(GuestAddr element);

// Registers types 10 and 18 in the element-type table.
void Surface_RegisterElementTypes();

// The playfield surface (element type 10) and the camera that follows the
// player over it and draws it (element type 18). Type 10 builds the grid of
// game/elements/surface_grid.h from four profile curves, fills it once per
// set-up and records its mesh into retained batch slot 1; type 18 places the
// eye and target on the grid, publishes the camera matrices, and redraws the
// mesh for the world draw pass in up to two textured passes.
#pragma once

#include <cstdint>

#include "game/display/element_types.h"
#include "runtime/memory/be.h"

using vell::GuestAddr;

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

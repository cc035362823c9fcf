// The textured faces element (type 11): a box of six faces, each with its own
// texture, cut into N x N tiles whose corners bulge out of the face plane by a
// shared symmetric profile and whose tiles can be spread apart.
#pragma once

#include <cstdint>

#include "game/display/element_types.h"
#include "runtime/memory/be.h"

using vell::GuestAddr;

namespace faces {
// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue).
namespace param {
inline constexpr int kFaceTextures = 0; // 0..5: texture of face 0..5; 0 leaves the face out
inline constexpr int kAlpha = 6;
inline constexpr int kDrawingMode = 7;               // above 0 the blue byte is set too
inline constexpr int kRepeats = 8;                   // texture repeats across a face
inline constexpr int kBlue = 9;                      // only with a drawing mode above 0
inline constexpr int kTiles = 10;                    // tiles per face edge minus 2
inline constexpr int kTexture1 = 12, kTexture2 = 13; // bound when non-zero
inline constexpr int kOptions = 14;                  // bit 0: mirrored texture repeat
inline constexpr int kX = 0, kY = 1,
                     kZ = 4; // float parameters from here: the translation (y negated)
inline constexpr int kSizeX = 2, kSizeY = 3, kSizeZ = 5;
inline constexpr int kAngleY = 6, kAngleX = 7, kAngleZ = 8;
inline constexpr int kCurvature = 9; // of the bulge
inline constexpr int kBulgeBase = 10;
inline constexpr int kSpacingX = 11, kSpacingY = 12, kSpacingZ = 13; // between the tiles
} // namespace param
} // namespace faces

// The type-11 handler (the layer matrix is the dispatcher's copy of the view).
void Element11_Run(GuestAddr element, GuestAddr layerMatrix);
// One face (0..5; others draw an empty batch) of tiles under the current slot.
void Element11_DrawFace(int32_t face, uint32_t colour, GuestAddr bulgeTable, int32_t repeats,
                        uint8_t rowCount, uint8_t columnCount, uint8_t depthCount,
                        GuestAddr element, float sx, float sy, float sz);

// Registers type 11 in the element-type table.
void Faces_RegisterElementTypes();

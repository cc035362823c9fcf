// The playfield layers of the sample level scene and the template ids of the
// surface, camera, solids, particles and faces (gen_elements_b.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "game/elements/image_layout_elements_b.h"
#include "tools/mkgamedata/scene_library_writer.h"

namespace mkgamedata {

inline constexpr uint8_t kSurfaceTemplate =
    img::elements_b_layout::kFirstTemplate;                      // element_type::kPlayfieldSurface
inline constexpr uint8_t kCameraTemplate = kSurfaceTemplate + 1; // element_type::kSurfaceCamera
inline constexpr uint8_t kSolidTemplates =
    kSurfaceTemplate + 2; // element_type::kProceduralSolid, styles 0..7 in slots 2..9
inline constexpr uint8_t kParticleTemplate =
    kSurfaceTemplate + 10;                                       // element_type::kParticleSprites
inline constexpr uint8_t kFacesTemplate = kSurfaceTemplate + 11; // element_type::kTexturedFaces
// A procedural solid (type 16) that records its model for the world draw pass
// and never draws it itself (its visible word is 0).
inline constexpr uint8_t kModelTemplate = kSurfaceTemplate + 12;

// The world draw flags of a level's world layer (integer parameter 9 of its
// type-7 element): the surface in both passes, the lane overlay (lines, points,
// walls, strips, charge marker), the streamer trails with their end points, the
// beam and its spark, and the line list. The fixed overlay square (0x20000) is
// left out: it lays the last frame's whole picture on an 8-unit square at the
// world's origin, a thumbnail in the lane ahead of the ship that players took
// for a pickup.
inline constexpr int32_t kLevelWorldDrawFlags =
    0x8020 | 0x40 | 0x100 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x10000 | 0x40000;

// What sets one level's playfield apart from another's: the surface's profile
// numbers of its curves A/C and B/D (0 flat, 1 a valley, 2 a wave, 3 a shallow
// valley), its surface mode, the turn of its curves and the drawing mode of
// its textured pass.
struct PlayfieldLook {
    int32_t profileA = 1;
    int32_t profileB = 1;
    // Option bits of the surface (its integer parameter 8) added to its
    // template's: the surface mode in bits 0x30 (1 closed at the near edge, 2
    // at the far edge, 3 all round) and 0x40 / 0x80, which turn curve A / B
    // the other way.
    int32_t surfaceBits = 0;
    // The drawing mode of the camera's pass A (world draw flag 0x8000), the
    // pass that shows the surface (pass B's ring texture adds next to nothing
    // to it): 0 the square texture in the mesh's colours under the colour
    // waves; 34 the mesh's colours alone, scaled by the player colour value
    // (a quarter while nothing raises it), a steady checker a quarter as bright
    // that reads no texture.
    int32_t surfaceDrawingMode = 0;
};

// Appends a layer of solids of the given styles (0..7); style s records the
// model of retained slot 2 + s.
void AddSolidsLayer(SceneSpec& scene, std::span<const uint8_t> styles);

// The type-7 element that ends a layer drawn over the picture of the layers
// before it: a layer's last element sets its projection mode, and mode 1 keeps
// what the shared 512 x 512 surface holds instead of clearing it, so the last
// such layer's picture holds the whole play. It gives the layer its world draw
// flags too.
SceneElementSpec LayerOverPrevious(int32_t worldDrawFlags);

// Appends two layers: the particle field (sparks streaming high above the
// play) and the textured faces; the models of the world draw pass, recorded
// without being drawn where they are made: the ship's guns, beads and body
// (slots 2, 5 and 7), the styles' models of the shots, projectiles and bonuses
// (slots 3, 6 and 9) and the targets' models in slots 4, 8 and 10..13, each
// target model in a shape and colour of its own.
void AddModelLayers(SceneSpec& scene);

// Appends two layers drawn over the layers before them: the layer clock, the
// surface, the player, the game world, the camera and the world draw flags of
// the surface, the lane overlay and the player's lines; the world draw of the
// player with its bead chains and the world's objects.
void AddPlayfieldLayers(SceneSpec& scene, const PlayfieldLook& look = {});

} // namespace mkgamedata

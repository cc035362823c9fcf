// The ElementType codes (Element.Type): what an element of each code draws or
// does. Codes 25, 28 and 29 have no handler; template ids of the sample data
// equal these codes.
#pragma once

#include <cstdint>

namespace element_type {
enum ElementType : int32_t {
    kLayerClock = 0,           // steps the layer clock and its oscillators
    kParticleSprites = 1,      // particle sprite field
    kSourcePlot = 2,           // curves of the modulation sources
    kParametricSurface = 3,    // parametric surface
    kShapeTrails = 4,          // trails of copies of a shape
    kDrawingMode = 5,          // published as DrawingModeElement, runs nothing
    kFeedbackQuad = 6,         // quad textured with the layer's own target
    kParticleField = 7,        // draws the layers' shapes; sets the world draw flags
    kQuadFrames = 8,           // nested quad frames
    kTexturedQuad = 9,         // the feedback quad with a texture of its own
    kPlayfieldSurface = 10,    // the playfield surface grid
    kTexturedFaces = 11,       // textured faces
    kLayerCamera = 12,         // the layer's projection and view
    kPlayer = 13,              // the player and its PlayerAvatar
    kGameWorld = 14,           // the game world
    kTunnel = 15,              // the tunnel and its camera ride
    kProceduralSolid = 16,     // a procedural solid recorded into a model slot
    kObjectMap = 17,           // the map of the world's active targets
    kSurfaceCamera = 18,       // the camera over the playfield surface
    kGlowRings = 19,           // glow rings
    kHudPanel = 20,            // the HUD panel and score counter
    kDotText = 21,             // dot-matrix text
    kTrailField = 22,          // the trail field
    kHistoryPlot = 23,         // the parameter history plot
    kSetPiece = 24,            // the set piece's main element
    kSpringChains = 26,        // spring chains
    kPyramidTube = 27,         // the pyramid-cell tube
    kShapeCopies = 30,         // echo and mirror copies of the layer's shape
    kStyledParticleField = 31, // up to four layers' shapes in a style of its own
    kShapeBuilder = 32,        // builds the layer's shape
    kRenderState = 33,         // render-state flags and the vertex shader
    kSetPiecePass = 34,        // the set piece's next pass, without an element
};
} // namespace element_type

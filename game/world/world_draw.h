// The world draw pass: after each layer's elements the display engine hands it
// the layer's draw flags word, and it draws the parts of the game world that the
// word selects (models of the objects, quads of projectiles and after-images,
// markers, incoming objects and particles as points, the playfield surface).
#pragma once

#include <cstdint>

#include "game/world/world_vec.h"
#include "runtime/memory/be.h"

struct WorldObject;

// Bits of the draw flags word.
namespace world_draw {
inline constexpr int32_t kPlayer = 0x1;
inline constexpr int32_t kGatherObjects = 0x2;
inline constexpr int32_t kGatherTargets = 0x4;
inline constexpr int32_t kSpentShots = 0x8;
inline constexpr int32_t kSurfaceA = 0x20;
inline constexpr int32_t kTrailEnds = 0x40;
inline constexpr int32_t kMarkers = 0x80;
inline constexpr int32_t kLaneRows = 0x100;
inline constexpr int32_t kIncoming = 0x200;
inline constexpr int32_t kParticles = 0x400;
inline constexpr int32_t kLaneCorners = 0x800;
inline constexpr int32_t kLaneWalls = 0x1000;
inline constexpr int32_t kLaneStrips = 0x2000;
inline constexpr int32_t kSparkQuad = 0x4000;
inline constexpr int32_t kSurfaceB = 0x8000;
inline constexpr int32_t kLines = 0x10000;
inline constexpr int32_t kOverlayQuad = 0x20000;
inline constexpr int32_t kChargeQuad = 0x40000;
// What survives of the word while the game is in phase 3.
inline constexpr int32_t kPhase3Mask = 0x38F26;

inline constexpr int32_t kModelSlots = 16;
// Guard-band discard of lines, also the dot count scale of fading dots.
inline constexpr float kLineDiscard = 4.0f;
// Above this level progress the player's streamer trails and their tips are
// not drawn.
inline constexpr float kTrailCutoff = 1.0f;
inline constexpr int32_t kModelsPerSlot = 200;
} // namespace world_draw

// Registers the pass with the display engine.
void WorldDraw_Register();

// The surface camera's draw of the playfield surface mesh, which the pass runs
// with its flags when they ask for a surface pass (kSurfaceA, kSurfaceB) and
// the layer pass's view matrix. The surface camera's type registers it; none
// registered: the pass draws no surface.
using WorldSurfaceDrawFn = void (*)(vell::GuestAddr matrix, uint32_t flags);
void WorldDraw_RegisterSurfaceDraw(WorldSurfaceDrawFn draw);

// The pass: draws what `flags` selects into the current layer.
void WorldDraw_Run(int32_t flags);

// The objects gathered as models by the last pass, per model slot.
int32_t WorldDraw_ModelCount(int32_t slot);
vell::GuestAddr WorldDraw_ModelAt(int32_t slot, int32_t i);

// A camera-facing textured square of the object: its transform into matrix slot
// 0, its texture into sampler 0 and four vertices into the open quad batch.
void WorldDraw_Target(vell::GuestAddr object, vell::GuestAddr vertices,
                      vell::GuestAddr surfaceRecord, vell::GuestAddr viewMatrix);
void WorldDraw_TargetPrimitive(const WorldObject& object);
// The square's half size for the object's age.
float WorldDraw_TargetSize(const WorldObject& object);

// Two vertices of a segment (six floats at `segment`) into an open segment batch.
void WorldDraw_Line(vell::GuestAddr segment, uint32_t colour0, uint32_t colour1);
// `steps` points along a segment into an open point batch, crawling with the
// frame counter; moves the segment's start point.
void WorldDraw_DashedLine(vell::GuestAddr segment, int32_t steps, uint32_t colour0,
                          uint32_t colour1);
// A marker's picture as points on the surface grid, peeling off as it fades.
void WorldDraw_ObjectPoints(vell::GuestAddr marker, vell::GuestAddr vertices);
// A row of `amount` x the line discard dots from a toward b, spaced by the
// player's charge and fading out along the row; nothing without a published
// player or while its charge truncates to 0.
void WorldDraw_FadingDots(uint32_t colour, WorldVec a, WorldVec b, float amount);
// One point at the tip of each streamer trail the player's pickup level lights.
void WorldDraw_Marker(vell::GuestAddr player);
// An incoming object as points: its newest trail entries in its queue colour
// and, once launched, four white points at its landing place.
void WorldDraw_SurfacePoints(vell::GuestAddr object, vell::GuestAddr vertices,
                             vell::GuestAddr surfaceRecord);

/*
 * Draws the world in one pass: camera, player, models, spent shots, surface, lines, points and
 * finally the lane quads and overlays. Objects are first gathered by model slot, so that a slot's
 * texture and mode are bound once for all its models; the same tables later supply a point for
 * each model. Matrix slot 0 normally holds the view copy, and steps that replace it are followed
 * by a reset. The scratch vectors and matrices in the world globals are shared, so their contents
 * last only until the next square is drawn.
 */
#include "game/world/world_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/player_avatar.h"
#include "game/core/surface_grid.h"
#include "game/display/element_types.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/colour.h"
#include "game/services/vector.h"
#include "game/world/image_layout_world.h"
#include "game/world/particles.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_context.h"
#include "game/world/world_draw_models.h"
#include "game/world/world_draw_player.h"
#include "game/world/world_frame.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "platform/gfx/gfx.h"

using vell::GuestAddr;
using namespace world_draw;

namespace {

// Constants of the pass.
constexpr float kC0 = 0.0f;
constexpr float kC1 = 1.0f;
constexpr float kLineClip = 2.0f;
constexpr float kPointClip = 2.0f;
constexpr float kPointSize = 3.0f;
// Taken from a marker's phase once per pass, so a marker loses 1.0 of phase in about 50 unpaused
// passes.
constexpr float kMarkerFadeStep = 0.02f;
// Target squares: the axis constant, the degenerate-axis limit and the scales.
constexpr float kAxisU2x = -1.0f;
// Below this length a rotation axis is treated as having no direction and is replaced.
constexpr float kDegenerateAxis = 1e-4f;
constexpr float kTargetScaleXY = 0.004f;
constexpr float kTargetScaleZ = 1.0f;
// Dotted lines and marker pictures.
constexpr float kDashPhaseScale = 0.125f;
constexpr float kMarkerDepthScale = 2.0f;
constexpr float kMarkerDepthOffset = 0.0f;
constexpr float kMarkerFlatScale = 0.05f;
constexpr int32_t kGridColumns = int32_t(kSurfaceColumns);
// First and last grid rows on which marker pictures may put points; picture rows outside them are
// cut off.
constexpr int32_t kMarkerFirstRow = 5;
constexpr int32_t kMarkerLastRow = 123;
constexpr uint32_t kStaticTexture = 6;

// Objects gathered as models in the current pass.
int32_t g_modelCounts[kModelSlots];
// Stays null until a surface drawer is registered, and the surface step is then skipped.
WorldSurfaceDrawFn g_surfaceDraw = nullptr;
// Entries beyond a slot's count are left over from earlier passes and must not be read.
GuestAddr g_models[kModelSlots][kModelsPerSlot];

GuestAddr ViewAddr()
{
    return WorldBlock::AddressOf(World_Globals().drawView);
}
GuestAddr MatrixAddr(int i)
{
    return WorldBlock::AddressOf(World_Globals().drawMatrices[i]);
}
GuestAddr PointAddr(int i)
{
    return WorldBlock::AddressOf(World_Globals().drawPoints[i]);
}

// Puts the view copy back into matrix slot 0. Drawing a square leaves that square's own transform
// there, and whatever came next would otherwise be drawn relative to it.
void SlotReset()
{
    Mat_SetSlot(ViewAddr(), 0);
}

void SetGuardBand(vell::GuestBlock& state, float discard, float clip)
{
    GuestAddr device = state[gs::GraphicsDevice];
    Gfx_SetGuardBandHorzDiscard(device, discard);
    Gfx_SetGuardBandVertDiscard(device, discard);
    Gfx_SetGuardBandHorzClip(device, clip);
    Gfx_SetGuardBandVertClip(device, clip);
}

// Stages the four values in the world globals because the batch takes an address, then sends them
// as one constant at register 20.
void SetRegister20(float x, float y, float z, float w)
{
    vell::be<float>* r = World_Globals().drawRegister;
    r[0] = x;
    r[1] = y;
    r[2] = z;
    r[3] = w;
    Batch_SetExtraConstants(WorldBlock::AddressOf(World_Globals().drawRegister), 1, 20);
}

void ModelSlotState(vell::GuestBlock& state, int32_t slot)
{
    Tex_BindSlot0(state[gs::ModelTexture][uint32_t(slot)]);
    Shader_SelectDrawingMode(state[gs::ModelMode][uint32_t(slot)]);
}

// Files the object under its model slot; a slot beyond the table or a full slot
// refuses it (the object is then not drawn as a model this pass).
bool Gather(GuestAddr object)
{
    // Only the low byte of variant chooses the slot, so 0x102 files under slot 2. The byte cannot
    // be negative, which is why only the upper bound is tested.
    const int32_t slot = int32_t(uint32_t(World_Object(object)->variant) & 0xFFu);
    if (slot >= kModelSlots || g_modelCounts[slot] >= kModelsPerSlot)
        return false;
    g_models[slot][g_modelCounts[slot]++] = object;
    return true;
}

template <class F> void Walk(GuestAddr head, F&& f)
{
    for (GuestAddr o = head; o != 0;) {
        // The next link is read before the call, because the callback may move the object to
        // another list and so rewrite its links.
        GuestAddr next = World_Object(o)->next;
        f(o);
        o = next;
    }
}

// The acos of a dot product of unit vectors, which rounding may leave just
// outside [-1, 1].
float SafeAcos(float x)
{
    return float(std::acos(double(std::clamp(x, -1.0f, 1.0f))));
}

} // namespace

void WorldDraw_Register()
{
    ElementType_RegisterWorldDraw(&WorldDraw_Run);
}

void WorldDraw_RegisterSurfaceDraw(WorldSurfaceDrawFn draw)
{
    g_surfaceDraw = draw;
}

int32_t WorldDraw_ModelCount(int32_t slot)
{
    return slot >= 0 && slot < kModelSlots ? g_modelCounts[slot] : 0;
}

GuestAddr WorldDraw_ModelAt(int32_t slot, int32_t i)
{
    // The count is 0 for a slot outside the table, so this single test also guards the slot index.
    return i >= 0 && i < WorldDraw_ModelCount(slot) ? g_models[slot][i] : 0u;
}

void WorldDraw_Run(int32_t flags)
{
    vell::GuestBlock state = Game_State();
    // The early returns here and below come before the counts are cleared, so a skipped pass
    // leaves the previous pass's models readable through the accessors.
    if (!state)
        return;
    GuestAddr worldElement = state[gs::RegisteredType14Element];
    if (worldElement == 0u || Game_WorldElementsReady() == 0)
        return;
    GuestAddr surface = state[gs::RegisteredType10Element];
    if (surface == 0u)
        return;
    GuestAddr player = World_ElementPrivate(state[gs::RegisteredType13Element], 0);
    GuestAddr header = World_ElementPrivate(worldElement, 0);
    GuestAddr record = World_ElementPrivate(surface, 0);
    GuestAddr vertices = World_ElementPrivate(surface, 1);
    const WorldHeader* h = World_Header(header);

    std::fill(std::begin(g_modelCounts), std::end(g_modelCounts), 0);

    // Camera.
    Mat_SetScreenMatrix(state.addressOf(gs::WorldScreenMatrix));
    // Later resets load this copy rather than the state's matrix, so the copy must be made before
    // the first one.
    Mat_Copy(state.addressOf(gs::WorldViewMatrix), ViewAddr());
    SlotReset();
    ModelSlotState(state, 2);

    WorldDrawPlayerSide side;
    side.playerAddr = player;
    side.player = player == 0u ? nullptr : vell::Memory().as<PlayerAvatar>(player);
    side.vertices = vertices;
    side.record = record;
    side.lineCount = WorldDraw_LineCountCopy();
    // The mask is applied before the flags are handed to the helpers, so they skip the same steps
    // as this function during level select.
    if (Game_Phase(state) == PhaseLevelSelect)
        flags &= kPhase3Mask;
    side.flags = flags;
    WorldDraw_PhaseCharge(side.player);

    // The player's pieces with slot 2's texture and mode, then its bead chains
    // with slot 5's.
    if (player != 0u && (flags & kPlayer) != 0) {
        WorldDraw_Player(player, vertices, record, ViewAddr(), 2);
        ModelSlotState(state, 5);
        WorldDraw_PlayerExtras(player, vertices, record, ViewAddr());
        SlotReset();
    }

    if (h != nullptr && (flags & kGatherObjects) != 0) {
        // Position leads for shots, bonuses and projectiles: the contact position is overwritten
        // with it, but only if the object found room in a slot.
        Walk(h->shotsActive, [](GuestAddr o) {
            if (Gather(o)) {
                WorldObject& w = *World_Object(o);
                w.onSurface = 1;
                std::memcpy(w.contactPosition, w.position, sizeof(w.position));
            }
        });
        Walk(h->targetsDying, [](GuestAddr o) {
            WorldObject& w = *World_Object(o);
            // A dying target of type 1 is marked as off the surface and keeps both its positions.
            // The other types take the opposite copy to shots: the position is set back to the
            // contact position, even if the slot is full.
            if (w.type == 1) {
                if (Gather(o))
                    w.onSurface = 0;
                return;
            }
            std::memcpy(w.position, w.contactPosition, sizeof(w.position));
            if (Gather(o))
                w.onSurface = 1;
        });
        Walk(h->bonusesActive, [](GuestAddr o) {
            if (Gather(o)) {
                WorldObject& w = *World_Object(o);
                w.onSurface = 1;
                std::memcpy(w.contactPosition, w.position, sizeof(w.position));
            }
        });
        Walk(h->projectilesActive, [&](GuestAddr o) {
            WorldObject& w = *World_Object(o);
            // Projectiles of these two types are not gathered but drawn at once as squares facing
            // the eye, which is why matrix slot 0 is reset after the walk.
            if (w.type == 1 || w.type == 4) {
                Batch_Begin(render::kQuads, 1, 2);
                WorldDraw_Target(o, vertices, record, ViewAddr());
                Batch_End();
                return;
            }
            if (Gather(o)) {
                w.onSurface = 1;
                std::memcpy(w.contactPosition, w.position, sizeof(w.position));
            }
        });
        SlotReset();
    }
    Tex_BindStatic0(kStaticTexture);
    if (h != nullptr && (flags & kGatherTargets) != 0) {
        // Nothing is written to active targets here; unlike the lists above, they keep the surface
        // flag and positions they came with.
        Walk(h->targetsActive, [](GuestAddr o) { Gather(o); });
        SlotReset();
    }

    // Models, slot by slot.
    SlotReset();
    Shader_SelectVertexShader(6);
    SetRegister20(kC0, kC0, kC0, kC1);
    for (int32_t s = 0; s < kModelSlots; ++s) {
        if (g_modelCounts[s] <= 0)
            continue;
        ModelSlotState(state, s);
        for (int32_t i = 0; i < g_modelCounts[s]; ++i) {
            float fade = World_Object(g_models[s][i])->fade;
            // The object's fade goes into the first three components and the fourth stays 1. It is
            // set anew for each model, since models in one slot may fade differently.
            SetRegister20(fade, fade, fade, kC1);
            WorldDraw_Geometry(g_models[s][i], vertices, record, ViewAddr(), s);
        }
    }
    Shader_SelectVertexShader(0);
    Tex_BindStatic0(kStaticTexture);
    Shader_SelectDrawingMode(0);

    // After-images of shots, each with its own transform and so its own batch.
    if (h != nullptr && (flags & kSpentShots) != 0 && h->shotsSpent != 0u) {
        Walk(h->shotsSpent, [&](GuestAddr o) {
            Batch_Begin(render::kQuads, 1, 2);
            WorldDraw_Target(o, vertices, record, ViewAddr());
            Batch_End();
        });
        SlotReset();
    }

    if ((flags & (kSurfaceA | kSurfaceB)) != 0) {
        if (g_surfaceDraw != nullptr)
            g_surfaceDraw(ViewAddr(), uint32_t(flags));
        SlotReset();
    }

    // Lines: the lane lines, trails, beam and line list.
    SlotReset();
    Shader_SelectVertexShader(7);
    Shader_SelectDrawingMode(0);
    SetGuardBand(state, kLineDiscard, kLineClip);
    WorldDraw_LineSteps(side);

    // Points.
    Batch_SetFloatConstant(kPointSize);
    Shader_SelectVertexShader(3);
    Shader_SelectPointShader(0, 0, 0);
    Tex_BindStatic0(kStaticTexture);
    SetGuardBand(state, kC1, kPointClip);
    // This one point batch stays open down to its end below, so the steps in between may add
    // vertices but must not begin a batch of their own.
    Batch_Begin(render::kPoints, 1, 1);
    if (player != 0u && (flags & kTrailEnds) != 0)
        WorldDraw_Marker(player);
    if (h != nullptr && (flags & kMarkers) != 0) {
        const bool paused = int32_t(state[gs::WorldPaused]) == 1;
        Walk(h->markersActive, [&](GuestAddr m) {
            WorldDraw_ObjectPoints(m, vertices);
            WorldObject& w = *World_Object(m);
            // Pausing stops the fade but not the drawing or the expiry test. A phase of 0.05 is
            // drawn and drops to 0.03, which stays; the next pass draws it and drops it to about
            // 0.01, and the marker moves to the free list.
            if (!paused)
                w.colourPhase = float(w.colourPhase) - kMarkerFadeStep;
            if (float(w.colourPhase) < kMarkerFadeStep)
                World_ListMove(m, World_HeadAddress(header, &WorldHeader::markersActive),
                               World_HeadAddress(header, &WorldHeader::markersFree));
        });
    }
    WorldDraw_LanePoints(side);
    if (h != nullptr && (flags & kIncoming) != 0)
        Walk(h->incomingActive, [&](GuestAddr o) { WorldDraw_SurfacePoints(o, vertices, record); });
    if (h != nullptr && (flags & kParticles) != 0)
        Walk(h->particlesActive, [](GuestAddr p) { World_DrawParticle(p); });
    // Set again so that the model points and dotted lines have size 3 whatever size the steps
    // before them used.
    Batch_SetFloatConstant(kPointSize);
    if ((flags & kGatherObjects) != 0) {
        for (int32_t s = 0; s < kModelSlots; ++s) {
            for (int32_t i = 0; i < g_modelCounts[s]; ++i) {
                const WorldObject& w = *World_Object(g_models[s][i]);
                // Uses the tables gathered earlier in this pass, so an object refused by a full
                // slot gets no point either.
                Batch_PointVertex(w.colourA, w.drawnPoint[0], w.drawnPoint[1], w.drawnPoint[2]);
            }
        }
    }
    WorldDraw_DottedLines(side);
    // A point of colour 0 at the origin, so the batch holds at least one vertex even when no step
    // above added any.
    Batch_PointVertex(0u, kC0, kC0, kC0);
    Batch_End();
    Shader_SelectVertexShader(0);
    Shader_SelectDrawingMode(26);
    SlotReset();
    WorldDraw_LaneQuads(side);
    WorldDraw_OverlayQuad(side);
    WorldDraw_ChargeMarker(side);
}

// Target squares.

float WorldDraw_TargetSize(const WorldObject& object)
{
    // Gives half the side of the square before scaling: the base shifted left by the trail count,
    // plus 50. For type 1 with life 10 and 2 trail points that is 40 + 50 = 90, which the scale of
    // 0.004 turns into 0.36. The mask makes a count of 64 act as 0, while 32 to 63 leave just the
    // 50.
    const uint32_t shift = uint32_t(int32_t(object.trailPoints)) & 63u;
    uint32_t base;
    if (object.type == 1) {
        base = uint32_t(int32_t(object.life));
    } else {
        const float frames = object.lifeFrames;
        int32_t whole;
        // C++ leaves the conversion of NaN or an out-of-range float to int undefined, so NaN is
        // mapped to 0 and the extremes to the nearest limit.
        if (std::isnan(frames))
            whole = 0;
        else if (frames >= 2147483648.0f)
            whole = INT32_MAX;
        else if (frames < -2147483648.0f)
            whole = INT32_MIN;
        else
            whole = int32_t(frames);
        // Other types count from lifeFrames minus life: 30 and 20 give 10. The subtraction is
        // unsigned so that it wraps without undefined behaviour, and a negative difference comes
        // back as negative in the final cast.
        base = uint32_t(whole) - uint32_t(int32_t(object.life));
    }
    // A 32-bit shift: 32 or more leaves nothing.
    const uint32_t shifted = shift >= 32u ? 0u : base << shift;
    return float(int32_t(shifted + 50u));
}

void WorldDraw_TargetPrimitive(const WorldObject& object)
{
    const uint32_t colour = Colour_Lerp(object.colourA, object.colourB, object.colourPhase);
    const float s = WorldDraw_TargetSize(object);
    // The corners lie around the origin in the plane z = 0, each with two sets of texture
    // coordinates. Place, size and facing come entirely from the matrix the caller has loaded.
    Batch_VertexColourTex(colour, kC0, kC0, kC0, kC0, -s, -s, kC0);
    Batch_VertexColourTex(colour, kC1, kC0, kC1, kC0, s, -s, kC0);
    Batch_VertexColourTex(colour, kC1, kC1, kC1, kC1, s, s, kC0);
    Batch_VertexColourTex(colour, kC0, kC1, kC0, kC1, -s, s, kC0);
}

void WorldDraw_Target(GuestAddr objectAddr, GuestAddr vertices, GuestAddr surfaceRecord,
                      GuestAddr viewMatrix)
{
    WorldObject* object = World_Object(objectAddr);
    if (object == nullptr)
        return;
    // Variant 0 uses the common static texture; others use the file numbered one above their low
    // byte, so variant 3 binds file 4.
    if (object->variant == 0)
        Tex_BindStatic0(kStaticTexture);
    else
        Tex_BindFile0(int32_t((uint32_t(int32_t(object->variant)) & 0xFFu) + 1u));

    WorldVec p = World_Load(object->position);
    // With the flag set, position holds surface coordinates and must be mapped into space;
    // otherwise it is already a point in space.
    if (object->onSurface != 0)
        p = World_SurfacePointOf(p, vertices, surfaceRecord);
    const SurfaceRecord* r = vell::Memory().as<SurfaceRecord>(surfaceRecord);
    const WorldVec eye = r == nullptr ? WorldVec{} : WorldVec{r->eye[0], r->eye[1], r->eye[2]};

    // The vector and matrix helpers take guest addresses, so the working vectors are kept in the
    // shared globals instead of on the stack.
    vell::be<float>(&v)[6][3] = World_Globals().drawPoints;
    auto put = [&](int i, WorldVec a) { World_Store(v[i], a); };
    // 0: U1, 1: U2, 2: d, 3: nh, 4: axis1, 5: w then nw.
    put(0, {kC0, kC0, kC1});
    put(1, {kAxisU2x, kC0, kC0});
    put(2, {eye.x - p.x, kC0, eye.z - p.z});
    Vec3_Normalize(PointAddr(2), PointAddr(3));
    const float a1 = Vec3_Dot(PointAddr(3), PointAddr(0));
    // The first turn swings the square's +z towards the eye within the horizontal plane. For an
    // eye offset of 3 in x and 4 in z, the unit direction is (0.6, 0, 0.8), the cosine 0.8 and the
    // angle about 37 degrees, around the axis (0, 3, 0).
    Vec3_Cross(PointAddr(0), PointAddr(2), PointAddr(4));
    // With the eye straight ahead the cross product vanishes. The angle is then 0 and any axis
    // will do, but it needs a length for the rotation to be built.
    if (Vec3_Length(PointAddr(4)) < kDegenerateAxis)
        v[4][2] = kC1;
    Mat_RotationFromVector(MatrixAddr(0), PointAddr(4), SafeAcos(a1));

    const WorldVec w{eye.x - p.x, eye.y - p.y, eye.z - p.z};
    put(5, w);
    Vec3_Normalize(PointAddr(5), PointAddr(5));
    const float a2 = Vec3_Dot(PointAddr(3), PointAddr(5));
    // The second turn tilts the square up or down to the eye. An acos carries no sign, so the axis
    // does: x is -1 for an eye level with or above the object and becomes +1 for one below. An
    // offset of (3, 5, 4) gives a cosine of about 0.707, a tilt of 45 degrees.
    if (w.y < kC0)
        v[1][0] = kC1;
    Mat_RotationFromVector(MatrixAddr(1), PointAddr(1), SafeAcos(a2));
    Mat_Multiply(MatrixAddr(1), MatrixAddr(0), MatrixAddr(0)); // R = R2 x R1

    // Matrix 1 is free again once both turns are merged into matrix 0. Scale and rotation are
    // multiplied ahead of the translation, so the scale shrinks the square and not its distance
    // from the origin.
    Mat_Translation(MatrixAddr(1), p.x, p.y, p.z);
    Mat_Multiply(MatrixAddr(1), viewMatrix, MatrixAddr(1)); // T x M
    Mat_Scaling(MatrixAddr(2), kTargetScaleXY, kTargetScaleXY, kTargetScaleZ);
    Mat_Multiply(MatrixAddr(2), MatrixAddr(0), MatrixAddr(2)); // S x R
    Mat_Multiply(MatrixAddr(2), MatrixAddr(1), MatrixAddr(3));
    // Replaces the view in matrix slot 0 and leaves it so; the caller must reset the slot once its
    // squares are done.
    Mat_SetSlot(MatrixAddr(3), 0);
    WorldDraw_TargetPrimitive(*object);
}

// Lines, points and sprites.

void WorldDraw_Line(GuestAddr segment, uint32_t colour0, uint32_t colour1)
{
    // The segment is six floats, start point then end point. The second texture coordinate runs
    // from texel 0 to 256 along the line.
    const vell::be<float>* s = vell::Memory().as<vell::be<float>>(segment);
    Batch_Colour(colour0);
    Batch_TexCoordTexel(0, 0);
    Batch_TexCoordTexel(0, 0);
    Batch_VertexEntry(s[0], s[1], s[2]);
    Batch_Colour(colour1);
    Batch_TexCoordTexel(0, 256);
    Batch_TexCoordTexel(0, 256);
    Batch_VertexEntry(s[3], s[4], s[5]);
}

void WorldDraw_DashedLine(GuestAddr segment, int32_t steps, uint32_t colour0, uint32_t colour1)
{
    vell::be<float>* s = vell::Memory().as<vell::be<float>>(segment);
    // The phase moves the dots on by an eighth of a step per frame and starts over every 8 frames,
    // which makes them appear to flow. With 4 steps over a length of 8, phase 4 puts the dots at
    // 1, 3, 5 and 7.
    const int32_t phase = int32_t(Game_State()[gs::FrameCounter]) & 7;
    const float fraction = kC1 / float(steps);
    float step[3];
    for (int k = 0; k < 3; ++k)
        step[k] = (float(s[3 + k]) - float(s[k])) * fraction;
    const float offset = kDashPhaseScale * float(phase);
    // The start point inside the caller's segment is itself used as the moving cursor, so the
    // segment is spoilt after the call and must be rebuilt before being used again.
    for (int k = 0; k < 3; ++k)
        s[k] = float(s[k]) + step[k] * offset;
    float t = kC0;
    for (int32_t i = 0; i < steps; ++i) {
        Batch_PointVertex(Colour_Lerp(colour0, colour1, t), s[0], s[1], s[2]);
        for (int k = 0; k < 3; ++k)
            s[k] = float(s[k]) + step[k];
        // The blend ignores the phase offset, so dot number i keeps the same colour while it
        // moves: 0, 0.25, 0.5 and 0.75 of the way for 4 steps.
        t += fraction;
    }
}

void WorldDraw_ObjectPoints(GuestAddr markerAddr, GuestAddr vertices)
{
    const WorldObject* marker = World_Object(markerAddr);
    if (marker == nullptr || vertices == 0u)
        return;
    // Types beyond the picture table have no picture.
    const int32_t type = marker->type;
    if (type < 0 || uint32_t(type) >= img::MarkerPictures.size())
        return;
    const GuestAddr picture = img::MarkerPictures[uint32_t(type)];
    if (picture == 0u)
        return;
    // A picture is a width byte, a height byte and then one palette index per cell, row by row.
    const uint8_t* bytes = vell::Memory().as<uint8_t>(picture);
    const int32_t width = bytes[0], height = bytes[1];
    if (width == 0 || height == 0)
        return;
    auto truncate = [](float f) {
        if (std::isnan(f))
            return 0;
        // The upper limit is the largest float below 2 to the 31st, so the conversion to int
        // cannot overflow.
        return int32_t(std::clamp(f, -2147483648.0f, 2147483520.0f));
    };
    const int32_t x = truncate(marker->position[0]);
    const int32_t y = truncate(marker->position[1]);
    // Centres the picture on x and then shifts it to fit between columns 0 and 64. At width 20, x
    // = 60 ends at column 64 instead of 70, and x = 3 ends at 20 instead of 13. The 64-bit sum
    // keeps a huge x from overflowing.
    int32_t xEnd = int32_t(int64_t(x) + width / 2 > 64 ? 64 : x + width / 2);
    if (xEnd - width < 0)
        xEnd = width;
    const int64_t yStart = int64_t(y) - height / 2;

    // The phase runs the animation in two parts as it falls. From 2 to 1 the points glide from the
    // surface to a flat picture: at 1.75 the pull is 0.25. Below 1 the picture stays flat and its
    // depth grows: at 0.5 the depth is 1.
    const float g = float(marker->colourPhase) - kC1;
    float depth, pull;
    if (g < kC0) {
        depth = -g * kMarkerDepthScale - kMarkerDepthOffset;
        pull = kC1 - kC0;
    } else {
        depth = kC0 * kMarkerDepthScale - kMarkerDepthOffset;
        pull = kC1 - g;
    }
    const SurfaceVertex* grid = vell::Memory().as<SurfaceVertex>(vertices);
    const vell::GuestBlock state = Game_State();
    for (int32_t i = 0; i < height; ++i) {
        const int64_t row = yStart + i;
        if (row < kMarkerFirstRow || row > kMarkerLastRow)
            continue;
        for (int32_t j = 0; j < width; ++j) {
            const uint8_t value = bytes[2 + i * width + j];
            // Cells are laid out from the right-hand column downwards, so the first byte of a row
            // lands on the highest column.
            const int32_t column = xEnd - j;
            // Index 0 is transparent. The column test keeps the lookup below inside the grid row,
            // as a picture wider than the grid can still run over its end.
            if (value == 0 || column < 0 || column >= kGridColumns)
                continue;
            const SurfaceVertex& at = grid[row * kGridColumns + column];
            const WorldVec pos{at.position[0], at.position[1], at.position[2]};
            // Column 32 and row 64 are the centre of the flat picture, with 0.05 per cell: column
            // 52 lies at x = 1 and row 24 at y = -2.
            const WorldVec flat{float(column - 32) * kMarkerFlatScale,
                                float(int32_t(row) - 64) * kMarkerFlatScale, depth};
            // The low byte is forced to full, which is alpha in the palette's packing, so markers
            // are drawn with full alpha whatever their entry holds.
            Batch_PointVertex(uint32_t(state[gs::WorldPalette][value]) | 0xFFu,
                              pos.x + (flat.x - pos.x) * pull, pos.y + (flat.y - pos.y) * pull,
                              pos.z + (flat.z - pos.z) * pull);
        }
    }
}

// The player's pieces: two side pieces at its two points and the body at its
// position, each a retained model stood on the surface; a piece breaks away as
// the break level rises, with a burst the first time. The nine trails hanging
// from the pieces are made here on the player's first drawn frame, warmed up on
// its second, and have their pinned points placed on every drawn frame.
#include <algorithm>
#include <cstddef>

#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/player_avatar.h"
#include "game/core/random.h"
#include "game/core/surface_grid.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/rumble.h"
#include "game/services/trail.h"
#include "game/world/effects.h"
#include "game/world/particles.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_draw_player.h"
#include "game/world/world_draw_surface.h"
#include "game/world/world_globals.h"
#include "game/world/world_player.h"
#include "platform/crt/crt.h"

using vell::GuestAddr;

namespace {

constexpr float kZero = 0.0f;
// Above this level progress the player is not drawn; also the spread of the
// streamers' stiffness, which keeps their ropes below the stiffness at which a
// step of the trail service swings up.
constexpr float kDrawnProgress = 0.75f; // KP
// Break level to piece number: the piece broken is minus the truncated product.
constexpr float kBreakToPiece = -2.0f; // KD
constexpr float kPieceScale =
    0.5f; // KS: the sample models, some tens of units across, half a lane wide
constexpr float kBreakRumble = 0.5f; // KR
// The streamers' rope: drag KT1 - rand(KT2), rest length KA + rand(KG), mass
// rand(KH) + DB, stiffness raised by rand(KP).
constexpr float kDragBase = 1.0f;   // KT1
constexpr float kDragSpread = 0.1f; // KT2
constexpr float kRestBase = 0.4f;   // KA
constexpr float kRestSpread = 0.2f; // KG
constexpr float kMassSpread = 0.5f; // KH
constexpr double kMassBase = 1.0;   // DB

constexpr int32_t kSidePieces[2] = {1, 3};
constexpr int32_t kBody = 4;
constexpr int32_t kBodySlot = 7;
constexpr int32_t kPieceCount = 8;
constexpr int32_t kSideBurst = 150;
constexpr int32_t kBodyBurst = 200;
constexpr int32_t kBurstKind = 3;
constexpr int32_t kSpentVariant = 10;
constexpr int32_t kWarmupSteps = 400;
constexpr int32_t kTrails = 9;
constexpr int32_t kTrailPoints[kTrails] = {6, 6, 4, 16, 30, 30, 30, 30, 30};
constexpr int32_t kTetherEnd = 5; // trails 0 and 1 meet at their point 5
constexpr int32_t kLegEnd = 3;    // trail 2 reaches the body point at its point 3

// Scratch: 0 the pieces' local matrix, 1 a rotation, 2 the placement.
GuestAddr Matrix(int i)
{
    return WorldBlock::AddressOf(World_Globals().pieceMatrices[i]);
}
// Scratch: 0, 1 the side points, 2 the surface point under the player, 3 the
// body piece's point.
GuestAddr Point(int i)
{
    return WorldBlock::AddressOf(World_Globals().piecePoints[i]);
}

GuestAddr TrailAddr(GuestAddr player, int32_t i)
{
    return player +
           uint32_t(offsetof(PlayerAvatar, trails) + sizeof(PlayerTrailSlot) * uint32_t(i));
}

// Address of point j of trail i, or 0 when the trail has no buffer or fewer
// points.
GuestAddr TrailPointAddr(GuestAddr player, int32_t i, int32_t j)
{
    const Trail& t = *vell::Memory().as<Trail>(TrailAddr(player, i));
    if (t.points == 0u || j < 0 || j >= int32_t(t.count))
        return 0u;
    return t.points + uint32_t(sizeof(TrailPoint)) * uint32_t(j);
}

// Places point j of trail i at the three floats at `from`; a trail without
// that point is left alone.
void Pin(GuestAddr player, int32_t i, int32_t j, GuestAddr from)
{
    const GuestAddr to = TrailPointAddr(player, i, j);
    if (to == 0u || from == 0u)
        return;
    vell::be<float>* out = vell::Memory().as<vell::be<float>>(to);
    const vell::be<float>* in = vell::Memory().as<vell::be<float>>(from);
    for (int k = 0; k < 3; ++k)
        out[k] = float(in[k]);
}

GuestAddr FieldAddr(GuestAddr player, const PlayerAvatar& p, const void* field)
{
    return player +
           uint32_t(reinterpret_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&p));
}

// The trails of a new player. Only missing buffers are made, so a trail whose
// buffer could not be had is asked for again without the others being made
// twice; only new streamers get their rope drawn at random.
void MakeTrails(GuestAddr player, GuestAddr body)
{
    World_Globals().playerTrailWarmup = 2;
    const GuestAddr starts[4] = {Point(0), Point(1), Point(2), body};
    for (int32_t i = 0; i < kTrails; ++i) {
        const GuestAddr addr = TrailAddr(player, i);
        Trail& t = *vell::Memory().as<Trail>(addr);
        if (t.points != 0u)
            continue;
        Trail_Create(addr, kTrailPoints[i], i < 4 ? starts[i] : body);
        if (i < 4 || t.points == 0u)
            continue;
        t.drag = kDragBase - Rand_Float(kDragSpread);
        t.restLength = kRestBase + Rand_Float(kRestSpread);
        t.mass = float(double(Rand_Float(kMassSpread)) + kMassBase);
        t.stiffness = float(t.stiffness) + Rand_Float(kDrawnProgress);
    }
}

void PinTrails(GuestAddr player, PlayerAvatar& p, GuestAddr body)
{
    const int32_t tether = avatar::TetherFlags(p);
    if ((tether & 1) != 0)
        Pin(player, 0, 0, Point(0));
    if ((tether & 2) != 0)
        Pin(player, 1, 0, Point(1));
    Pin(player, 2, 0, Point(2));
    for (int32_t i = 3; i < kTrails; ++i)
        Pin(player, i, 0, body);
    Pin(player, 2, kLegEnd, body);
    if ((tether & 3) == 3) {
        Pin(player, 0, kTetherEnd, body);
        Pin(player, 1, kTetherEnd, body);
    } else {
        Pin(player, 1, kTetherEnd, TrailPointAddr(player, 0, kTetherEnd));
    }
}

} // namespace

void WorldDraw_Player(GuestAddr player, GuestAddr vertices, GuestAddr record, GuestAddr view,
                      int32_t sideSlot)
{
    vell::GuestBlock state = Game_State();
    if (player == 0u || Game_Phase(state) == PhaseLevelSelect)
        return;
    PlayerAvatar& p = *vell::Memory().as<PlayerAvatar>(player);
    if (float(avatar::Progress(p)) > kDrawnProgress)
        return;

    // A rising break level breaks away the piece it names; a number beyond the
    // eight pieces breaks nothing.
    if (float(avatar::BreakLevel(p)) > kZero) {
        const int64_t piece =
            -int64_t(crt::trunc_sat(float(avatar::BreakLevel(p)) * kBreakToPiece));
        if (piece >= 0 && piece < kPieceCount)
            avatar::PieceBroken(p)[piece] = 1;
        for (uint32_t lane = 0; lane < 16; ++lane) {
            state[gs::LaneMarksA][lane] = 0;
            state[gs::LaneMarksB][lane] = 0;
        }
    }

    const GuestAddr position = FieldAddr(player, p, &avatar::Position(p));
    World_SurfacePoint(position, Point(2), vertices, record);

    // L = S x (Ry x (Rx x Rz)), all turns by the zero angle.
    Mat_RotationAxis(Matrix(0), 'x', kZero);
    Mat_RotationAxis(Matrix(1), 'z', kZero);
    Mat_Multiply(Matrix(0), Matrix(1), Matrix(0));
    Mat_RotationAxis(Matrix(1), 'y', kZero);
    Mat_Multiply(Matrix(1), Matrix(0), Matrix(0));
    Mat_Scaling(Matrix(1), kPieceScale, kPieceScale, kPieceScale);
    Mat_Multiply(Matrix(1), Matrix(0), Matrix(0));

    auto piece = [&](int32_t number, float x, float y, GuestAddr point, int32_t slot, bool side) {
        WorldDraw_SurfacePatch(int32_t(kSurfaceColumns), Matrix(0), view, Matrix(2), vertices,
                               record, x, y, point);
        Mat_SetSlot(Matrix(2), 0);
        if (avatar::PieceBroken(p)[number] == 0) {
            Batch_DrawRetained(slot);
            WorldDraw_CountStep(WorldDrawStep::Pieces);
            return;
        }
        if (avatar::PieceExploded(p)[number] != 0)
            return;
        if (side) {
            const PlayerVec3& at = avatar::Position(p);
            World_SpawnPoolG4({at.x, at.y, at.z}, kSpentVariant, 1);
        }
        World_EmitParticles(point, state[gs::WorldHeaderPtr], vertices, record, kBurstKind, 0,
                            side ? kSideBurst : kBodyBurst);
        World_Globals().particleLifeBonus = 0;
        if (side)
            Input_RumbleBoth(kBreakRumble);
        avatar::PieceExploded(p)[number] = 1;
    };
    for (int32_t k = 0; k < 2; ++k) {
        const PlayerVec3& at = avatar::Point(p, k);
        piece(kSidePieces[k], at.x, at.y, Point(k), sideSlot, true);
    }
    Tex_BindSlot0(state[gs::ModelTexture][uint32_t(kBodySlot)]);
    Shader_SelectDrawingMode(state[gs::ModelMode][uint32_t(kBodySlot)]);
    piece(kBody, avatar::Position(p).x, avatar::Position(p).y, Point(3), kBodySlot, false);

    const GuestAddr body = FieldAddr(player, p, &avatar::BodyPoint(p));
    if (p.trails[0].points == 0u)
        MakeTrails(player, body);
    int32_t repetitions = 1;
    const int32_t warmup = World_Globals().playerTrailWarmup;
    if (warmup > 0) {
        World_Globals().playerTrailWarmup = warmup - 1;
        if (warmup == 1)
            repetitions = kWarmupSteps;
    }
    for (int32_t n = 0; n < repetitions; ++n) {
        PinTrails(player, p, body);
        if (repetitions < 2)
            continue;
        for (int32_t i = 0; i < kTrails; ++i)
            if (p.trails[i].points != 0u)
                Trail_Update(TrailAddr(player, i));
    }
}

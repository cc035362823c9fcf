/*
 * Turns the surface grid, the lane marks and the player's state into batched lines, points and
 * quads for one pass. Each drawing step takes the same WorldDrawPlayerSide, tests its own flag
 * bits and reads a null player as neutral values or skips the player's part. WorldDraw_PhaseCharge
 * writes the charge that the overlay steps then read, so it has to run before them. The beam steps
 * share the player's BeamStart and the mapped lines share one scratch segment, so each mapping
 * must be drawn before the next one replaces it. Lane points and dotted lines go into a batch the
 * caller has opened; the other steps open and close their own.
 */
#include "game/world/world_draw_player.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/player_avatar.h"
#include "game/core/random.h"
#include "game/core/surface_grid.h"
#include "game/render/batch.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/colour.h"
#include "game/services/trail.h"
#include "game/world/image_layout_world.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_context.h"
#include "game/world/world_draw.h"
#include "game/world/world_globals.h"
#include "game/world/world_player.h"
#include "game/world/world_vec.h"
#include "platform/crt/crt.h"

using vell::GuestAddr;
using namespace world_draw;

namespace {

constexpr float kC0 = 0.0f;
constexpr float kC1 = 1.0f;
// Lanes: 16 lanes of 4 columns between the near row 32 and the far row 95.
constexpr int32_t kLanes = 16;
constexpr int32_t kGridColumns = int32_t(kSurfaceColumns);
constexpr int32_t kNearRow = int32_t(kSurfaceBandFirstRow);
// The last row before the lead-out. Strips reads one row past it, so the grid must hold the first
// lead-out row as well.
constexpr int32_t kFarRow = int32_t(kSurfaceLeadOutFirstRow) - 1;
constexpr uint32_t kLit = 0xFFFFFFFFu;
// The fraction of a lane filled per unit of charge (the charge tops out at 4),
// also the texture step of a strip row.
constexpr float kChargeDepth = 0.25f;
constexpr float kFadeScale = 255.0f;
constexpr float kLaneLineWidth = 3.0f;
// Both ramps in the lane points divide by 16 but stop short of it, so a blend gets close to its
// second colour without reaching it.
constexpr float kRampStep = 1.0f / 16.0f;
constexpr float kDotsThreshold = 0.0f;
constexpr float kWallNear = 1.5f;
constexpr float kWallFar = 3.0f;
// The overlay square, in the world view's frame.
constexpr float kOverlayA = -4.0f;
constexpr float kOverlayB = 4.0f;
constexpr float kOverlayZ = -2.0f;
// The charge marker: its surface column, its drop below the surface point, the
// fades of its two edges and its half sizes.
constexpr float kMarkerColumn = 0.5f;
constexpr float kMarkerDrop = 1.0f;
constexpr float kMarkerFadeA = 255.0f;
constexpr float kMarkerFadeB = 96.0f;
// A picture four times as wide as high, 48 units across: a little more than
// one of the 16 lanes of the playfield, which is about 600 units wide.
constexpr float kMarkerHalfX = 24.0f;
constexpr float kMarkerHalfY = 6.0f;
constexpr float kMarkerFadeStep = 0.02f;
// Beam, sparks and the line list.
constexpr float kBeamWidth = 4.0f;
constexpr float kSparkSpread = 0.1f;
constexpr float kSparkOffset = 0.05f;
constexpr float kLineListWidth = 2.0f;
constexpr float kSparkSizeRange = 1.0f;
constexpr float kSparkSizeBase = 0.5f;
constexpr int32_t kSparks = 14;
constexpr int32_t kDashSteps = 10;
// Of each streamer trail at most the first 15 links are drawn.
constexpr int32_t kStreamerLinks = 15;
constexpr uint32_t kStaticTexture = 6;
constexpr int32_t kLaneTexture = 9;
constexpr int32_t kOverlayObject = 6;
constexpr int32_t kMarkerFileTexture = 13;

// Palette entries of the overlay's colours.
constexpr int32_t kRampNearEndEntry = 34;
constexpr int32_t kRampFarStartEntry = 42;
constexpr int32_t kRampFarEndEntry = 50;

// Indexed by WorldDrawStep and only ever added to until WorldDraw_ClearStepCounts runs; the enum's
// Count entry is the array size, not a counter.
int32_t g_stepCounts[int32_t(WorldDrawStep::Count)];

void Count(WorldDrawStep step)
{
    WorldDraw_CountStep(step);
}

// Turns a host pointer into the player's record back into a guest address by its byte offset. The
// field must lie inside the record at p, and p must be the host view of the address given as
// player.
GuestAddr FieldAddr(GuestAddr player, const PlayerAvatar* p, const void* field)
{
    return player +
           uint32_t(reinterpret_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(p));
}

// The grid is stored row after row and the index is not checked. The right edge of lane 15 asks
// for column 4 * 15 + 4 = 64, so a row needs at least 65 columns.
WorldVec P(GuestAddr vertices, int32_t row, int32_t column)
{
    const SurfaceVertex& v =
        vell::Memory().as<SurfaceVertex>(vertices)[row * kGridColumns + column];
    return {v.position[0], v.position[1], v.position[2]};
}

WorldVec N(GuestAddr vertices, int32_t row, int32_t column)
{
    const SurfaceVertex& v =
        vell::Memory().as<SurfaceVertex>(vertices)[row * kGridColumns + column];
    return {v.normal[0], v.normal[1], v.normal[2]};
}

WorldVec Add(WorldVec a, WorldVec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
WorldVec Scale(WorldVec a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

// What the overlay reads of the player; neutral values without one.
struct PlayerView {
    float charge = kC0;
    float progress = kC0;
    int32_t dimCount = 0;
    float dotsAmount = kC0;
};

PlayerView ViewOf(PlayerAvatar* p)
{
    PlayerView v;
    if (p != nullptr) {
        v.charge = avatar::Charge(*p);
        v.progress = avatar::Progress(*p);
        v.dimCount = p->dimCount;
        v.dotsAmount = p->dotsAmount;
    }
    return v;
}

// The shared values of the lane overlay.
struct LaneColours {
    float t;          // filled fraction of a lane
    uint32_t colourA; // near ends
    uint32_t colourB; // far ends
};

LaneColours LaneColoursOf(const PlayerView& v)
{
    // The fade falls from 255 at progress 0 through 127 at 0.5 to 0 at 1 or beyond, in either
    // direction. The clamp keeps the value from going negative before it becomes unsigned.
    const uint32_t fade =
        uint32_t(crt::trunc_sat(kFadeScale * (kC1 - std::min(std::fabs(v.progress), kC1))));
    // The fade is ORed into the low byte, so it sets that byte exactly only where the palette or
    // world colour leaves it zero. The far colour gets a quarter of it, 63 for a fade of 255. A
    // charge of 2 gives t = 0.5.
    return {v.charge * kChargeDepth, World_PaletteEntry(kLaneColourEntry) | fade,
            World_WorldColour() | (fade >> 2)};
}

// Interpolates on the straight line between the column's near and far points and ignores the rows
// between, so on a curved surface the result need not lie on it. A t of 0 gives the near point, 1
// the far point.
WorldVec Fill(GuestAddr vertices, int32_t column, float t)
{
    const WorldVec near = P(vertices, kNearRow, column);
    return Add(near, Scale(World_Sub(P(vertices, kFarRow, column), near), t));
}

void Vertex(WorldVec p)
{
    Batch_VertexEntry(p.x, p.y, p.z);
}

// A segment of the segment batch: colour and texel row 0 at a, row 256 at b.
void Segment(WorldVec a, uint32_t colourA, WorldVec b, uint32_t colourB)
{
    Batch_Colour(colourA);
    Batch_TexCoordTexel(0, 0);
    Batch_TexCoordTexel(0, 0);
    Vertex(a);
    Batch_Colour(colourB);
    Batch_TexCoordTexel(0, 256);
    Batch_TexCoordTexel(0, 256);
    Vertex(b);
}

// One end of a cross line. Calls must come in pairs, uv 0 and then uv 1, because the segment batch
// joins every two vertices.
void CapVertex(uint32_t colour, float uv, WorldVec p)
{
    Batch_Colour(colour);
    Batch_TexCoord(uv, uv);
    Batch_TexCoord(uv, uv);
    Batch_Normal(kC0, kC1, kC0);
    Vertex(p);
}

// Only a word with all bits set counts as lit; other nonzero marks do not. WorldDraw_Player zeroes
// both sets of marks while the break level is above zero, which puts out the walls, the strips and
// the rows of points.
bool LaneLit(vell::GuestBlock& state, bool far, int32_t lane)
{
    const uint32_t word = far ? uint32_t(int32_t(state[gs::LaneMarksB][uint32_t(lane)]))
                              : uint32_t(int32_t(state[gs::LaneMarksA][uint32_t(lane)]));
    return word == kLit;
}

// Also decides in WorldDraw_PhaseCharge whether level select shows a full charge or none.
bool EndsShown(vell::GuestBlock& state)
{
    return World_FrontEndWords().levelsStarted >= int32_t(state[gs::LevelNumber]);
}

void LaneLines(const WorldDrawPlayerSide& side, const PlayerView& view, const LaneColours& c)
{
    vell::GuestBlock state = Game_State();
    const GuestAddr V = side.vertices;
    const bool ends = EndsShown(state);
    // Turns the dim count into steps of 32: 0 gives 224, 3 gives 128, and 7 or more gives 0. The
    // min keeps a count above 7 from wrapping round in the unsigned value.
    const uint32_t alphaGain = uint32_t(7 - std::min(view.dimCount, 7)) << 5;
    // White with only the low byte varying. With a far fade of 63 and no other low bits in
    // colourB, a dim count of 0 gives 63 | 224 = 255, and a count of 7 leaves 63.
    const uint32_t chargeColour = 0xFFFFFF00u | ((c.colourB | alphaGain) & 0xFFu);
    for (int32_t k = 0; k < kLanes; ++k) {
        const int32_t c0 = 4 * k, c1 = 4 * k + 4;
        // Each lane draws only its left border, as its right one is the next lane's left. The line
        // runs from the near row to the filled depth, so at zero charge it has no length.
        Segment(P(V, kNearRow, c0), c.colourA | 0xFFu, Fill(V, c0, c.t), c.colourB | 0xFFu);
        // Two cap pairs close the lane across its near and far rows; with some charge, a further
        // line crosses it at the filled depth.
        if (ends) {
            CapVertex(c.colourA, kC0, P(V, kNearRow, c0));
            CapVertex(c.colourA, kC1, P(V, kNearRow, c1));
            CapVertex(c.colourB, kC0, P(V, kFarRow, c0));
            CapVertex(c.colourB, kC1, P(V, kFarRow, c1));
            if (view.charge > kC0)
                Segment(Fill(V, c0, c.t), chargeColour, Fill(V, c1, c.t), chargeColour);
        }
        // The last lane has no neighbour to draw its right border, so it is added here, except in
        // surface mode 3.
        if (k == kLanes - 1 && int32_t(state[gs::SurfaceMode]) != 3)
            Segment(P(V, kNearRow, c1), c.colourA | 0xFFu, Fill(V, c1, c.t), c.colourB | 0xFFu);
    }
}

// Trail record i of the player; null without a buffer.
const Trail* TrailOf(const PlayerAvatar& p, int32_t i)
{
    // The slot is read in place as a Trail, so the two types must keep the same leading layout.
    // The pointer is good only as long as the player record is.
    const PlayerTrailSlot& slot = p.trails[i];
    return slot.points == 0u ? nullptr : reinterpret_cast<const Trail*>(&slot);
}

// The index is not checked; the caller keeps j below the trail's count.
WorldVec TrailPointAt(const Trail& t, int32_t j)
{
    return World_Load(vell::Memory().as<::TrailPoint>(t.points)[j].position);
}

// The number of streamers drawn: the pickup level, never more than the streamer
// trails there are.
int32_t StreamerCount(PlayerAvatar& p)
{
    return std::clamp<int32_t>(avatar::PickupLevel(p), 0, kStreamerTrails);
}

// Links from the body point through points 1..15 of each drawn streamer, into
// the open segment batch. A trail shorter than 16 points draws the links it has.
void Streamers(PlayerAvatar& p)
{
    // Written as a negated less-than so that a progress that is not a number also draws nothing.
    if (!(float(avatar::Progress(p)) < kTrailCutoff))
        return;
    const uint32_t colour = World_WorldColour() | 0xCFu;
    for (int32_t i = 0; i < StreamerCount(p); ++i) {
        const Trail* t = TrailOf(p, kFirstStreamerTrail + i);
        if (t == nullptr)
            continue;
        // A trail of n points has n - 1 links, so 30 points are cut to 15 links and 6 points give
        // 5. With one point or none the loop below does not run.
        const int32_t links = std::min(kStreamerLinks, int32_t(t->count) - 1);
        WorldVec prev = World_Load(avatar::BodyPoint(p));
        for (int32_t j = 1; j <= links; ++j) {
            const WorldVec point = TrailPointAt(*t, j);
            Segment(prev, colour, point, colour);
            prev = point;
            Count(WorldDrawStep::Trails);
        }
    }
}

// The result is used as a whole segment. WorldDraw_Line takes two points in a row, as MapLine lays
// them out, so the beam's end has to follow BeamStart directly in the record.
GuestAddr BeamStartAddr(const WorldDrawPlayerSide& side)
{
    return FieldAddr(side.playerAddr, side.player, &avatar::BeamStart(*side.player));
}

// Maps one of the player's surface positions into the beam's start point.
void BeamFrom(const WorldDrawPlayerSide& side, const PlayerVec3& from)
{
    World_SurfacePoint(FieldAddr(side.playerAddr, side.player, &from), BeamStartAddr(side),
                       side.vertices, side.record);
}

// Needs a player; the caller checks for null. Three lines run to the beam's end from the two side
// points and the position, followed by short sparks around that end.
void BeamLines(const WorldDrawPlayerSide& side)
{
    PlayerAvatar& p = *side.player;
    if (avatar::BeamTimer(p) <= 0)
        return;
    // The countdown comes before the progress test, so the beam runs out even while it is not
    // drawn, but it stands still while the world is paused. A timer of 1 still draws here and then
    // reads 0 for any beam step that runs later in the pass.
    if (int32_t(Game_State()[gs::WorldPaused]) == 0)
        avatar::BeamTimer(p) = int32_t(avatar::BeamTimer(p)) - 1;
    if (!(float(avatar::Progress(p)) < kC1))
        return;
    const GuestAddr segment = BeamStartAddr(side);
    BeamFrom(side, avatar::Point(p, 0));
    Tex_BindStatic0(kStaticTexture);
    Batch_SetLineWidth(kBeamWidth);
    Batch_Begin(render::kProjectedSegments, 1, 2);
    WorldDraw_Line(segment, 0x00FFFFFFu, 0xFFFF00FFu);
    // BeamStart is overwritten for each line, so every mapping has to be followed by its draw
    // before the next.
    BeamFrom(side, avatar::Point(p, 1));
    WorldDraw_Line(segment, 0x00FFFFFFu, 0xFFFF00FFu);
    BeamFrom(side, avatar::Position(p));
    WorldDraw_Line(segment, 0xFF00FFFFu, 0xFFFF00FFu);
    PlayerVec3& start = avatar::BeamStart(p);
    for (int32_t i = 0; i < kSparks; ++i) {
        // Each spark starts afresh from the beam's end, so the offsets do not add up. Taking away
        // half the spread centres them on zero in x and y; z is unchanged. After the loop
        // BeamStart holds the last spark, not a point of the player.
        start = avatar::BeamEnd(p);
        start.x = float(start.x) + (Rand_Float(kSparkSpread) - kSparkOffset);
        start.y = float(start.y) + (Rand_Float(kSparkSpread) - kSparkOffset);
        WorldDraw_Line(segment, 0x00000000u, 0xFFFFFFFFu);
    }
    Batch_End();
    Count(WorldDrawStep::Beam);
}

// Record i of the line list mapped onto the surface into the scratch segment.
GuestAddr MapLine(const WorldDrawPlayerSide& side, int32_t i)
{
    WorldLine& line = World_Globals().worldLines[i];
    const GuestAddr segment = WorldBlock::AddressOf(World_Globals().drawSegment);
    World_SurfacePoint(WorldBlock::AddressOf(line.start), segment, side.vertices, side.record);
    World_SurfacePoint(WorldBlock::AddressOf(line.end), segment + 12u, side.vertices, side.record);
    return segment;
}

// Binds no texture of its own: it draws with the lane texture, or with the beam's static one when
// the beam was drawn just before.
void LineList(const WorldDrawPlayerSide& side)
{
    if (side.lineCount == 0)
        return;
    Batch_SetLineWidth(kLineListWidth);
    Batch_Begin(render::kProjectedSegments, 1, 1);
    for (int32_t i = side.lineCount - 1; i >= 0; --i) {
        const WorldLine& line = World_Globals().worldLines[i];
        WorldDraw_Line(MapLine(side, i), line.lineColourStart, line.lineColourEnd);
    }
    Batch_End();
    Count(WorldDrawStep::LineList);
}

// Corners and texture coordinates are matched by index and must go round the edge in order, or the
// quad would cross itself. The same coordinates are passed for both texture pairs.
void Quad(uint32_t colour, const WorldVec (&corners)[4], const float (&uv)[4][2])
{
    for (int i = 0; i < 4; ++i)
        Batch_VertexColourTex(colour, uv[i][0], uv[i][1], uv[i][0], uv[i][1], corners[i].x,
                              corners[i].y, corners[i].z);
}

constexpr float kWallUV[4][2] = {{kC0, kC0}, {kC0, kC1}, {kC1, kC1}, {kC1, kC0}};

void Walls(const WorldDrawPlayerSide& side, vell::GuestBlock& state, bool far)
{
    const int32_t row = far ? kFarRow : kNearRow;
    const float h = far ? kWallFar : kWallNear;
    for (int32_t k = 0; k < kLanes; ++k) {
        if (!LaneLit(state, far, k))
            continue;
        const WorldVec a = P(side.vertices, row, 4 * k), b = P(side.vertices, row, 4 * k + 4);
        // The wall reaches as far below the surface as above it along each corner's normal, so its
        // full height is twice h: 3 normal lengths at the near row, 6 at the far row.
        const WorldVec na = Scale(N(side.vertices, row, 4 * k), h),
                       nb = Scale(N(side.vertices, row, 4 * k + 4), h);
        Quad(kLit, {Add(a, na), World_Sub(a, na), World_Sub(b, nb), Add(b, nb)}, kWallUV);
    }
}

void SparkQuad(const WorldDrawPlayerSide& side)
{
    if (side.player == nullptr || avatar::BeamTimer(*side.player) <= 0)
        return;
    Tex_BindStatic0(kStaticTexture);
    // Half the side of the square, drawn anew on each call, so the spark flickers in size between
    // about 0.5 and 1.5.
    const float s = Rand_Float(kSparkSizeRange) + kSparkSizeBase;
    const WorldVec e = World_Load(avatar::BeamEnd(*side.player));
    const float uv[4][2] = {{kC0, kC0}, {kC1, kC0}, {kC1, kC1}, {kC0, kC1}};
    Quad(World_WorldColour() | 0xFFu,
         {{e.x - s, e.y - s, e.z},
          {e.x + s, e.y - s, e.z},
          {e.x + s, e.y + s, e.z},
          {e.x - s, e.y + s, e.z}},
         uv);
}

// Goes by the far marks alone; a lane lit only at the near row gets no strip.
void Strips(const WorldDrawPlayerSide& side, vell::GuestBlock& state)
{
    for (int32_t k = 0; k < kLanes; ++k) {
        if (!LaneLit(state, true, k))
            continue;
        Tex_BindStatic0(kStaticTexture);
        float w = kC0;
        // Each quad spans rows r to r + 1, so rows 32 to 95 make 64 quads and the last one ends on
        // row 96. The texture coordinate gains 0.25 a row, one whole unit every four rows, and
        // 0.25 adds up without rounding.
        for (int32_t r = kNearRow; r <= kFarRow; ++r) {
            const float uv[4][2] = {
                {kC0, w}, {kC0, w + kChargeDepth}, {kC1, w + kChargeDepth}, {kC1, w}};
            Quad(0xFF4400CFu,
                 {P(side.vertices, r, 4 * k), P(side.vertices, r + 1, 4 * k),
                  P(side.vertices, r + 1, 4 * k + 4), P(side.vertices, r, 4 * k + 4)},
                 uv);
            w += kChargeDepth;
        }
    }
}

} // namespace

// A step outside the enum's range reads as 0, whereas WorldDraw_CountStep does no such check and
// must be given a real step.
int32_t WorldDraw_StepCount(WorldDrawStep step)
{
    const int32_t i = int32_t(step);
    return i >= 0 && i < int32_t(WorldDrawStep::Count) ? g_stepCounts[i] : 0;
}

void WorldDraw_CountStep(WorldDrawStep step)
{
    ++g_stepCounts[int32_t(step)];
}

void WorldDraw_ClearStepCounts()
{
    std::fill(std::begin(g_stepCounts), std::end(g_stepCounts), 0);
}

int32_t WorldDraw_LineCountCopy()
{
    // The writers stop at the list's capacity; a count beyond it is not read past.
    return std::min<int32_t>(World_Globals().worldLineCount, world::kWorldLineCapacity);
}

// Writes the charge into the player's record itself, so it must come before any step takes its
// PlayerView. In phases other than these two the charge is left alone.
void WorldDraw_PhaseCharge(PlayerAvatar* player)
{
    if (player == nullptr)
        return;
    vell::GuestBlock state = Game_State();
    const GamePhaseNumber phase = Game_Phase(state);
    if (phase == PhaseLevelSelect)
        avatar::Charge(*player) = EndsShown(state) ? img::ChargeMaximum() : kC0;
    else if (phase == PhaseTitleMenu)
        avatar::Charge(*player) = img::ChargeMaximum();
}

void WorldDraw_LineSteps(const WorldDrawPlayerSide& side)
{
    const PlayerView view = ViewOf(side.player);
    const LaneColours colours = LaneColoursOf(view);
    Batch_SetLineWidth(kLaneLineWidth);
    // Leaving here also skips the beam countdown and the line list, since both depend on the same
    // flag.
    if ((side.flags & kLines) == 0)
        return;
    Tex_BindStatic0(kLaneTexture);
    Batch_Begin(render::kProjectedSegments, 1, 2);
    LaneLines(side, view, colours);
    // The streamers add to the batch opened for the lane lines and so share its texture and width.
    // The beam and the line list open batches of their own, which is why they wait for Batch_End.
    if (side.player != nullptr)
        Streamers(*side.player);
    Batch_End();
    Count(WorldDrawStep::LaneLines);
    if (side.player != nullptr)
        BeamLines(side);
    LineList(side);
}

void WorldDraw_LanePoints(const WorldDrawPlayerSide& side)
{
    if ((side.flags & (kLaneRows | kLaneCorners)) == 0)
        return;
    vell::GuestBlock state = Game_State();
    const PlayerView view = ViewOf(side.player);
    const LaneColours c = LaneColoursOf(view);
    const GuestAddr V = side.vertices;
    const uint32_t lane = World_PaletteEntry(kLaneColourEntry);
    const uint32_t nearA = lane | 0xFFu, nearB = World_PaletteEntry(kRampNearEndEntry) | 0xFFu;
    const uint32_t farA = World_PaletteEntry(kRampFarStartEntry) | 0x40u;
    const uint32_t farB = World_PaletteEntry(kRampFarEndEntry) | 0x40u;
    auto point = [](uint32_t colour, WorldVec p) {
        Batch_PointVertex(colour, p.x, p.y, p.z);
        Count(WorldDrawStep::LanePoints);
    };
    for (int32_t k = 0; k < kLanes; ++k) {
        // Colours are blended twice: first across the lanes for this lane's near and far colour,
        // then along its depth. Lane 8 gives s = 0.5; lane 15 stops at 0.9375.
        const float s = kC0 + float(k) * kRampStep;
        const uint32_t nearK = Colour_Lerp(nearA, nearB, s), farK = Colour_Lerp(farA, farB, s);
        point(0xFFFFFFFFu, Fill(V, 4 * k, c.t));
        if ((side.flags & kLaneRows) != 0 && LaneLit(state, false, k)) {
            // Fifteen points on each border, every fourth row from 32 to 88, with the depth blend
            // ending at 14 / 16 = 0.875.
            for (int32_t j = 0; j < 15; ++j) {
                const uint32_t colour = Colour_Lerp(nearK, farK, kC0 + float(j) * kRampStep);
                point(colour, P(V, kNearRow + 4 * j, 4 * k));
                point(colour, P(V, kNearRow + 4 * j, 4 * k + 4));
            }
        }
        if ((side.flags & kLaneCorners) != 0 && view.charge > kC0) {
            point(lane | 0xAFu, P(V, kNearRow, 4 * k));
            // The dots sit on the lane's middle column, between the near row and the one after it.
            if (view.dotsAmount > kDotsThreshold && side.player != nullptr)
                WorldDraw_FadingDots(lane | 0xAFu, P(V, kNearRow, 4 * k + 2),
                                     P(V, kNearRow + 1, 4 * k + 2), view.dotsAmount);
            point(lane | 0xAFu, P(V, kNearRow, 4 * k + 4));
            point(lane | 0x7Fu, P(V, kFarRow, 4 * k));
            point(lane | 0x7Fu, P(V, kFarRow, 4 * k + 4));
        }
        // Closes the right side of the last lane under the same condition as in LaneLines.
        if (k == kLanes - 1 && int32_t(state[gs::SurfaceMode]) != 3)
            point(0xFFFFFFFFu, Fill(V, 4 * k + 4, c.t));
    }
}

void WorldDraw_DottedLines(const WorldDrawPlayerSide& side)
{
    if ((side.flags & kGatherObjects) == 0)
        return;
    if (side.player != nullptr && avatar::BeamTimer(*side.player) > 0) {
        PlayerAvatar& p = *side.player;
        const GuestAddr segment = BeamStartAddr(side);
        // The start is mapped again for each line because BeamStart may still hold a spark or
        // another point. Unlike BeamLines, this neither tests the progress nor moves the
        // countdown.
        BeamFrom(side, avatar::Point(p, 0));
        WorldDraw_DashedLine(segment, kDashSteps, 0x00FFFFFFu, 0xFFFF00FFu);
        BeamFrom(side, avatar::Point(p, 1));
        WorldDraw_DashedLine(segment, kDashSteps, 0x00FFFFFFu, 0xFFFF00FFu);
        BeamFrom(side, avatar::Position(p));
        WorldDraw_DashedLine(segment, kDashSteps, 0xFF00FFFFu, 0xFFFF00FFu);
    }
    for (int32_t i = side.lineCount - 1; i >= 0; --i) {
        const WorldLine& line = World_Globals().worldLines[i];
        WorldDraw_DashedLine(MapLine(side, i), kDashSteps, line.dotColourStart, line.dotColourEnd);
    }
}

void WorldDraw_LaneQuads(const WorldDrawPlayerSide& side)
{
    if ((side.flags & (kLaneWalls | kLaneStrips | kSparkQuad)) == 0)
        return;
    vell::GuestBlock state = Game_State();
    Shader_SelectDrawingMode(0);
    Tex_BindStatic0(kStaticTexture);
    // One batch serves the three kinds of quad. SparkQuad and Strips bind a texture while it is
    // open, but it is the one already bound above, so the quads collected so far are not affected.
    Batch_Begin(render::kQuads, 1, 2);
    if ((side.flags & kLaneWalls) != 0) {
        Walls(side, state, false);
        Walls(side, state, true);
    }
    if ((side.flags & kSparkQuad) != 0)
        SparkQuad(side);
    if ((side.flags & kLaneStrips) != 0)
        Strips(side, state);
    Batch_End();
    Count(WorldDrawStep::LaneQuads);
}

void WorldDraw_OverlayQuad(const WorldDrawPlayerSide& side)
{
    if ((side.flags & kOverlayQuad) == 0)
        return;
    Tex_BindObjectAlt0(kOverlayObject);
    Shader_SelectDrawingMode(26);
    Batch_Begin(render::kQuads, 1, 2);
    // A square 8 units wide. In this corner order the first texture coordinate follows x and the
    // second follows y.
    Quad(0xFFFFFFAFu,
         {{kOverlayA, kOverlayA, kOverlayZ},
          {kOverlayA, kOverlayB, kOverlayZ},
          {kOverlayB, kOverlayB, kOverlayZ},
          {kOverlayB, kOverlayA, kOverlayZ}},
         kWallUV);
    Batch_End();
    Count(WorldDrawStep::Overlay);
}

void WorldDraw_ChargeMarker(const WorldDrawPlayerSide& side)
{
    if ((side.flags & kChargeQuad) == 0 || side.player == nullptr)
        return;
    vell::GuestBlock state = Game_State();
    // A negative level timer hides the marker unless the input hold is set.
    if (int32_t(state[gs::LevelTimer]) < 0 && int32_t(state[gs::InputHold]) == 0)
        return;
    // The same fraction that sets the filled depth of the lanes. The marker needs more than 0.02,
    // that is a charge above 0.08.
    const float u = float(avatar::Charge(*side.player)) * kChargeDepth;
    if (!(u > kMarkerFadeStep))
        return;
    // The marker stands on the surface itself: the height of its surface point
    // is the zero constant.
    WorldVec q = World_SurfacePointOf({kMarkerColumn, u, kC0}, side.vertices, side.record);
    q.y -= kMarkerDrop;
    // Relies on the charge staying at 4 or below: then u is at most 1 and both values fit the low
    // byte. A larger one would spill into the colour bits next to it. At charge 2, a is 127 and b
    // is 48.
    const uint32_t a = uint32_t(crt::trunc_sat(u * kMarkerFadeA));
    const uint32_t b = uint32_t(crt::trunc_sat(u * kMarkerFadeB));
    const uint32_t world = World_WorldColour(), lane = World_PaletteEntry(kLaneColourEntry);
    Tex_BindFile0(kMarkerFileTexture);
    Shader_SelectDrawingMode(0);
    Batch_Begin(render::kQuads, 1, 4);
    // The lower edge takes the world colour with the weaker fade, the upper edge the lane colour
    // with the stronger one. The first texture coordinate runs against x, 0 at the +24 side and 1
    // at the -24 side.
    Batch_VertexColourTex(world | b, kC0, kC0, kC0, kC0, q.x + kMarkerHalfX, q.y - kMarkerHalfY,
                          q.z);
    Batch_VertexColourTex(world | b, kC1, kC0, kC1, kC0, q.x - kMarkerHalfX, q.y - kMarkerHalfY,
                          q.z);
    Batch_VertexColourTex(lane | a, kC1, kC1, kC1, kC1, q.x - kMarkerHalfX, q.y + kMarkerHalfY,
                          q.z);
    Batch_VertexColourTex(lane | a, kC0, kC1, kC0, kC1, q.x + kMarkerHalfX, q.y + kMarkerHalfY,
                          q.z);
    Batch_End();
    Count(WorldDrawStep::ChargeMarker);
}

#include "game/world/world_draw_models.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/surface_grid.h"
#include "game/display/element_record.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/services/trail.h"
#include "game/world/image_layout_world.h"
#include "game/world/particles.h"
#include "game/world/surface_mapping.h"
#include "game/world/world_context.h"
#include "game/world/world_draw_surface.h"
#include "game/world/world_frame.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"
#include "platform/crt/crt.h"

using vell::GuestAddr;

namespace {

// Model sizes and shapes. KS is the plain model scale; DS the half size that
// pulses ride on, also the row offset of kind 1's outer copies and the flash
// lost per drawing of kind 2.
constexpr float kQuarterTurn = 1.5707964f; // KQ
constexpr double kFlatTilt = 0.0;          // DA: acos of it, less KQ, tilts flat models
constexpr float kScale = 0.05f;            // KS
constexpr double kHalfSize = 0.03;         // DS
// Kind 1: pulse frequency along y, size of the inner and outer pairs, angles.
constexpr float kPulseFrequency = 0.1f;   // KX, also kind 2's ring radius
constexpr double kInnerSize = 0.05;       // D1
constexpr float kOuterFrequency = 12.0f;  // KW1, also kind 4's x tilt rate
constexpr double kOuterSize = 0.01;       // D2
constexpr double kOuterBase = 0.03;       // D3
constexpr float kOuterTurnA = 6.2831855f; // KW2
constexpr float kOuterTurnB = 3.1415927f; // KW3
// Kind 2: the ring.
constexpr double kRingSize = 0.02;       // D4
constexpr float kRingTurn = 6.2831855f;  // KA, angle per unit of position
constexpr float kRingSweep = 6.2831855f; // KT, shared by the copies
constexpr float kBigSlotFactor = 1.5f;   // KG, also kind 3's z angle rate
constexpr int32_t kBigSlot = 8;
constexpr int32_t kRingCopies = 8;
// Kind 3: a 16-frame triangle pulse; kind 4: a 128-frame one.
constexpr float kThrobStep = 0.004f;     // K3S
constexpr float kThrobDepth = 0.05f;     // K3Z
constexpr float kThrobTurn = 3.1415927f; // K3A
constexpr float kSwellStep = 0.0004f;    // K4S
constexpr float kSwellTurn = 6.2831855f; // K4Z
// Kind 5 size, kind 6 rows.
constexpr float kGateSize = 0.04f;    // K5
constexpr float kGateNearRow = 0.05f; // K6A
constexpr float kGateFarRow = 0.95f;  // K6B
// Kind 7: the pulse rate, the slide per count and the row it slides to.
constexpr float kBeatRate = 0.1f;       // KP
constexpr float kSlidePerCount = 0.01f; // KM
constexpr double kSlideSize = 0.05;     // D7
constexpr float kSlideRow = 1.0f;       // KV
constexpr int32_t kSlideFrames = 100;

// Bead chains: the progress above which the player is not drawn, break level to
// bead number, the tilt and size share of one bead, the size without the
// element's range, the half-step of a segment (also the fixed bead size), the
// pull strength and the turns of the pulls of trails 5 to 8.
constexpr float kDrawnProgress = 1.0f;                                            // KP
constexpr float kBreakToBead = 8.0f;                                              // KB2
constexpr float kBeadShare = 0.2f;                                                // KB
constexpr float kBeadSize = 1.0f;                                                 // KZ
constexpr float kHalfStep = 0.5f;                                                 // KH
constexpr float kPullStrength = 0.02f;                                            // KN
constexpr float kPullTurns[4] = {1.2566371f, 2.5132742f, 3.7699113f, 5.0265484f}; // KR5..KR8
constexpr int32_t kBreakableBeads = 32;
constexpr int32_t kBeadSlot = 5;
constexpr int32_t kTailPoints = 16;
constexpr int32_t kBeadBurst = 20;

GuestAddr Scratch(int i)
{
    return WorldBlock::AddressOf(World_Globals().modelMatrices[i]);
}
enum : int { kS, kRx, kRy, kRz, kLocal, kMove, kOut };

// The acos of a constant or of a normal's component, which may lie just
// outside [-1, 1].
double SafeAcos(double x)
{
    return std::acos(std::clamp(x, -1.0, 1.0));
}

// local = S x (Ry x (Rx x Rz)).
GuestAddr StandardLocal(float sx, float sy, float sz, float ax, float ay, float az)
{
    Mat_Scaling(Scratch(kS), sx, sy, sz);
    Mat_RotationAxis(Scratch(kRx), 'x', ax);
    Mat_RotationAxis(Scratch(kRy), 'y', ay);
    Mat_RotationAxis(Scratch(kRz), 'z', az);
    Mat_Multiply(Scratch(kRx), Scratch(kRz), Scratch(kLocal));
    Mat_Multiply(Scratch(kRy), Scratch(kLocal), Scratch(kLocal));
    Mat_Multiply(Scratch(kS), Scratch(kLocal), Scratch(kLocal));
    return Scratch(kLocal);
}

struct Placement {
    GuestAddr object, vertices, record, view;
    int32_t slot;

    // One copy: the local matrix stood on the surface at (x, y).
    void Draw(GuestAddr local, float x, float y) const
    {
        WorldDraw_SurfacePatch(int32_t(kSurfaceColumns), local, view, Scratch(kOut), vertices,
                               record, x, y, object + uint32_t(offsetof(WorldObject, drawnPoint)));
        Mat_SetSlot(Scratch(kOut), 0);
        Batch_DrawRetained(slot);
    }
};

void DrawFlat(WorldObject& o, const Placement& at)
{
    std::copy(std::begin(o.position), std::end(o.position), std::begin(o.drawnPoint));
    const float c = float(SafeAcos(kFlatTilt) - double(kQuarterTurn));
    const float yaw =
        float(std::atan2(double(float(o.facing[1])), double(float(o.facing[0])))) - kQuarterTurn;
    Mat_RotationAxis(Scratch(kRz), 'z', -(c + float(o.spin)));
    Mat_RotationAxis(Scratch(kRx), 'x', c + float(o.rotationX));
    Mat_RotationAxis(Scratch(kRy), 'y', yaw);
    Mat_Multiply(Scratch(kRx), Scratch(kRz), Scratch(kLocal));
    Mat_Multiply(Scratch(kRy), Scratch(kLocal), Scratch(kLocal));
    Mat_Scaling(Scratch(kS), kScale, kScale, kScale);
    Mat_Multiply(Scratch(kLocal), Scratch(kS), Scratch(kLocal));
    Mat_Translation(Scratch(kMove), o.position[0], o.position[1], o.position[2]);
    Mat_Multiply(Scratch(kMove), at.view, Scratch(kMove));
    Mat_Multiply(Scratch(kLocal), Scratch(kMove), Scratch(kOut));
    Mat_SetSlot(Scratch(kOut), 0);
    Batch_DrawRetained(at.slot);
}

float Sine(float x)
{
    return float(std::sin(double(x)));
}

} // namespace

void WorldDraw_Geometry(GuestAddr objectAddr, GuestAddr vertices, GuestAddr surfaceRecord,
                        GuestAddr view, int32_t slot)
{
    WorldObject* object = World_Object(objectAddr);
    if (object == nullptr || vertices == 0u || surfaceRecord == 0u)
        return;
    WorldObject& o = *object;
    const Placement at{objectAddr, vertices, surfaceRecord, view, slot};
    if (o.onSurface != 1) {
        DrawFlat(o, at);
        return;
    }
    const float zero = img::RestValue(), unit = img::UnitValue();
    const int32_t frame = Game_State()[gs::FrameCounter];
    const float y0 = o.position[1];
    const float x = o.contactPosition[0], y = o.contactPosition[1];
    const float rx = o.rotationX, ry = o.rotationY, spin = o.spin;

    switch (int32_t(o.variant) >> 16) {
    case 1: {
        const float s1 = float(double(Sine(y0 * kPulseFrequency)) * kInnerSize);
        for (float a : {zero, kQuarterTurn})
            at.Draw(StandardLocal(s1, s1, s1, rx, ry, a), x, y);
        const float s2 = float(double(Sine(y0 * kOuterFrequency)) * kOuterSize + kOuterBase);
        const float turns[4] = {y0 * kOuterTurnA, y0 * kOuterTurnA + kQuarterTurn, y0 * kOuterTurnB,
                                kQuarterTurn - y0 * kOuterTurnA};
        const float rows[4] = {float(double(y) - kHalfSize), float(double(y) - kHalfSize),
                               float(double(y) + kHalfSize), float(double(y) + kHalfSize)};
        for (int i = 0; i < 4; ++i)
            at.Draw(StandardLocal(s2, s2, s2, rx, ry, turns[i]), x, rows[i]);
        return;
    }
    case 2: {
        if (o.splitsLeft < 2)
            return;
        const int32_t n = std::min<int32_t>(o.splitsLeft, kRingCopies);
        float s = float(kRingSize * double(float(o.flash)) + kRingSize);
        if (slot == kBigSlot)
            s *= kBigSlotFactor;
        float a = (x + y) * kRingTurn;
        for (int32_t i = 0; i < n; ++i) {
            // local = S x (T x (Rz x Ry)): each copy turned out to its place on the ring.
            Mat_Scaling(Scratch(kS), s, s, s);
            Mat_Translation(Scratch(kMove), (unit + float(o.flash)) * kPulseFrequency, zero, zero);
            Mat_RotationAxis(Scratch(kRy), 'y', y * kRingTurn + ry);
            Mat_RotationAxis(Scratch(kRz), 'z', a);
            Mat_Multiply(Scratch(kRz), Scratch(kRy), Scratch(kLocal));
            Mat_Multiply(Scratch(kMove), Scratch(kLocal), Scratch(kLocal));
            Mat_Multiply(Scratch(kS), Scratch(kLocal), Scratch(kLocal));
            at.Draw(Scratch(kLocal), x, y);
            a += kRingSweep / float(n);
        }
        if (float(o.flash) > zero) {
            o.flash = float(double(float(o.flash)) - kHalfSize);
            if (float(o.flash) < zero)
                o.flash = zero;
        }
        return;
    }
    case 3: {
        const int32_t t3 = std::abs(((frame >> 1) & 7) - 4);
        const float s3 = float(kHalfSize + double(kThrobStep * float(t3)));
        const float turn = o.subState == 0   ? zero
                           : o.subState == 1 ? y * kThrobTurn
                                             : y * kBigSlotFactor;
        at.Draw(StandardLocal(s3, s3, kThrobDepth, rx, ry, spin + turn), x, y);
        return;
    }
    case 4: {
        const int32_t t4 = std::abs((frame & 127) - 64);
        const float s4 = float(kHalfSize + double(kSwellStep * float(t4)));
        at.Draw(StandardLocal(s4, s4, s4, y * kOuterFrequency + rx, ry, x * kSwellTurn + spin), x,
                y);
        return;
    }
    case 5: {
        // Gates beyond the far edge stay hidden until the level is cleared.
        PlayerAvatar* p = World_Player();
        if (!(y0 < unit) && (p == nullptr || avatar::EndFlag(*p) == 0))
            return;
        at.Draw(StandardLocal(kGateSize, kGateSize, kScale, rx, ry, spin), x, y);
        return;
    }
    case 6: {
        const float a = o.floatA;
        const float s6 = Sine(a) * kScale + kGateSize;
        struct Copy {
            float depth, angle, row;
        } copies[4] = {{-s6, a, kGateNearRow},
                       {-s6, a + kQuarterTurn, kGateNearRow},
                       {s6, a, kGateFarRow},
                       {s6, a + kQuarterTurn, kGateFarRow}};
        for (const Copy& c : copies) {
            // local = S x (Rz x (Rx x Ry)).
            Mat_Scaling(Scratch(kS), s6, s6, c.depth);
            Mat_RotationAxis(Scratch(kRx), 'x', rx);
            Mat_RotationAxis(Scratch(kRy), 'y', ry);
            Mat_RotationAxis(Scratch(kRz), 'z', c.angle);
            Mat_Multiply(Scratch(kRx), Scratch(kRy), Scratch(kLocal));
            Mat_Multiply(Scratch(kRz), Scratch(kLocal), Scratch(kLocal));
            Mat_Multiply(Scratch(kS), Scratch(kLocal), Scratch(kLocal));
            at.Draw(Scratch(kLocal), x, c.row);
        }
        return;
    }
    case 7: {
        const float s7 = o.variantFlag != 0
                             ? kScale
                             : float(kHalfSize * double(Sine(spin * kBeatRate)) + kHalfSize);
        at.Draw(StandardLocal(s7, s7, kScale, rx, ry, spin), x, y);
        if (o.countdown == 0)
            return;
        // The second copy slides from the first toward the slide row as the
        // count runs down (a count outside 0..100 slides past either end).
        const float m =
            float(int64_t(kSlideFrames) - int64_t(int32_t(o.countdown))) * kSlidePerCount;
        const float e = float(double(m) * kSlideSize + kHalfSize);
        const float y2 = y + m * (kSlideRow - y);
        o.contactPosition[1] = y2;
        at.Draw(StandardLocal(e, e, kScale, rx, ry, spin), x, y2);
        return;
    }
    default:
        at.Draw(StandardLocal(kScale, kScale, kScale, rx, ry, spin), x, y);
        return;
    }
}

namespace {

const Trail* TrailOf(GuestAddr player, uint32_t k, int32_t minimumPoints)
{
    const Trail* t = vell::Memory().as<Trail>(player + uint32_t(offsetof(PlayerAvatar, trails)) +
                                              uint32_t(sizeof(PlayerTrailSlot)) * k);
    return t->points != 0u && t->count >= minimumPoints ? t : nullptr;
}

WorldVec PointOf(const Trail& t, int32_t i)
{
    return World_Load(vell::Memory().as<TrailPoint>(t.points)[i].position);
}

// The tilt of the surface under a surface position: A from the normal's x, B
// from its z.
struct Tilt {
    float a, b;
};
Tilt TiltAt(WorldVec surfacePosition, GuestAddr vertices, GuestAddr record)
{
    const WorldVec n = World_SurfaceFrameOf(surfacePosition, vertices, record);
    return {float(SafeAcos(double(-n.x)) - double(kQuarterTurn)),
            float(SafeAcos(double(-n.z)) - double(kQuarterTurn))};
}

// One bead at p: ((Ry x (Rx x Rz)) x S) x (T x view), Ry by the zero constant.
void DrawBead(WorldVec p, float size, float az, float ax, GuestAddr view)
{
    Mat_Translation(Scratch(kMove), p.x, p.y, p.z);
    Mat_Multiply(Scratch(kMove), view, Scratch(kMove));
    Mat_Scaling(Scratch(kS), size, size, -size);
    Mat_RotationAxis(Scratch(kRz), 'z', az);
    Mat_RotationAxis(Scratch(kRx), 'x', ax);
    Mat_RotationAxis(Scratch(kRy), 'y', img::RestValue());
    Mat_Multiply(Scratch(kRx), Scratch(kRz), Scratch(kLocal));
    Mat_Multiply(Scratch(kRy), Scratch(kLocal), Scratch(kLocal));
    Mat_Multiply(Scratch(kLocal), Scratch(kS), Scratch(kLocal));
    Mat_Multiply(Scratch(kLocal), Scratch(kMove), Scratch(kOut));
    Mat_SetSlot(Scratch(kOut), 0);
    Batch_DrawRetained(kBeadSlot);
}

struct Chain {
    GuestAddr header, vertices, record, view;
    PlayerAvatar& p;

    // The two beads of each segment of a trail, numbered from `first`. A broken
    // bead leaves the position, angles and size where they were, so the next
    // bead takes its place; its break is shown once with a burst.
    void Beads(const Trail& t, int32_t segments, int32_t first, float& size, float sizeStep,
               float (&angle)[2], const float (&angleStep)[2]) const
    {
        vell::be<int32_t>* broken = avatar::BeadBroken(p);
        vell::be<int32_t>* shown = avatar::BeadExploded(p);
        for (int32_t i = 0; i < segments; ++i) {
            WorldVec at = PointOf(t, i);
            const WorldVec next = PointOf(t, i + 1);
            const WorldVec d{(next.x - at.x) * kHalfStep, (next.y - at.y) * kHalfStep,
                             (next.z - at.z) * kHalfStep};
            for (int32_t j = 0; j < 2; ++j) {
                const int32_t b = first + 2 * i + j;
                if (broken[b] == 0) {
                    DrawBead(at, float(kHalfSize * double(size)), angle[0], angle[1], view);
                    at = {at.x + d.x, at.y + d.y, at.z + d.z};
                    angle[0] += angleStep[0];
                    angle[1] += angleStep[1];
                    size += sizeStep;
                } else if (shown[b] == 0) {
                    WorldGlobals& g = World_Globals();
                    World_Store(g.burstPosition, at);
                    World_EmitParticles(WorldBlock::AddressOf(g.burstPosition), header, vertices,
                                        record, 0, 0, kBeadBurst);
                    g.particleLifeBonus = 0;
                    shown[b] = 1;
                }
            }
        }
    }
};

} // namespace

void WorldDraw_PlayerExtras(GuestAddr playerAddr, GuestAddr vertices, GuestAddr surfaceRecord,
                            GuestAddr view)
{
    vell::GuestBlock state = Game_State();
    if (playerAddr == 0u || !state || vertices == 0u || surfaceRecord == 0u)
        return;
    PlayerAvatar& p = *vell::Memory().as<PlayerAvatar>(playerAddr);
    const GuestAddr playerElement = state[gs::RegisteredType13Element];
    if (p.trails[0].points == 0u || float(avatar::Progress(p)) > kDrawnProgress ||
        Game_Phase(state) == PhaseLevelSelect || playerElement == 0u)
        return;
    // Every trail the chains read must hold its points; a player whose trails
    // could not all be made shows no chains.
    const Trail* tether[2] = {TrailOf(playerAddr, 0, 6), TrailOf(playerAddr, 1, 6)};
    const Trail* leg = TrailOf(playerAddr, 2, 4);
    const Trail* tail = TrailOf(playerAddr, 3, 1);
    if (tether[0] == nullptr || tether[1] == nullptr || leg == nullptr || tail == nullptr)
        return;
    const float zero = img::RestValue();

    // The break level breaks one bead a frame, by number; numbers below 0 or past
    // the breakable beads break none.
    const float breakLevel = avatar::BreakLevel(p);
    const int32_t n = crt::trunc_sat(kBreakToBead * breakLevel);
    if (n >= 0 && n < kBreakableBeads && breakLevel > zero)
        avatar::BeadBroken(p)[n] = 1;

    const Tilt side[2] = {TiltAt(World_Load(avatar::Point(p, 0)), vertices, surfaceRecord),
                          TiltAt(World_Load(avatar::Point(p, 1)), vertices, surfaceRecord)};
    const Tilt body = TiltAt(World_Load(p.displayed), vertices, surfaceRecord);

    float a = kBeadSize, b = kBeadSize;
    if (avatar::ShotLimit(p) > 0) {
        a = Element_At(playerElement)->FloatValue[player_param::kBeadSizeA];
        b = Element_At(playerElement)->FloatValue[player_param::kBeadSizeB];
    }
    const float sizeStep =
        (img::UnitValue() + float(state[gs::GameValues][2])) * (kBeadShare * (b - a));

    const GuestAddr header = World_ElementPrivate(state[gs::RegisteredType14Element], 0);
    const Chain chain{header, vertices, surfaceRecord, view, p};
    WorldVec normal{};
    for (int k = 0; k < 2; ++k) {
        normal = World_SurfaceFrameOf(World_Load(avatar::Point(p, k)), vertices, surfaceRecord);
        float angle[2] = {-side[k].a, side[k].b};
        const float step[2] = {kBeadShare * (side[k].a - body.a),
                               kBeadShare * (body.b - side[k].b)};
        float size = a;
        chain.Beads(*tether[k], 5, 10 * k, size, sizeStep, angle, step);
    }
    float legSize = kHalfStep, legAngle[2] = {zero, zero};
    const float still[2] = {zero, zero};
    chain.Beads(*leg, 3, 20, legSize, zero, legAngle, still);

    // Pulls of the streamer trails: along the normal under side piece 1, turned
    // about z for trails 5 to 8.
    WorldGlobals& g = World_Globals();
    const WorldVec f{normal.x * kPullStrength, normal.y * kPullStrength, normal.z * kPullStrength};
    for (uint32_t t = 3; t <= 8; ++t) {
        Trail& trail =
            *vell::Memory().as<Trail>(playerAddr + uint32_t(offsetof(PlayerAvatar, trails)) +
                                      uint32_t(sizeof(PlayerTrailSlot)) * t);
        if (t <= 4) {
            World_Store(trail.gravity, f);
            continue;
        }
        World_Store(g.burstPosition, f);
        Mat_RotationAxis(Scratch(kRz), 'z', kPullTurns[t - 5]);
        Vec_TransformCoord(Scratch(kRz), WorldBlock::AddressOf(g.burstPosition),
                           playerAddr + uint32_t(offsetof(PlayerAvatar, trails)) +
                               uint32_t(sizeof(PlayerTrailSlot)) * t +
                               uint32_t(offsetof(Trail, gravity)));
    }

    // The tail: one bead per hit of the streak, on the points of trail 3.
    const int32_t beads =
        std::min({int32_t(avatar::HitStreak(p)), kTailPoints, int32_t(tail->count)});
    const float tailSize = float(kHalfSize * double(kHalfStep));
    for (int32_t i = 0; i < beads; ++i)
        DrawBead(PointOf(*tail, i), tailSize, zero, zero, view);
}

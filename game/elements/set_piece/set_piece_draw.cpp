// Everything the set piece shows: the point field on the tube walls, the bands
// of the lit lanes, the items, the flying pieces and the creature, the last
// three as retained models under their own transforms.
#include <cmath>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/core/random.h"
#include "game/elements/set_piece/set_piece.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/vector.h"
#include "platform/crt/crt.h"

namespace {

namespace k = img::set_piece_layout;
using namespace set_piece;

constexpr uint32_t kFieldSeed = 0x62394F37;
constexpr uint32_t kGroupPalette[4] = {25, 32, 48, 52};
constexpr int32_t kFieldTexture = 6;
constexpr int32_t kClawModel = 2;
constexpr int32_t kItemModel = 3;
constexpr int32_t kLimbModel = 5;
constexpr int32_t kCoreModel = 7;
using set_piece::kTrackMask;
constexpr int32_t kBandSegments = kLaneSlots - 1;

// Scratch matrices of the stage state.
enum Matrix : int32_t { kT, kS, kRx, kRy, kRz, kM, kM2, kSpare };

GuestAddr M(int32_t i)
{
    return MatrixAddr(i);
}

// M = S x (Ry x (Rx x Rz)) x T x view, the transform of pieces and claws.
void SpunModel(const vell::be<float> (&at)[3], float ax, float ay, float az, float sxy,
               GuestAddr view)
{
    Mat_Translation(M(kT), at[0], at[1], at[2]);
    Mat_Scaling(M(kS), sxy, sxy, k::VelocityMax());
    Mat_RotationAxis(M(kRz), 'z', az);
    Mat_RotationAxis(M(kRx), 'x', ax);
    Mat_RotationAxis(M(kRy), 'y', ay);
    Mat_Multiply(M(kRx), M(kRz), M(kM));
    // kM is both operand and result from here on, so Mat_Multiply has to accept an output that
    // aliases an input.
    Mat_Multiply(M(kRy), M(kM), M(kM));
    Mat_Multiply(M(kS), M(kM), M(kM));
    Mat_Multiply(M(kM), M(kT), M(kM));
    Mat_Multiply(M(kM), view, M(kM));
    Mat_SetSlot(M(kM), 0);
}

} // namespace

void set_piece::DrawModel(int32_t slot)
{
    // A model no element has recorded would stall the frame 20 ms per draw.
    if (slot >= 1 && slot <= 16 &&
        int32_t(Game_State()[gs::RetainedCounts][uint32_t(slot - 1)]) == 0)
        return;
    Batch_DrawRetained(slot);
}

// Every call restarts the generator from one constant, so a point keeps its track index and base
// depth from frame to frame and only its group's drift moves it. Adding or reordering random draws
// in the loop reshuffles the field.
void set_piece::DrawPointField(GuestAddr view)
{
    SetPieceState& s = State();
    const TrackPoint* track = Track();
    vell::GuestBlock state = Game_State();
    Batch_SetFloatConstant(k::PointConstant());
    Shader_SelectVertexShader(3);
    Shader_SelectPointShader(0, 0, 0);
    Tex_BindStatic0(kFieldTexture);
    Mat_SetSlot(view, 0);
    // Drawn before the fixed seed takes over and used as the seed afterwards, so later random
    // calls do not repeat the same numbers every frame.
    const int32_t saved = crt::rand();
    crt::srand(kFieldSeed);
    Batch_Begin(render::kPoints, 1, 1);
    const float rest = img::RestValue(), length = k::TrackLength(), depthScale = k::DepthScale();
    for (int32_t g = 0; g < 4; ++g) {
        const uint32_t colour = state[gs::CycleColours][kGroupPalette[g]];
        // The groups thin out: 256, 224, 192 and 160 points, 832 in all.
        for (int32_t n = 0; n < 32 * (8 - g); ++n) {
            const int32_t i = crt::rand() & kTrackMask;
            float z = Rand_Float(k::FieldDepth()) - float(s.drift[g]);
            // A point that has drifted below rest re-enters one track length further on. The
            // length is added once, not in a loop, so drift has to stay small enough for one step
            // to suffice.
            if (z < rest)
                z = z + length;
            const int32_t depth = crt::trunc_sat(z);
            // Alpha drops by one per four units of depth: 0 gives 255, 400 gives 155, 1023 gives
            // 0, and 1024 starts again at 255. It is ORed into the low byte, which the palette
            // entry must leave clear.
            const uint32_t alpha = uint32_t(~depth >> 2) & 0xFF;
            Batch_PointVertex(colour | alpha, track[i].x, track[i].y, z * depthScale);
        }
    }
    Batch_End();
    crt::srand(uint32_t(saved));
    Shader_SelectVertexShader(0);
    Shader_SelectDrawingMode(0);
}

void set_piece::DrawLaneBands(GuestAddr view)
{
    SetPieceState& s = State();
    const TrackPoint* track = Track();
    Shader_SelectVertexShader(0);
    Shader_SelectDrawingMode(0);
    Tex_BindStatic0(kFieldTexture);
    Mat_SetSlot(view, 0);
    Batch_Begin(render::kQuads, 1, 1);
    // unit serves twice: as the heat a lane must exceed to show, and as the depth of each band
    // along z.
    const float unit = k::HeatUnit(), row = k::HalfStep(), du = k::UStep();
    for (int32_t lane = 0; lane < kLanes; ++lane) {
        const float heat = s.lanes[lane].heat;
        if (!(heat > unit))
            continue;
        const int32_t band = crt::trunc_sat((heat - unit) * k::RadiusSlope() * k::BandGain());
        for (int32_t j = 0; j < kBandSegments; ++j) {
            // Vertices are read by position, items through a ring offset by laneRotation: with
            // rotation 5, position 125 takes item 130 & 127 = 2. The mask fits only lanes of 128
            // slots.
            const LaneVertex& v = s.laneVertices[lane * kLaneSlots + j];
            const LaneItem& item =
                s.laneItems[lane * kLaneSlots + ((j + int32_t(s.laneRotation)) & 127)];
            // band is a fraction of 256: alpha 200 with band 128 gives 25600 >> 8 = 100. Nothing
            // clamps it, so alpha times band must stay below 65536 to keep out of the colour bytes
            // above.
            const uint32_t colour =
                uint32_t(item.colour) | ((uint32_t(int32_t(v.alpha)) * uint32_t(band)) >> 8);
            const int32_t t = v.trackIndex;
            const float z = v.z;
            float u = img::RestValue();
            // Eight quads, each spanning eight track points, reach from t - 32 to t + 32. The mask
            // wraps both ends, so t = 10 starts at -22 and reads from the track's tail.
            for (int32_t i = t - 32; i <= t + 24; i += 8) {
                const TrackPoint& a = track[i & kTrackMask];
                const TrackPoint& b = track[(i + 8) & kTrackMask];
                Batch_VertexColourTex(colour, u, row, u, row, a.x, a.y, z);
                Batch_VertexColourTex(colour, u, row, u, row, a.x, a.y, z + unit);
                Batch_VertexColourTex(colour, u + du, row, u + du, row, b.x, b.y, z + unit);
                Batch_VertexColourTex(colour, u + du, row, u + du, row, b.x, b.y, z);
                u = u + du;
            }
        }
    }
    Batch_End();
}

void set_piece::DrawItem(const LaneVertex& v, GuestAddr view, float size)
{
    const float scale = size * k::ItemModelScale();
    Mat_Translation(M(kT), v.x, v.y, v.z);
    Mat_Scaling(M(kS), scale, scale, k::VelocityMax());
    // The angle is derived from z, so an item turns as it travels and needs no stored angle.
    Mat_RotationAxis(M(kRz), 'z', float(v.z) * k::ItemTwist());
    Mat_Multiply(M(kS), M(kRz), M(kM));
    Mat_Multiply(M(kM), M(kT), M(kM));
    Mat_Multiply(M(kM), view, M(kM));
    Mat_SetSlot(M(kM), 0);
    DrawModel(kItemModel);
}

void set_piece::DrawPiece(const FlyingPiece& piece, GuestAddr view)
{
    SpunModel(piece.position, piece.angles[0], piece.angles[1], piece.angles[2], k::PieceScale(),
              view);
    DrawModel(kItemModel);
}

void set_piece::DrawCreature(const SetPieceCreature& c, GuestAddr view)
{
    const float rest = img::RestValue();
    Tex_BindSlot0(1);
    Shader_SelectDrawingMode(0);
    // Each SpunModel call overwrites the same scratch matrices and slot 0, so its model has to be
    // drawn before the next call.
    SpunModel(c.tipA, rest, rest, -float(c.angleA), k::PieceScale(), view);
    DrawModel(kClawModel);
    SpunModel(c.tipB, rest, rest, -float(c.angleB), k::PieceScale(), view);
    DrawModel(kClawModel);
    SpunModel(c.core, rest, rest, -float(c.coreAngle), k::PieceScale(), view);
    DrawModel(kCoreModel);
    Tex_BindStatic0(kFieldTexture);

    struct Limb {
        int32_t trail;
        float start, change;
    };
    const Limb limbs[4] = {{0, k::HalfStep(), -k::ArmTaper()},
                           {1, k::HalfStep(), -k::ArmTaper()},
                           {2, k::NeckStart(), k::NeckGrowth()},
                           {3, k::TailStart(), -k::TailTaper()}};
    const GuestAddr d = VectorAddr(0), at = VectorAddr(1);
    for (const Limb& limb : limbs) {
        const Trail& trail = c.trails[limb.trail];
        if (trail.points == 0u)
            continue;
        float a = limb.start;
        // Two models per segment: a trail of 5 points has 4 segments and draws 8. One point or
        // none draws nothing, and the last point gets no model of its own.
        for (int32_t seg = 0; seg + 1 < int32_t(trail.count); ++seg) {
            const GuestAddr p0 = trail.points + uint32_t(seg) * sizeof(TrailPoint);
            const GuestAddr p1 = p0 + uint32_t(sizeof(TrailPoint));
            Vec3_Sub(p1, p0, d);
            Vec3_Scale(d, d, k::HalfStep());
            for (int32_t instance = 0; instance < 2; ++instance) {
                // The copy takes the first 12 bytes, three floats, so the position must stay at
                // the start of TrailPoint.
                if (instance == 0)
                    vell::Memory().writeBytes(at, {vell::Memory().translate(p0), 12});
                else
                    Vec3_Add(p0, d, at);
                Mat_RotationAxis(M(kRz), 'z', rest);
                // The negative factor mirrors the model along z.
                Mat_Scaling(M(kS), a, a, -a);
                Mat_Multiply(M(kRz), M(kS), M(kM));
                const vell::be<float>* p = vell::Memory().as<vell::be<float>>(at);
                Mat_Translation(M(kT), p[0], p[1], p[2]);
                Mat_Multiply(M(kT), view, M(kM2));
                Mat_Multiply(M(kM), M(kM2), M(kM));
                Mat_SetSlot(M(kM), 0);
                DrawModel(kLimbModel);
                // Size changes per model, not per segment, so segment 2 begins at start + 4 *
                // change. Nothing clamps it, so a tapering limb needs a trail short enough to keep
                // it above zero.
                a = a + limb.change;
            }
        }
    }
}

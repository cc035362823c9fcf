// The set piece's (types 24 and 34) items of the image: its constants by role
// (one stored value where two roles share a constant), the shape table, and its
// shared stage state, zero in the image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/core/image_layout.h"
#include "game/services/trail.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace img {
namespace set_piece_layout {
inline constexpr GuestAddr kValues = region::kElements + 0x14000;
template <class T> inline constexpr ImageValue<T> At(uint32_t offset)
{
    return ImageValue<T>{kValues + offset};
}
// Set-up and track.
inline constexpr auto SizeSlope = At<float>(0x00); // also the width and height slope
inline constexpr auto SizeOffset = At<float>(0x04);
inline constexpr auto StepConstant = At<float>(0x08);
inline constexpr auto CapValue = At<float>(0x0C); // also the scale offset
inline constexpr auto HeadingUnit = At<float>(0x10);
inline constexpr auto HeadingOffset = At<float>(0x14);
inline constexpr auto FineStep = At<float>(0x18); // also the lerp step and the count factor
inline constexpr auto BoxLarge = At<float>(0x1C);
inline constexpr auto BoxSmall = At<float>(0x20);
inline constexpr auto HalfStep =
    At<float>(0x24); // also the centring factor, band row, amplitude slope
inline constexpr auto StartingDepth = At<float>(0x28);
inline constexpr auto HeatMaximum = At<float>(0x2C);
inline constexpr auto StartingCooling = At<float>(0x30); // also the spin range
inline constexpr auto AmplitudeOffset = At<float>(0x34);
inline constexpr auto RimConstant = At<float>(0x38); // also the claws' depth offset
inline constexpr auto SpreadMaximum = At<float>(0x3C);
inline constexpr auto SecondPhaseBase = At<float>(0x40); // also the claw angle factor
inline constexpr auto S0 = At<float>(0x44);
inline constexpr auto S1 = At<float>(0x48);
inline constexpr auto S2 = At<float>(0x4C);
inline constexpr auto S3 = At<float>(0x50);
inline constexpr auto OffsetP = At<float>(0x54);
inline constexpr auto OffsetQ = At<float>(0x58);
inline constexpr auto OffsetR = At<float>(0x5C);
inline constexpr auto OffsetT = At<float>(0x60); // also the glow step
inline constexpr auto OffsetU = At<float>(0x64);
inline constexpr auto OffsetV = At<float>(0x68);
// Steering, creature and lanes.
inline constexpr auto LengthStep = At<float>(0x6C);
inline constexpr auto WaveGain = At<float>(0x70);
inline constexpr auto ClawOffset = At<float>(0x74);
inline constexpr auto DepthScale = At<float>(0x78); // also the spread rate
inline constexpr auto AngleFactor1 = At<float>(0x7C);
inline constexpr auto AngleFactor2 = At<float>(0x80);
inline constexpr auto FallAcceleration = At<float>(0x84); // also the core offset
inline constexpr auto CoreDepth = At<float>(0x88);
inline constexpr auto TailOffset = At<float>(0x8C);
inline constexpr auto ArmPull = At<float>(0x90);
inline constexpr auto TailPull = At<float>(0x94);
inline constexpr auto SteeringGain = At<float>(0x98);
inline constexpr auto DeadZone = At<float>(0x9C);
inline constexpr auto Damping = At<float>(0xA0);
inline constexpr auto VelocityMin = At<float>(0xA4);
inline constexpr auto VelocityMax = At<float>(0xA8); // also the model depth
inline constexpr auto TrackLength = At<float>(0xAC); // also the point field's depth range
// Items, scoring and fall.
inline constexpr auto HeatUnit = At<float>(0xB0);
inline constexpr auto RadiusSlope = At<float>(0xB4); // also the band slope
inline constexpr auto RadiusOffset = At<float>(0xB8);
inline constexpr auto RadiusScale = At<float>(0xBC);
inline constexpr auto ItemScale = At<float>(0xC0);
inline constexpr auto CoolingGrowth = At<float>(0xC4);
inline constexpr auto CoolingCut = At<float>(0xC8);
inline constexpr auto PieceStep = At<float>(0xCC);
inline constexpr auto StepGrowth = At<float>(0xD0);
inline constexpr auto FallLimit = At<float>(0xD4);
inline constexpr auto GlowDecay = At<float>(0xD8);
inline constexpr auto RiseStep = At<float>(0xDC);
inline constexpr auto RiseTop = At<float>(0xE0);
// Drawing.
inline constexpr auto PointConstant = At<float>(0xE4);
inline constexpr auto FieldDepth = At<float>(0xE8);
inline constexpr auto BandGain = At<float>(0xEC);
inline constexpr auto UStep = At<float>(0xF0);
inline constexpr auto ItemModelScale = At<float>(0xF4);
inline constexpr auto ItemTwist = At<float>(0xF8);
inline constexpr auto PieceScale = At<float>(0xFC);
inline constexpr auto ArmTaper = At<float>(0x100);
inline constexpr auto NeckStart = At<float>(0x104);
inline constexpr auto NeckGrowth = At<float>(0x108);
inline constexpr auto TailStart = At<float>(0x10C);
inline constexpr auto TailTaper = At<float>(0x110);
// Shapes: each entry the address of 64 heading values.
inline constexpr uint32_t kShapeCount = 4;
inline constexpr uint32_t kShapeHeadings = 64;
inline constexpr ImageTable<uint32_t, kShapeCount> ShapeTable{kValues + 0x200};
inline constexpr GuestAddr kShapeData = kValues + 0x300; // the generator's heading values
inline constexpr GuestAddr kShapeDataEnd = kValues + 0x1000;
// The shared stage state.
inline constexpr GuestAddr kState = kValues + 0x1000;
inline constexpr uint32_t kStateSize = 0x6000;
} // namespace set_piece_layout
} // namespace img

namespace set_piece {

using vell::be;
using vell::GuestAddr;

inline constexpr int32_t kTrackPoints = 1024;
inline constexpr int32_t kTrackMask = kTrackPoints - 1;
inline constexpr int32_t kControlPoints = 64;
inline constexpr int32_t kLanes = 4;
inline constexpr int32_t kLaneSlots = 128;
inline constexpr int32_t kPieces = 32;

struct TrackPoint {
    be<float> x, y;
    be<float> nx, ny; // outward offset direction
    be<int32_t> unused[2];
};
static_assert(sizeof(TrackPoint) == 24);

struct SetPieceCreature {
    be<float> tipA[3];
    be<float> tipB[3];
    be<float> targetA[3];
    be<float> targetB[3];
    be<float> angleA;
    be<float> angleB;
    be<float> coreAngle;
    be<float> core[3];
    be<float> body[3];
    be<float> tail[3];
    Trail trails[4]; // A, B (arms), C (neck), D (tail)
    uint8_t unused304[260];
};
static_assert(sizeof(SetPieceCreature) == 564);
static_assert(offsetof(SetPieceCreature, core) == 60);
static_assert(offsetof(SetPieceCreature, trails) == 96);

struct LaneVertex {
    be<float> x, y, z;
    be<uint32_t> unused;
    be<int32_t> trackIndex;
    be<int32_t> alpha;
};
static_assert(sizeof(LaneVertex) == 24);

struct LaneItem {
    be<int32_t> heat; // the lane's heat when last fed
    be<uint32_t> colour;
    be<int32_t> live;
    be<int32_t> framesLeft;
};
static_assert(sizeof(LaneItem) == 16);

struct FlyingPiece {
    be<float> position[3];
    be<float> angles[3];
    be<float> spin[3];
    be<int32_t> framesLeft; // 0: free
    be<float> t;
    be<float> dt;
};
static_assert(sizeof(FlyingPiece) == 48);

struct LaneRecord {
    be<float> heat;
    be<uint32_t> colour;
    be<float> cooling;
};
static_assert(sizeof(LaneRecord) == 12);

struct ClawRecord {
    be<float> control; // record 0: position along the rim; record 1: spread
    be<float> velocity;
    be<float> position[3];
    be<float> unused;
    be<int32_t> trackIndex;
};
static_assert(sizeof(ClawRecord) == 28);

struct SetPieceState {
    be<int32_t> pass;            // SetPiecePass
    be<int32_t> level;           // SetPieceLevel
    be<int32_t> hits;            // SetPieceHits
    be<int32_t> absorbCountdown; // SetPieceAbsorbCountdown
    be<int32_t> absorbQuota;     // SetPieceAbsorbQuota
    be<float> fallSpeed;         // SetPieceFallSpeed
    be<float> depth;             // SetPieceDepth
    be<int32_t> hotLanes;        // SetPieceHotLanes
    be<uint32_t> creatureBlock;  // SetPieceCreatureBlock
    be<uint32_t> trackBlock;     // SetPieceTrackBlock
    be<float> drift[4];          // SetPieceDrift
    LaneVertex laneVertices[kLanes * kLaneSlots];
    LaneItem laneItems[kLanes * kLaneSlots];
    be<float> lanePhases[2 * kLanes];
    be<float> laneAmplitudes[2 * kLanes];
    LaneRecord lanes[kLanes];
    be<float> lanePhaseBase[kLanes];
    ClawRecord claws[2];
    FlyingPiece pieces[kPieces];
    be<float> phaseSteps[2 * kLanes];
    be<int32_t> laneRotation;
    LaneVertex currentVertex;
    // Scratch records handed to the matrix and vector services by address.
    be<float> matrices[8][16];
    be<float> vectors[4][3];
};
static_assert(sizeof(SetPieceState) <= img::set_piece_layout::kStateSize);

using StateBlock = vell::GuestGlobals<SetPieceState, img::set_piece_layout::kState>;
inline SetPieceState& State()
{
    return StateBlock::Get();
}

} // namespace set_piece

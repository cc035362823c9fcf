// The tunnel (element type 15): a ring of eight outline points swept along a
// path of sixteen key frames that is rebuilt every frame from two rings of
// per-segment turns; the walls are textured quads between neighbouring keys and
// the camera rides between keys 8 and 9 looking back along the path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/display/element_types.h"
#include "game/elements/geometry_common.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace img::tunnel {
inline constexpr GuestAddr k = geometry_layout::kTunnel;
inline constexpr ImageValue<float> OriginConstant = geometry::OriginConstant; // origin, outline z,
                                                                              // lower morph bound
inline constexpr ImageValue<float> MorphLimit =
    geometry::MorphLimit; // upper morph bound; x, y of a step
inline constexpr ImageValue<float> TurnScale = geometry::TurnScale; // factor of the turn sums
inline constexpr ImageValue<float> MirrorFactor = geometry::MirrorFactor;
inline constexpr ImageValue<float> TurnSeed{k + 0x08}; // turn slots and sums after a reset
inline constexpr ImageValue<float> TextureStepScale{k + 0x10};
inline constexpr ImageValue<float> FractionScale{k + 0x18};   // time fraction bits to 0..1
inline constexpr ImageValue<uint32_t> AllocMessage{k + 0x1C}; // addresses of the texts
inline constexpr ImageValue<uint32_t> UpdateMessage{k + 0x20};
} // namespace img::tunnel

namespace tunnel {

using vell::be;
using vell::GuestAddr;

inline constexpr int32_t kKeys = 16;
inline constexpr int32_t kKeySlots = 65;
inline constexpr int32_t kRows = 11;
inline constexpr int32_t kCentreRow = 10;
inline constexpr int32_t kSlots = 128;
inline constexpr int32_t kOutlines = 14;
inline constexpr int32_t kOutlinePoints = 65;

// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue).
namespace param {
inline constexpr int kPathSpeed = 2; // the path time advances by twice this a frame
inline constexpr int kTexture0 = 3;  // the walls are drawn only while it is above 0
inline constexpr int kTexture1 = 4;
inline constexpr int kStepLength = 6; // a segment steps 4 times this along z
inline constexpr int kOutlineA = 7;
inline constexpr int kTilingU = 8; // also the u mirror bound
inline constexpr int kTilingV = 9; // also the v mirror bound
inline constexpr int kOutlineB = 10;
inline constexpr int kOptions = 11; // kMirroredTexture
inline constexpr int kTexture2 = 12;
inline constexpr int kBrightness = 13; // of the wall colour ramp
inline constexpr int kBlue = 14;       // of the wall colour
inline constexpr int kDrawingMode = 15;
inline constexpr int kPitch = 0, kYaw = 1;   // float parameters from here: increments a segment
inline constexpr int kMorph = 2;             // weight between outlines A and B
inline constexpr int kUStart = 3;            // u of ring point 0
inline constexpr int kOffsetScale = 4;       // 4..6: per-axis scale of the camera-relative offset
inline constexpr int kX = 7, kY = 8, kZ = 9; // the tunnel's translation (y negated)
inline constexpr int kAngleY = 10, kAngleX = 11, kAngleZ = 12;
} // namespace param
inline constexpr int32_t kMirroredTexture = 2; // bit of the options parameter

struct TunnelVertex {
    be<float> position[3];
    be<float> direction[3];
    uint8_t unused[12];
};
static_assert(sizeof(TunnelVertex) == 36);

struct TunnelRecord {
    TunnelVertex grid[kRows][kKeySlots]; // (row, key); rows 0..7 ring, 8 = row 0, 10 centres
    uint8_t unused648C[0x271B4 - 0x648C];
    be<int32_t> segmentIndex; // top four bits of the path time
    uint8_t unused271B8[0x10];
    be<int32_t> outlineA;
    be<int32_t> outlineB;
    be<float> morphWeight;
    be<float> uStep;
    be<float> vStep;
    uint8_t unused271DC[0x18];
    be<int32_t> turnWriteIndex;
    be<int32_t> lastSegmentIndex; // -3 after set-up
    be<float> stepSlots[kSlots][3];
    be<float> yawSlots[kSlots];
    be<float> pitchSlots[kSlots];
    uint8_t unused27BFC[0x600];
    be<int32_t> segmentCounter;
    uint8_t unused28200[4];
    be<float> yawSum;
    be<float> pitchSum;
    be<int32_t> resetRequest;
    uint8_t unused28210[8];
    be<int32_t> pathTime; // bits 31..28 the segment, 27..0 the fraction
    be<int32_t> textureA;
    be<int32_t> textureB;
    uint8_t unused28224[4];
    be<int32_t> stepLength;
    be<float> yawInput;
    be<float> pitchInput;
    uint8_t unused28234[8];
    be<int32_t> tint;
    uint8_t unused28240[0x10];
    be<float> uStart;
};
static_assert(sizeof(TunnelRecord) == 164436);
static_assert(offsetof(TunnelRecord, segmentIndex) == 0x271B4);
static_assert(offsetof(TunnelRecord, outlineA) == 0x271C8);
static_assert(offsetof(TunnelRecord, vStep) == 0x271D8);
static_assert(offsetof(TunnelRecord, turnWriteIndex) == 0x271F4);
static_assert(offsetof(TunnelRecord, stepSlots) == 0x271FC);
static_assert(offsetof(TunnelRecord, yawSlots) == 0x277FC);
static_assert(offsetof(TunnelRecord, pitchSlots) == 0x279FC);
static_assert(offsetof(TunnelRecord, segmentCounter) == 0x281FC);
static_assert(offsetof(TunnelRecord, yawSum) == 0x28204);
static_assert(offsetof(TunnelRecord, resetRequest) == 0x2820C);
static_assert(offsetof(TunnelRecord, pathTime) == 0x28218);
static_assert(offsetof(TunnelRecord, stepLength) == 0x28228);
static_assert(offsetof(TunnelRecord, tint) == 0x2823C);
static_assert(offsetof(TunnelRecord, uStart) == 0x28250);

// Matrices and vectors handed to the matrix routines (zero in the image).
struct TunnelGlobals {
    be<float> key[16];
    be<float> yaw[16];
    be<float> pitch[16];
    be<float> place[4][16]; // translation, rotations about x, y and z
    be<float> work[16];
    be<float> view[16];
    be<float> in[4];
    be<float> out[4];
    be<float> eye[4];
    be<float> up[4];
    be<float> target[4];
};
static_assert(sizeof(TunnelGlobals) <= 0x300);
using TunnelBlock = vell::GuestGlobals<TunnelGlobals, img::geometry_layout::kTunnelGlobals>;
inline TunnelGlobals& Globals()
{
    return TunnelBlock::Get();
}

// The record of an element, or null when it has none (or it is not in memory).
TunnelRecord* RecordOf(const Element& element);

} // namespace tunnel

// Allocates the record when there is none (error 1 on failure, the state word
// stays set), asks for a reset of the turn slots and clears the state word.
void Element15_Alloc(vell::GuestAddr element);
// Rebuilds the sixteen keys and their rings; error 128 without a record.
void Element15_Update(vell::GuestAddr element);
// Opens a quad batch and emits the walls (the caller closes the batch).
void Element15_Draw(vell::GuestAddr view, vell::GuestAddr record, int32_t brightness,
                    vell::GuestAddr eye, vell::GuestAddr element);
// One frame; a skip count of 1 or more keeps the previous frame's path.
void Element15_Run(vell::GuestAddr element, vell::GuestAddr layerView, int32_t skipCount);
// A point of the key track (centres) and the direction of ring point 0 at a path time.
void Element15_LerpB(vell::GuestAddr out, uint32_t time, vell::GuestAddr record);
void Element15_LerpDirection(vell::GuestAddr out, uint32_t time, vell::GuestAddr record);

// Registers type 15 in the element-type table.
void Tunnel_RegisterElementTypes();

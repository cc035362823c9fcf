// The spring chains (element type 26): sixteen chains of point masses joined by
// one-sided springs, hung between anchors that the element's parameters place,
// stepped once a frame and drawn as mirrored sprites, as textured quads between
// neighbouring chains, or both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/display/element_types.h"
#include "game/elements/geometry_common.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace img::chains {
inline constexpr GuestAddr k = geometry_layout::kChains;
inline constexpr ImageValue<float> NodeSpacing{k + 0x00};
inline constexpr ImageValue<float> NodeDepth{k + 0x04};
inline constexpr ImageValue<float> TimeStep{k + 0x08};
inline constexpr ImageValue<float> RestLength{k + 0x0C}; // also the length of the pull seed
inline constexpr ImageValue<float> Stiffness{k + 0x10};
inline constexpr ImageValue<float> Mass{k + 0x14};
inline constexpr ImageValue<float> Damping{k + 0x18};
inline constexpr ImageValue<float> ForceCap{k + 0x1C};
inline constexpr ImageValue<float> AnchorScale{k + 0x20};
inline constexpr ImageValue<float> AnchorDepth{k + 0x24};
inline constexpr ImageTable<float, 8> MirrorX{k + 0x28};
inline constexpr ImageTable<float, 8> MirrorY{k + 0x48};
inline constexpr ImageTable<int32_t, 4> QuadCornerChain{k + 0x68}; // 0 or 1 per corner
inline constexpr ImageTable<int32_t, 4> QuadCornerNode{k + 0x78};
inline constexpr ImageValue<uint32_t> HeaderMessage{k + 0x88}; // addresses of the texts
inline constexpr ImageValue<uint32_t> ChainMessage{k + 0x8C};
inline constexpr ImageValue<uint32_t> NodeMessage{k + 0x90};
} // namespace img::chains

namespace chains {

inline constexpr int32_t kChainTexture = 6; // static record 6, texture number 7

using vell::be;
using vell::GuestAddr;

inline constexpr int32_t kChainCount = 16; // what the handler asks for

// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue).
namespace param {
inline constexpr int kTexture0 = 0, kTexture1 = 1;
inline constexpr int kPasses =
    2; // mirror copies (bits 0..7), kDepthMirror, kDrawQuads, kDrawSprites
inline constexpr int kSpanUA = 3, kStartUA = 4; // the quads' first texture pair: u span and start
inline constexpr int kSpanVA = 5, kStartVA = 6; // v span and start
inline constexpr int kSpanUB = 7, kStartUB = 8; // the second texture pair
inline constexpr int kSpanVB = 9, kStartVB = 10;
inline constexpr int kHeadColour = 11; // colour numbers: the head's and the tail's...
inline constexpr int kTailColour = 12;
inline constexpr int kHeadColourTo = 13; // ...and those the sprites' colours blend toward
inline constexpr int kTailColourTo = 14;
inline constexpr int kDrawingMode = 15;
inline constexpr int kAnchorAX = 0, kAnchorAY = 1; // float parameters from here
inline constexpr int kAnchorBX = 2, kAnchorBY = 3;
inline constexpr int kPullAngle = 4;                       // of the pull seed about z
inline constexpr int kPullStep = 5;                        // added per chain
inline constexpr int kAnchorADepth = 6, kAnchorBDepth = 7; // taken from the anchor depth
inline constexpr int kSpreadA = 8, kSpreadB = 9;           // of the anchors along the pull
inline constexpr int kDampingOffset = 10;
// Alpha factors out of 256: the sprites' colours blended from (A) and toward
// (B); the quads' head (A) and tail (B) colours.
inline constexpr int kAlphaA = 11, kAlphaB = 12;
inline constexpr int kBlue = 13; // non-zero: the blue of every quad vertex
inline constexpr int kSpriteSize = 14;
inline constexpr int kPullZ = 15; // negated; also the quads' sampler 2 texture
} // namespace param
inline constexpr uint32_t kDepthMirror = 0x100, kDrawQuads = 0x200,
                          kDrawSprites = 0x400; // of kPasses
inline constexpr int32_t kChainSlots = 32;

struct ChainNode {
    be<float> position[3];
    be<float> velocity[3];
};
static_assert(sizeof(ChainNode) == 24);

struct SpringChain {
    be<uint32_t> nodes; // guest address of the ChainNode array
    be<int32_t> nodeCount;
    be<float> timeStep;
    be<float> restLength;
    be<float> stiffness;
    be<float> mass;
    be<float> pull[3];
    be<float> damping;
};
static_assert(sizeof(SpringChain) == 40);

struct ChainHeader {
    SpringChain chains[kChainSlots];
    be<int32_t> count;
    be<int32_t> firstNodeCount;
    be<int32_t> lastNodeCount; // the largest chain's
};
static_assert(sizeof(ChainHeader) == 1292);
static_assert(offsetof(ChainHeader, count) == 0x500);
static_assert(offsetof(ChainHeader, lastNodeCount) == 0x508);

// Matrices and vectors handed to the matrix and colour routines.
struct ChainGlobals {
    be<float> rotation[16];
    be<float> seed[4];
    be<int16_t> steps[4]; // colour steps of Colour_LerpInverse
};
using ChainBlock = vell::GuestGlobals<ChainGlobals, img::geometry_layout::kChainGlobals>;
inline ChainGlobals& Globals()
{
    return ChainBlock::Get();
}

// The header at an address, or null when it is not one in memory.
ChainHeader* HeaderAt(GuestAddr header);
// The used chains of a header (its count, limited to its 32 slots).
int32_t ChainCountOf(const ChainHeader& header);
// The node array of a chain, or null when it is not in memory.
ChainNode* NodesOf(const SpringChain& chain);
// Copy m (0..7) of a point: one of the eight symmetries of the square in x and y.
void MirrorCopy(int32_t m, float x, float y, float& outX, float& outY);
// MirrorCopy with the symmetries' factors read from the image once, for the
// drawing loops that make every copy of every node.
struct MirrorFactors {
    float x[8], y[8];
    MirrorFactors()
    {
        for (uint32_t m = 0; m < 8; ++m) {
            x[m] = img::chains::MirrorX[m];
            y[m] = img::chains::MirrorY[m];
        }
    }
    void Copy(int32_t m, float px, float py, float& outX, float& outY) const
    {
        const float u = m < 4 ? px : py;
        const float v = m < 4 ? py : px;
        outX = u * x[m];
        outY = v * y[m];
    }
};

} // namespace chains

// A header with `count` chains of 10 + 2i nodes, or 0 after recording error 1.
vell::GuestAddr Element26_Setup(int32_t count);
// Fills one chain slot with a node array of n nodes on a line along y; on
// failure records error 1 with n as detail and leaves the slot's nodes at 0.
void Element26_AllocChain(vell::GuestAddr chain, int32_t nodeCount);
void Element26_FreeChains(vell::GuestAddr header);
void Element26_Destroy(vell::GuestAddr element);
// One integration step of a chain; node 0 is never moved.
void Element26_Simulate(vell::GuestAddr chain, float restOffset, float dampingOffset);
// Adds the pull of node a on node b to force (three floats) when the pair is
// stretched beyond rest.
void Element26_Spring(int32_t a, int32_t b, float* force, const chains::SpringChain& chain,
                      float rest);
void Element26_DrawSprites(vell::GuestAddr header, vell::GuestAddr view, vell::GuestAddr element);
void Element26_DrawQuads(vell::GuestAddr header, vell::GuestAddr view, vell::GuestAddr element);
void Element26_Run(vell::GuestAddr element, vell::GuestAddr view);

// Registers type 26 in the element-type table.
void SpringChains_RegisterElementTypes();

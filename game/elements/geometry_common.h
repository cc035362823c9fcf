// What the geometry element types share (type 2 source-curve plots, 15 tunnel,
// 22 trail field, 23 parameter history plot, 26 spring chains, 27 pyramid-cell
// tube): their part of the elements' image region, the constants several of
// them read and the colour table look-up.
#pragma once

#include <algorithm>
#include <cstdint>

#include "game/core/error.h"
#include "game/core/game_state.h"
#include "game/core/image_layout.h"
#include "game/display/element_record.h"

namespace img {

// The geometry types' part of the elements' region: constants, the texts of the
// generator and module globals (zero in the image).
namespace geometry_layout {
inline constexpr GuestAddr kBase = region::kElements + 0x34000;
inline constexpr GuestAddr kShared = kBase + 0x0000;
inline constexpr GuestAddr kTrailField = kBase + 0x0100;
inline constexpr GuestAddr kHistoryPlot = kBase + 0x0200;
inline constexpr GuestAddr kTunnel = kBase + 0x0280;
inline constexpr GuestAddr kSourcePlot = kBase + 0x0300;
inline constexpr GuestAddr kChains = kBase + 0x0380;
inline constexpr GuestAddr kPyramid = kBase + 0x0480;
inline constexpr GuestAddr kTexts = kBase + 0x0600;
inline constexpr GuestAddr kTextsEnd = kBase + 0x1000;
inline constexpr GuestAddr kGlobals = kBase + 0x1000; // one block per type, below
inline constexpr GuestAddr kTrailFieldGlobals = kGlobals + 0x000;
inline constexpr GuestAddr kTunnelGlobals = kGlobals + 0x100;
inline constexpr GuestAddr kChainGlobals = kGlobals + 0x400;
inline constexpr GuestAddr kGlobalsEnd = kGlobals + 0x600;
} // namespace geometry_layout

namespace geometry {
inline constexpr GuestAddr k = geometry_layout::kShared;
// The value cleared fields take and sums start from, and the full value of
// fractions: the game's rest and unit values.
inline constexpr ImageValue<float> BaseValue = img::RestValue;
inline constexpr ImageValue<float> UnitValue = img::UnitValue;
inline constexpr ImageValue<float> FlatDepth{k + 0x00};       // z of flat items and plots
inline constexpr ImageValue<float> HalfExtentScale{k + 0x04}; // whole size to half size
inline constexpr ImageValue<float> PeriodFactor{k + 0x08};    // a wrap period in half extents
// Read by the tunnel (its origin, morph limit, turn scale and mirror factor) and
// by the source-curve plot (the start and end of its phase range, the numerator
// of its phase step, its texture v scale).
inline constexpr ImageValue<float> OriginConstant{k + 0x0C};
inline constexpr ImageValue<float> MorphLimit{k + 0x10};
inline constexpr ImageValue<float> TurnScale{k + 0x14};
inline constexpr ImageValue<float> MirrorFactor{k + 0x18};
} // namespace geometry

} // namespace img

namespace geometry {

// Entry `index` of the per-frame colour table; numbers outside its 256 entries
// read the nearest entry.
inline uint32_t FrameColour(const vell::GuestBlock& state, int32_t index)
{
    return state[gs::FrameColourTable][uint32_t(std::clamp(index, 0, 255))];
}

// The alpha byte of a packed colour scaled by factor/256; the product is not
// masked, so a factor above 256 carries into the blue byte.
inline uint32_t ScaleAlpha(uint32_t colour, int32_t factor)
{
    return (colour & 0xFFFFFF00u) | (((colour & 0xFFu) * uint32_t(factor)) >> 8);
}

inline bool WorldPaused(const vell::GuestBlock& state)
{
    return int32_t(state[gs::WorldPaused]) != 0;
}

} // namespace geometry

// The parameter history plot (element type 23): the last values of float
// parameters 0..3, one sample a frame in four rings of 256, drawn as traces of
// sprites and segments (ticks along a trace, bars between traces) with a dash
// pattern, a colour fade and an optional mirror image.
#pragma once

#include <cstdint>

#include "game/display/element_types.h"
#include "game/elements/geometry_common.h"

namespace img::history_plot {
inline constexpr GuestAddr k = geometry_layout::kHistoryPlot;
inline constexpr ImageValue<float> PlotBandScale{k + 0x00};
inline constexpr ImageValue<float> PlotBandStep{k + 0x04};
inline constexpr ImageValue<float> LineWidthScale{k + 0x08};
inline constexpr ImageValue<double> PlotAlphaScale{k + 0x10};
inline constexpr ImageValue<uint32_t> AllocMessage{k + 0x18}; // address of the text
} // namespace img::history_plot

namespace history_plot {
inline constexpr int32_t kRingCount = 4;
inline constexpr int32_t kRingSamples = 256;
inline constexpr int32_t kRingsSize = kRingCount * kRingSamples * 4; // HistoryRings

// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue). Rows of four hold one entry per ring.
namespace param {
inline constexpr int kRingSizes = 0;               // 0..3: sprite size (a third) and segment width
inline constexpr int kTextureEven = 4;             // sampler 0 of rings 0 and 2
inline constexpr int kTextureOdd = 5;              // sampler 0 of rings 1 and 3
inline constexpr int kTexture1 = 6, kTexture2 = 7; // bound when non-zero
inline constexpr int kDrawingMode = 8;
inline constexpr int kNewestColours = 9; // 9..12: FrameColours entry at the newest sample
inline constexpr int kSegments =
    13; // per ring: a nibble of segments, a nibble of dashes from bit 16
inline constexpr int kMirrors = 14;      // bit 16 + ring: the ring's mirror image too
inline constexpr int kValues = 0;        // float parameters from here: 0..3 the recorded values
inline constexpr int kSamples = 4;       // samples drawn per ring; divides the trace height
inline constexpr int kScales = 5;        // 5..8: horizontal scale of the values
inline constexpr int kOldestColours = 9; // 9..12: FrameColours entry towards the oldest sample
inline constexpr int kTickLength = 13;
inline constexpr int kHeight = 14; // height factor of the traces
inline constexpr int kAlpha = 15;
} // namespace param
} // namespace history_plot

// One frame: set-up on request, this frame's samples, then the traces. layer is
// the layer being dispatched (its view size scales the plot).
void Element23_Run(vell::GuestAddr element, vell::GuestAddr layer);

// Registers type 23 in the element-type table.
void HistoryPlot_RegisterElementTypes();

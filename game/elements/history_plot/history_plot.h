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
} // namespace history_plot

// One frame: set-up on request, this frame's samples, then the traces. layer is
// the layer being dispatched (its view size scales the plot).
void Element23_Run(vell::GuestAddr element, vell::GuestAddr layer);

// Registers type 23 in the element-type table.
void HistoryPlot_RegisterElementTypes();

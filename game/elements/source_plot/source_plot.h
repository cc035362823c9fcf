// The source-curve plot (element type 2): up to four modulation value sources
// sampled at 128 phases and drawn mirrored about the vertical axis, as pairs
// of sprites or as textured bars whose texture band scrolls.
#pragma once

#include <cstdint>

#include "game/display/element_types.h"
#include "game/elements/geometry_common.h"

namespace img::source_plot {
inline constexpr GuestAddr k = geometry_layout::kSourcePlot;
inline constexpr ImageValue<double> ValueScale{k + 0x00}; // start phase and plotted value
inline constexpr ImageValue<double> ScrollPeriod{k + 0x08};
inline constexpr ImageValue<float> PhaseStepFactor{k + 0x10};
inline constexpr ImageValue<float> HistoryStep{k + 0x14};
inline constexpr ImageValue<float> SampleHeight{k + 0x18};
inline constexpr ImageValue<float> BaseHeight{k + 0x1C};
inline constexpr ImageValue<float> Depth{k + 0x20};
inline constexpr ImageValue<float> SpriteSizeScale{k + 0x24};
inline constexpr ImageValue<float> ScrollSpeedFactor{k + 0x28};
// From img::geometry: OriginConstant (start phase of history entries, lower
// end of the phase range, u of the bars' left edges), MorphLimit (the phase
// period, u of the right edges), TurnScale (the phase step numerator) and
// MirrorFactor (the texture v scale).
} // namespace img::source_plot

namespace source_plot {
inline constexpr int32_t kSamples = 128;
inline constexpr int32_t kTraces = 4;
// The modulation source a plot source number draws (0..47), or -1 for numbers
// below 0, which plot nothing.
int32_t PlotEntry(int32_t n);
} // namespace source_plot

// One frame of the plot; it keeps no state and draws with matrix slot 0 as it is.
void Element02_Run(vell::GuestAddr element);

// Registers type 2 in the element-type table (no destroy routine).
void SourcePlot_RegisterElementTypes();

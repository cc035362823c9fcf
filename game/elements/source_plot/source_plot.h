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

// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue); trace t has one entry in each row.
namespace param {
inline constexpr int kStyles = 0;       // bit t: trace t as sprites; bit 4 + t: as bars
inline constexpr int kScrollSpeeds = 1; // 1..4: bar texture scroll speed
inline constexpr int kTexture0 = 5;     // bound at the start of the frame
inline constexpr int kBarTextures = 6;  // 6..9
inline constexpr int kTexture1 = 10, kTexture2 = 11; // bound when non-zero
inline constexpr int kDrawingModes = 12;             // 12..15
// Float parameters: four a trace, from 4t.
inline constexpr int kSource = 0; // plot source number
inline constexpr int kAmplitude = 1;
inline constexpr int kColour = 2;     // FrameColours entry
inline constexpr int kSpriteSize = 3; // point-sprite style only
inline constexpr int kTraceFloats = 4;
} // namespace param
// The modulation source a plot source number draws (0..47), or -1 for numbers
// below 0, which plot nothing.
int32_t PlotEntry(int32_t n);
} // namespace source_plot

// One frame of the plot; it keeps no state and draws with matrix slot 0 as it is.
void Element02_Run(vell::GuestAddr element);

// Registers type 2 in the element-type table (no destroy routine).
void SourcePlot_RegisterElementTypes();

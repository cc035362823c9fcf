// The dot-matrix text element (type 21): the phase machine's current message in
// the image's dot-matrix font, placed in the layer's 3D scene, each dot drawn as
// a quad, a point or a retained model, optionally shaped by up to three waves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/core/image_layout.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace img {
namespace dot_text_layout {
inline constexpr GuestAddr kValues = region::kElements + 0x2B000;
inline constexpr uint32_t kMessageCount = 6;
// Pointers to the six message texts, then the style template's pointer.
inline constexpr ImageTable<uint32_t, kMessageCount> MessageTexts{kValues + 0x00};
inline constexpr ImageValue<uint32_t> StyleTemplate{kValues + 0x18};
inline constexpr ImageValue<float> TextScale{kValues + 0x20};
inline constexpr ImageValue<float> AngleScale{kValues + 0x24};
inline constexpr ImageValue<float> DotScale{kValues + 0x28};
inline constexpr ImageValue<float> PointSizeScale{kValues + 0x2C};
inline constexpr ImageValue<double> LineGap{kValues + 0x30};
inline constexpr ImageValue<float> WaveOffsetScale{kValues + 0x38};
inline constexpr ImageValue<float> WaveOffsetScale2{kValues + 0x3C};
inline constexpr ImageValue<double> WaveFreq{kValues + 0x40};
inline constexpr ImageValue<double> WaveBias{kValues + 0x48};
inline constexpr ImageValue<double> WaveGain{kValues + 0x50};
inline constexpr ImageValue<float> DepthAmp{kValues + 0x58};
inline constexpr ImageValue<float> DepthScale{kValues + 0x5C};
inline constexpr ImageValue<float> AlphaScale{kValues + 0x60};
inline constexpr ImageValue<float> HalfFactor{0x82078CB0};
// The shared measurement words, the local style record and scratch matrices.
inline constexpr GuestAddr kGlobals = kValues + 0x100;
inline constexpr GuestAddr kTexts = kValues + 0x400; // the generator's texts
inline constexpr GuestAddr kTextsEnd = kValues + 0x1000;
} // namespace dot_text_layout
} // namespace img

namespace dot_text {

// The code that ends a line of the message.
inline constexpr uint8_t kLineBreak = 0xAC;

// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue).
namespace param {
inline constexpr int kAlpha = 0;          // of both colours
inline constexpr int kColourABlue = 1;    // bits 8-15 of colour A with a drawing mode
inline constexpr int kDepthAmplitude = 1; // of the depth wave
inline constexpr int kDrawingMode = 2;    // of the quad and model styles
inline constexpr int kTexture0 = 3, kTexture1 = 4, kTexture2 = 5;
inline constexpr int kStyle = 6; // 0 quads, 1 points, 2 and up retained model style - 1
inline constexpr int kColourA = 7, kColourACycle = 8; // Palette entry kColourA + 16 x kColourACycle
inline constexpr int kColourB = 9, kColourBCycle = 10;
inline constexpr int kWave1X = 11, kWave1Y = 12; // centre offsets of the two waves
inline constexpr int kWave2X = 13, kWave2Y = 14;
inline constexpr int kWaveFlags = 15;               // DotWaveFlags
inline constexpr int kCellWidth = 0, kRowPitch = 1; // float parameters from here
inline constexpr int kDotWidth = 2, kDotHeight = 3; // half size; a dot model's x and y scale
inline constexpr int kAngleZ = 4, kAngleX = 5, kAngleY = 6;
inline constexpr int kX = 7, kY = 8, kZ = 9;               // the translation (y negated)
inline constexpr int kWave1ScaleX = 10, kWave1ScaleY = 11; // spatial scales of the two waves
inline constexpr int kWave2ScaleX = 12, kWave2ScaleY = 13;
inline constexpr int kWaveSizeX = 14; // quad style; points and models: the wave's lower end
inline constexpr int kWaveSizeY = 15; // quad style
} // namespace param

using vell::be;
using vell::GuestAddr;

inline constexpr uint32_t kMaxLines = 16;

// The element's copy of the style template (56 bytes).
struct TextStyleRecord {
    be<float> cellWidth;
    be<float> rowPitch;
    uint8_t unused08[16];
    be<uint32_t> colourA; // 0xRRGGBBAA
    be<uint32_t> colourB;
    uint8_t unused20[12];
    be<float> offsetX;
    be<float> offsetY;
    be<int32_t> align; // 0, 1 none; 2 centred; other: origin at the base value
};
static_assert(sizeof(TextStyleRecord) == 56);
static_assert(offsetof(TextStyleRecord, colourA) == 0x18);
static_assert(offsetof(TextStyleRecord, offsetX) == 0x2C);
static_assert(offsetof(TextStyleRecord, align) == 0x34);

struct DotTextGlobals {
    be<float> lineWidths[kMaxLines]; // LineWidths
    be<float> lineAdvance;           // LineAdvance
    TextStyleRecord record;
    be<float> matrices[6][16]; // 0..3 the world and its parts, 4..5 a dot model
};
using DotTextBlock = vell::GuestGlobals<DotTextGlobals, img::dot_text_layout::kGlobals>;
inline DotTextGlobals& Globals()
{
    return DotTextBlock::Get();
}

} // namespace dot_text

// The type-21 handler; view is the address of the layer's view matrix.
void Element21_Run(vell::GuestAddr element, vell::GuestAddr view);
// Registers type 21 in the element-type table.
void DotText_RegisterElementTypes();
// Measures the text, places its origin and draws its dots.
void Element21_DrawText(vell::GuestAddr text, vell::GuestAddr record, int32_t style,
                        vell::GuestAddr element, vell::GuestAddr world, float x, float y);
// Draws the dots of a measured text from the origin (x0, y0).
void Element21_DrawDots(vell::GuestAddr text, vell::GuestAddr record, int32_t style,
                        vell::GuestAddr element, vell::GuestAddr world, float x0, float y0);

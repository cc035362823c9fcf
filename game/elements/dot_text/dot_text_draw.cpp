// The dots of a type-21 text: quads, points or retained models, with the
// colour, size/alpha and depth waves.
#include <algorithm>
#include <cmath>

#include "game/display/element_record.h"
#include "game/elements/dot_text/dot_text.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/services/colour.h"
#include "game/text/vector_font.h"
#include "platform/crt/crt.h"

namespace {

using namespace dot_text;
namespace k = img::dot_text_layout;

using dot_text::kLineBreak;
// Other characters in a glyph row leave a gap one cell wide.
constexpr uint8_t kDot = '*';
constexpr uint32_t kColourWave = 0x1;
constexpr uint32_t kSizeWave = 0x2;
constexpr uint32_t kDepthWave = 0x4;
// Bounds the read of a row that has no terminating zero.
constexpr uint32_t kMaxRowLength = 256;

// WaveGain x (WaveBias + sin(|p|)) for p = (px x sx x f + cx, py x sy x f + cy, base).
float Wave(float px, float py, float sx, float sy, int32_t ox, int32_t oy)
{
    // The integer offsets are shifts added after the position has been scaled, so they move the
    // wave's centre independently of its spatial scale.
    const float offset = k::WaveOffsetScale() * k::WaveOffsetScale2();
    const double f = k::WaveFreq();
    const float x = float(double(px * sx) * f) + float(ox) * offset;
    const float y = float(double(py * sy) * f) + float(oy) * offset;
    const float z = img::RestValue();
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    // The sine spans -1..1, so a gain of 0.5 with a bias of 1 would give a wave between 0 and 1.
    return float(k::WaveGain() * (k::WaveBias() + std::sin(length)));
}

// Draws one dot in the chosen style, with state shared by the dots of a text: colour and scale
// keep what the previous dot left unless a wave sets them again.
struct DotDrawer {
    const Element& element;
    const TextStyleRecord& record;
    int32_t style;
    GuestAddr world;
    uint32_t colour;
    // Depth scale of a model dot; the size wave is applied last and so overrides the value from
    // the colour or depth wave.
    float scale;
    float hx, hy;

    void Draw(float px, float py)
    {
        const auto& iv = element.IntValue;
        const auto& fv = element.FloatValue;
        const uint32_t flags = uint32_t(int32_t(iv[param::kWaveFlags]));
        const float w1 = Wave(px, py, fv[param::kWave1ScaleX], fv[param::kWave1ScaleY],
                              iv[param::kWave1X], iv[param::kWave1Y]);
        const float w2 = Wave(px, py, fv[param::kWave2ScaleX], fv[param::kWave2ScaleY],
                              iv[param::kWave2X], iv[param::kWave2Y]);
        const float unit = img::UnitValue();
        if (flags & kColourWave) {
            colour = Colour_Lerp(record.colourA, record.colourB, w1);
            scale = w1;
        }
        float z = img::RestValue();
        if (flags & kDepthWave) {
            z = float(iv[param::kDepthAmplitude]) * k::DepthAmp() * (w1 + w2) * k::DepthScale();
            scale = w1;
        }
        // The lower end of the size wave, put through the same gain and bias as the waves so that
        // both lie on one scale.
        const float a =
            float(k::WaveGain() * (k::WaveBias() + double(float(fv[param::kWaveSizeX]))));
        if (style == 0) {
            float sx = hx, sy = hy;
            if (flags & kSizeWave) {
                // The wave replaces the fixed half sizes instead of multiplying them.
                sx = w2 * fv[param::kWaveSizeX] * k::DotScale();
                sy = w2 * fv[param::kWaveSizeY] * k::DotScale();
            }
            const float b = img::RestValue();
            // The corners go round the dot, and both texture coordinate pairs get the same values.
            Batch_VertexColourTex(colour, b, b, b, b, px - sx, py - sy, z);
            Batch_VertexColourTex(colour, b, unit, b, unit, px - sx, py + sy, z);
            Batch_VertexColourTex(colour, unit, unit, unit, unit, px + sx, py + sy, z);
            Batch_VertexColourTex(colour, unit, b, unit, b, px + sx, py - sy, z);
        } else if (style == 1) {
            if (flags & kSizeWave) {
                // The alpha is limited to 0..255: an opaque dot stays opaque and
                // no value spills into the colour's other bytes.
                const int32_t alpha =
                    std::clamp(crt::trunc_sat((a + w2 * (unit - a)) * k::AlphaScale()), 0, 255);
                colour = (colour & 0xFFFFFF00) | uint32_t(alpha);
            }
            Batch_PointVertex(colour, px, py, z);
        } else {
            // Runs from a at w2 = 0 to unit at w2 = 1: with a = 0.25 and unit 1, w2 = 0.5 gives
            // 0.625.
            if (flags & kSizeWave)
                scale = a + w2 * (unit - a);
            // Matrices 4 and 5 are used because the caller's world matrix lives among the first
            // four and is needed again for the next dot.
            const GuestAddr m = VELL_GLOBAL_ADDR(DotTextBlock, matrices) + 64 * 4;
            const GuestAddr t = m + 64;
            Mat_Scaling(m, fv[param::kDotWidth], fv[param::kDotHeight], scale);
            Mat_Translation(t, px, py, z);
            Mat_Multiply(m, t, m);
            Mat_Multiply(m, world, m);
            Mat_SetSlot(m, 0);
            // Style 2 draws retained model 1, since 0 and 1 are the quad and point styles.
            Batch_DrawRetained(style - 1);
        }
    }
};

} // namespace

// Relies on the line widths and the advance that Element21_DrawText has just measured for the same
// text.
void Element21_DrawDots(vell::GuestAddr text, vell::GuestAddr recordAddr, int32_t style,
                        vell::GuestAddr elementAddr, vell::GuestAddr world, float x0, float y0)
{
    const vell::GuestMemory& memory = vell::Memory();
    const Element* element = Element_At(elementAddr);
    if (!element || !memory.isCommitted(recordAddr, sizeof(TextStyleRecord)))
        return;
    const TextStyleRecord& record = *memory.as<TextStyleRecord>(recordAddr);
    const DotTextGlobals& globals = Globals();
    const float half = k::HalfFactor();
    DotDrawer drawer{*element,
                     record,
                     style,
                     world,
                     record.colourA,
                     half,
                     element->FloatValue[param::kDotWidth] * k::DotScale(),
                     element->FloatValue[param::kDotHeight] * k::DotScale()};

    uint32_t line = 0;
    float ly = y0;
    // Centres the line on x0: with a factor of 0.5, a width of 40 starts 20 to the left.
    float pen = x0 - globals.lineWidths[0] * half;
    for (GuestAddr p = text;; ++p) {
        const uint8_t b = memory.read<uint8_t>(p);
        if (b == 0)
            break;
        if (b == kLineBreak) {
            // Tested before the width is read, so the index stays below the sixteen entries.
            if (++line >= kMaxLines)
                break;
            ly = ly + globals.lineAdvance;
            pen = x0 - globals.lineWidths[line] * half;
            continue;
        }
        const text::VectorGlyph glyph = text::VectorFont_Glyph(b);
        const float gx = pen;
        float y = ly;
        for (int32_t r = 0; r < glyph.rows; ++r) {
            // A row address of 0 draws nothing, but y still moves on, which keeps the rows below
            // in place.
            const GuestAddr row = text::VectorFont_Row(glyph, r);
            float cx = gx;
            for (uint32_t c = 0; row != 0 && c < kMaxRowLength; ++c) {
                const uint8_t cell = memory.read<uint8_t>(row + c);
                if (cell == 0)
                    break;
                if (cell == kDot)
                    drawer.Draw(cx, y);
                cx = cx + record.cellWidth;
            }
            y = y + record.rowPitch;
        }
        // The pen moves by the glyph's advance, whatever the length of its rows, to match the
        // measured width.
        pen = gx + float(glyph.advance) * record.cellWidth;
    }
}

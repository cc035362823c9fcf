// The dot-matrix font of the image and the point batch of one text.
#include "game/text/vector_font.h"

#include "game/render/batch.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/text/floating_text.h"
#include "game/text/image_layout_text.h"

namespace {

constexpr uint8_t kDot = '*';
// Takes the byte after it along, so a code occupies two bytes of the string and draws nothing.
constexpr uint8_t kColourCode = '~';
// Longest row string looked at; the image's glyphs are a few dots wide.
constexpr uint32_t kMaxRowLength = 256;
constexpr int32_t kTextTexture = 6;
constexpr int32_t kTextVertexShader = 4;

uint32_t ColourOfDigit(const text::FloatingTextItem& style, uint8_t digit, uint32_t current)
{
    // The subtraction is unsigned, so bytes below '0' wrap to huge values and one comparison
    // rejects both sides: '2' gives index 2, while '/' gives 0xFFFFFFFF and keeps the current
    // colour.
    uint32_t index = uint32_t(digit) - '0';
    // A digit beyond the style's four colours keeps the current colour.
    return index < 4 ? uint32_t(style.colours[index]) : current;
}

} // namespace

text::VectorGlyph text::VectorFont_Glyph(uint8_t code)
{
    const vell::GuestMemory& memory = vell::Memory();
    VectorGlyph glyph;
    GuestAddr record = img::VectorFont[code];
    // The two metrics fill the first 8 bytes of the record. On failure the default glyph goes
    // back, so the drawing loop emits no dots and leaves the pen where it is.
    if (record == 0 || !memory.isCommitted(record, 8))
        return glyph;
    glyph.record = record;
    glyph.advance = memory.read<int32_t>(record);
    glyph.rows = memory.read<int32_t>(record + 4);
    return glyph;
}

vell::GuestAddr text::VectorFont_Row(const VectorGlyph& glyph, int32_t row)
{
    if (glyph.record == 0 || row < 0 || row >= glyph.rows)
        return 0;
    // The row pointers follow the two metric words, 4 bytes each: row 2 is read at record + 16.
    return vell::Memory().read<uint32_t>(glyph.record + 8 + 4 * uint32_t(row));
}

void Text_DrawVectorString(vell::GuestAddr text, vell::GuestAddr styleAddr,
                           std::span<const float> lineStart, float xOffset, float y)
{
    const vell::GuestMemory& memory = vell::Memory();
    // An empty table has to be refused here because lineStart[0] is read before the loop.
    if (!memory.isCommitted(styleAddr, sizeof(text::FloatingTextItem)) || lineStart.empty())
        return;
    const auto& style = *memory.as<text::FloatingTextItem>(styleAddr);
    const float scaleX = style.scaleX;
    const float scaleY = style.scaleY;
    const float depth = img::VectorDotDepth();
    uint32_t colour = style.colours[0];

    Tex_BindStatic0(kTextTexture);
    Shader_SelectVertexShader(kTextVertexShader);
    Shader_SelectPointShader(0, 0, 0);
    Batch_Begin(render::kPoints, 1, 1);

    size_t line = 0;
    float x = xOffset + lineStart[0];
    for (vell::GuestAddr p = text;; ++p) {
        uint8_t b = memory.read<uint8_t>(p);
        if (b == 0)
            break;
        if (b == kColourCode) {
            uint8_t digit = memory.read<uint8_t>(p + 1);
            // A code at the very end of the text stops the loop; skipping the digit would
            // otherwise step over the terminator and read on behind the string.
            if (digit == 0)
                break;
            colour = ColourOfDigit(style, digit, colour);
            ++p; // the byte after the digit is drawn as usual
            continue;
        }
        if (b == text::kLineBreak) {
            y += scaleY * img::VectorLineHeight();
            // The line number is checked before the table is read. The colour is not reset, so a
            // colour code also holds for the lines after it.
            if (++line >= lineStart.size())
                break;
            x = xOffset + lineStart[line];
            continue;
        }
        text::VectorGlyph glyph = text::VectorFont_Glyph(b);
        float rowY = y;
        for (int32_t r = 0; r < glyph.rows; ++r) {
            vell::GuestAddr row = text::VectorFont_Row(glyph, r);
            float dotX = x;
            // A row address of 0 gives a blank row: no cells are read, but rowY still moves down
            // below.
            for (uint32_t m = 0; row != 0 && m < kMaxRowLength; ++m) {
                uint8_t cell = memory.read<uint8_t>(row + m);
                if (cell == 0)
                    break;
                if (cell == kDot)
                    Batch_PointVertex(colour, dotX, rowY, depth);
                // Blank cells move the column too: "* *" puts points at x and x + 2 * scaleX.
                dotX += scaleX;
            }
            rowY += scaleY;
        }
        // The pen moves by the glyph's advance, whatever the length of its row strings.
        x += float(glyph.advance) * scaleX;
    }

    // Each way out of the loop leads here, so the batch is closed and vertex shader 0 selected
    // even when the text is cut short.
    Batch_End();
    Shader_SelectVertexShader(0);
}

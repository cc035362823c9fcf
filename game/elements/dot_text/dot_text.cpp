// Element type 21: the style record, colours, transform and batch of the
// current message, and the measuring pass that places its origin.
#include "game/elements/dot_text/dot_text.h"

#include <algorithm>
#include <cmath>

#include "game/core/game_phase.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_frame.h"
#include "game/display/element_record.h"
#include "game/render/batch.h"
#include "game/render/matrix.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/services/vector.h"
#include "game/text/vector_font.h"

namespace {

using namespace dot_text;
namespace k = img::dot_text_layout;

using dot_text::kLineBreak;

GuestAddr RecordAddr()
{
    return VELL_GLOBAL_ADDR(DotTextBlock, record);
}
GuestAddr MatrixAddr(uint32_t i)
{
    // A matrix is 16 floats of 4 bytes, hence the step of 64.
    return VELL_GLOBAL_ADDR(DotTextBlock, matrices) + 64 * i;
}

// Palette entry low + 16 x high with the element's alpha; numbers outside the
// palette read its last entry.
uint32_t PaletteColour(int32_t low, int32_t high, int32_t alpha)
{
    // Computed in 64 bits so that 16 x high cannot overflow. Low 3 and high 2 give entry 35; a
    // negative index reads entry 0.
    const int64_t index = int64_t(low) + 16 * int64_t(high);
    const uint32_t size = gs::CycleColours.size();
    const uint32_t i = index < 0 ? 0 : uint32_t(std::min<int64_t>(index, size - 1));
    return (uint32_t(Game_State()[gs::CycleColours][i]) & 0xFFFFFF00) | uint32_t(alpha);
}

} // namespace

void Element21_Run(vell::GuestAddr elementAddr, vell::GuestAddr view)
{
    Element* element = Element_At(elementAddr);
    if (!element)
        return;
    vell::GuestMemory& memory = vell::Memory();
    DotTextGlobals& globals = Globals();
    TextStyleRecord& record = globals.record;
    TextStyleRecord copy{};
    // The shared record is rebuilt from the template on each run. The handler sets the cell sizes
    // and colours afterwards; the offsets and the alignment stay as the template has them.
    memory.readBytes(k::StyleTemplate(), {reinterpret_cast<uint8_t*>(&copy), sizeof(copy)});
    record = copy;
    Element_AcknowledgeSetup(*element);

    const auto& iv = element->IntValue;
    const auto& fv = element->FloatValue;
    record.cellWidth = fv[param::kCellWidth] * k::TextScale();
    record.rowPitch = fv[param::kRowPitch] * k::TextScale();
    record.colourA =
        PaletteColour(iv[param::kColourA], iv[param::kColourACycle], iv[param::kAlpha]);
    record.colourB =
        PaletteColour(iv[param::kColourB], iv[param::kColourBCycle], iv[param::kAlpha]);
    Element_BindTexture(0, iv[param::kTexture0]);
    Element_BindTexture(1, iv[param::kTexture1]);
    Element_BindTexture(2, iv[param::kTexture2]);

    // Rotated about y, then z, then x, moved, then viewed.
    const GuestAddr t = MatrixAddr(0), rz = MatrixAddr(1), rx = MatrixAddr(2), ry = MatrixAddr(3);
    Mat_Translation(t, fv[param::kX], -float(fv[param::kY]), fv[param::kZ]);
    Mat_RotationAxis(rz, 'z', fv[param::kAngleZ] * k::AngleScale());
    Mat_RotationAxis(rx, 'x', fv[param::kAngleX] * k::AngleScale());
    Mat_RotationAxis(ry, 'y', fv[param::kAngleY] * k::AngleScale());
    // The product gathers in rx as ry x rz x rx x t x view. The operand order matters: swapping
    // two factors would turn the text about different axes.
    Mat_Multiply(rz, rx, rx);
    Mat_Multiply(ry, rx, rx);
    Mat_Multiply(rx, t, rx);
    Mat_Multiply(rx, view, rx);
    // This matrix already contains the view, so a model dot needs no further view step.
    const GuestAddr world = rx;
    Element_SetWorldTransform(world);

    // Must follow the palette lookup, which writes the whole colour: 0x11223344 with a parameter
    // of 0x80 becomes 0x11228044.
    if (iv[param::kDrawingMode] != 0)
        record.colourA =
            (uint32_t(record.colourA) & 0xFFFF00FF) | (uint32_t(iv[param::kColourABlue]) << 8);

    // Styles 0 and 1 gather their dots in one batch, closed after the text; the model styles draw
    // dot by dot and open none.
    const int32_t style = iv[param::kStyle];
    if (style == 0) {
        Shader_SelectVertexShader(0);
        Shader_SelectDrawingMode(iv[param::kDrawingMode]);
        Batch_Begin(render::kQuads, 1, 1);
    } else if (style == 1) {
        Batch_SetFloatConstant(std::fabs(fv[param::kDotWidth] * k::DotScale()) *
                               k::PointSizeScale());
        Shader_SelectVertexShader(3);
        Shader_SelectPointShader(0, 0, 0);
        Batch_Begin(render::kPoints, 1, 1);
    } else {
        Shader_SelectVertexShader(0);
        Shader_SelectDrawingMode(iv[param::kDrawingMode]);
    }

    // A message number outside the six shows the first message.
    int32_t message = Game_PhaseScreen(Game_State());
    if (message < 0 || message >= int32_t(k::kMessageCount))
        message = 0;
    Element21_DrawText(k::MessageTexts[uint32_t(message)], RecordAddr(), style, elementAddr, world,
                       img::RestValue(), img::RestValue());
    if (style < 2)
        Batch_End();
    // The model style leaves its last dot's matrix in slot 0, so the shader and the plain view are
    // put back for what is drawn next.
    Shader_SelectVertexShader(0);
    Mat_SetSlot(view, 0);
}

// Measures the whole text before drawing, because the dots of a line start at a position derived
// from its finished width. The widths are cleared even for a null text.
void Element21_DrawText(vell::GuestAddr text, vell::GuestAddr recordAddr, int32_t style,
                        vell::GuestAddr element, vell::GuestAddr world, float x, float y)
{
    DotTextGlobals& globals = Globals();
    for (auto& width : globals.lineWidths)
        width = 0.0f;
    if (text == 0)
        return;
    const vell::GuestMemory& memory = vell::Memory();
    const TextStyleRecord& record = *memory.as<TextStyleRecord>(recordAddr);
    const float base = img::RestValue();
    float rows = base, ysum = base;
    // Starts from the stored advance, so line breaks ahead of the first glyph use the spacing left
    // by an earlier text.
    float advance = globals.lineAdvance;
    uint32_t line = 0;
    const uint8_t first = memory.read<uint8_t>(text);
    if (first != 0) {
        for (GuestAddr p = text;; ++p) {
            const uint8_t b = memory.read<uint8_t>(p);
            if (b == 0)
                break;
            if (b == kLineBreak) {
                // ysum collects the advances of the finished lines while rows restarts for the
                // next one; a line without glyphs repeats the advance before it.
                ysum = ysum + advance;
                rows = base;
                // Lines past the sixteenth widths are not measured (nor drawn).
                if (++line >= kMaxLines)
                    break;
                continue;
            }
            const text::VectorGlyph glyph = text::VectorFont_Glyph(b);
            rows = std::max(rows, float(glyph.rows));
            globals.lineWidths[line] =
                globals.lineWidths[line] + float(glyph.advance) * record.cellWidth;
            const float h = rows * record.rowPitch;
            // The gap is a fraction of the line's height: 7 rows at pitch 2 are 14 high, and a gap
            // of 0.5 makes the advance 21.
            advance = float(double(h) + double(h) * img::dot_text_layout::LineGap());
        }
        // The drawing pass steps between lines by this single value, which comes from the last
        // line that held a glyph.
        globals.lineAdvance = advance;
    }
    // The last line counts without its gap: two lines as above, with a zero base, are 21 + 14 = 35
    // high.
    const float height = record.rowPitch * rows + ysum;
    float x0 = x, y0 = y;
    // Alignment moves the vertical origin here; horizontal centring is done per line when the dots
    // are drawn. The default case ignores the caller's x and y.
    switch (int32_t(record.align)) {
    case 0:
    case 1:
        break;
    case 2:
        y0 = y - height * img::dot_text_layout::HalfFactor();
        break;
    default:
        x0 = base;
        y0 = base;
        break;
    }
    // The record's offsets are added after the alignment, so they shift the text in every case.
    if (first != 0)
        Element21_DrawDots(text, recordAddr, style, element, world, x0 + record.offsetX,
                           y0 + record.offsetY);
}

void DotText_RegisterElementTypes()
{
    ElementType_Register(element_type::kDotText,
                         {&element_call::WithView<&Element21_Run>, &Element_DestroyNone});
}

// Strings as glyph quads with inline icons, and strings on a panel.
#include "game/text/text_draw.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "game/render/batch.h"
#include "game/render/batch_records.h"
#include "game/render/render_state.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/text/font.h"
#include "game/text/text_glyphs.h"
#include "platform/sys/sys_text.h"

namespace {

using namespace text;

constexpr int32_t kTextMode = 37;
constexpr uint32_t kUtf8CodePage = 65001;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kPanelTextColour = 0xE0FFFFFF;
constexpr int32_t kPanelMiddle = 0;
constexpr int32_t kPanelLeftCap = 1;
constexpr int32_t kPanelRightCap = 2;

float WidthFactor()
{
    return TextFields().widescreen != 0 ? img::TextAltFactor() : img::TextUnit();
}

// Pictures with soft edges over what is drawn: the panels' blend.
void SetAlphaBlend()
{
    Render_SetBlend(render::blend::kOn, render::blend::kSourceAlpha,
                    render::blend::kOneMinusSourceAlpha);
}

void BindFetch(uint32_t texture)
{
    Tex_SetFetchConstant(0, texture);
    Tex_SetFetchConstant(1, texture);
}

// Converts the text into the static buffer of the current path and returns its
// characters.
std::vector<uint32_t> Convert(vell::GuestAddr source)
{
    TextGlobals& g = Globals();
    g.wideText[0] = 0;
    if (g.wideTextFlag == 0) {
        Text_Utf8ToLatin1(source, kNarrowTextAddr);
        return ReadNarrow(kNarrowTextAddr, kNarrowBufferBytes - 1);
    }
    int32_t count =
        Sys_MultiByteToWide(kUtf8CodePage, 0, source, -1, kWideTextAddr, int32_t(kWideBufferUnits));
    // The count includes the terminator; a text that does not fit (count 0)
    // is drawn as nothing.
    g.wideText[uint32_t(std::clamp<int32_t>(count - 1, 0, int32_t(kWideBufferUnits) - 1))] = 0;
    return ReadWide(kWideTextAddr, kWideBufferUnits - 1);
}

// The pen and batch state of one string being drawn.
class StringDrawer {
  public:
    StringDrawer(Font& font, uint32_t colour, uint32_t flags, float g)
        : font_(font), colour_(colour), flags_(flags), g_(g),
          h_(std::bit_cast<float>(uint32_t(font.height)) * font.yScale), z_(img::TextDepth())
    {
    }

    void glyph(uint32_t code)
    {
        bool high = code >= 256;
        Font& glyphFont = high || (flags_ & kTextOwnFont) ? font_ : StyleFont();
        const FontGlyph* glyph = FontGlyphFor(glyphFont, code);
        if (!glyph)
            return; // a font that was never loaded draws nothing
        if (!open_ || high != high_) {
            close();
            BindFetch(glyphFont.texture);
            Batch_Begin(render::kQuads, 1, 4);
            open_ = true;
            high_ = high;
        }
        float step = g_ * glyphFont.xScale;
        float x0 = font_.penX + step * float(int32_t(glyph->offset));
        float x1 = x0 + step * float(int32_t(glyph->width));
        float u0 = float(uint32_t(glyph->left)) * glyphFont.invTexWidth;
        float u1 = float(uint32_t(glyph->right)) * glyphFont.invTexWidth;
        float v0 = float(uint32_t(glyph->top)) * glyphFont.invTexHeight;
        float v1 = float(uint32_t(glyph->bottom)) * glyphFont.invTexHeight;
        quad(x0, x1, font_.penY, font_.penY + h_, u0, u1, v0, v1);
        font_.penX = x0 + step * float(int32_t(glyph->advance));
    }

    void icon(int32_t number)
    {
        close();
        Shader_SelectDrawingMode(kTextMode);
        IconPicture picture = Icon(number);
        BindFetch(picture.texture);
        Batch_Begin(render::kQuads, 1, 4);
        float unit = img::TextUnit();
        float nearUv = img::TextRest();
        float step = g_ * unit;
        float x0 = font_.penX + step * 0.0f;
        float x1 = x0 + step * picture.width;
        float y0 = font_.penY - (picture.height - h_) * img::TextCentreK2();
        quad(x0, x1, y0, y0 + picture.height, nearUv, unit, nearUv, unit);
        Batch_End();
        Shader_SelectDrawingMode((flags_ & kTextModeZero) ? 0 : kTextMode);
        font_.penX = x0 + step * picture.width;
    }

    void close()
    {
        if (open_)
            Batch_End();
        open_ = false;
    }

  private:
    void quad(float x0, float x1, float y0, float y1, float u0, float u1, float v0, float v1)
    {
        Batch_VertexColourTex(colour_, u0, v0, u0, v0, x0, y0, z_);
        Batch_VertexColourTex(colour_, u1, v0, u1, v0, x1, y0, z_);
        Batch_VertexColourTex(colour_, u1, v1, u1, v1, x1, y1, z_);
        Batch_VertexColourTex(colour_, u0, v1, u0, v1, x0, y1, z_);
    }

    Font& font_;
    uint32_t colour_;
    uint32_t flags_;
    float g_;
    float h_;
    float z_;
    bool open_ = false;
    bool high_ = false;
};

} // namespace

void Text_DrawString(vell::GuestAddr fontAddr, vell::GuestAddr source, uint32_t colour,
                     uint32_t flags, float x, float y)
{
    float g = WidthFactor();
    Globals().wideText[0] = 0;
    Font* font = FontOrNull(fontAddr);
    if (source == 0 || !font)
        return;
    bool wide = Globals().wideTextFlag != 0;
    std::vector<uint32_t> chars = Convert(source);
    float width, height;
    MeasureCharacters(*font, chars, 0, wide, width, height);
    float w = g * width;

    if (flags & kTextCentre)
        x = img::TextAlignK1() * w;
    if (flags & kTextHalfLeft)
        x = x - img::TextCentreK2() * w;
    if (flags & kTextCentre2)
        x = img::TextAlignK1() * w;
    if (flags & kTextRight)
        x = x - w;
    font->penX = x;
    font->penY = y;

    Shader_SelectVertexShader(0);
    Shader_SelectDrawingMode(kTextMode);
    StringDrawer drawer(*font, colour, flags, g);
    for (size_t i = 0; i < chars.size(); ++i) {
        uint32_t code = chars[i];
        if (code == '\\') {
            if (++i >= chars.size())
                break; // a backslash at the end escapes nothing
            int32_t escape = EscapeCode(chars[i]);
            int32_t icon = EscapeIcon(escape);
            if (icon >= 0)
                drawer.icon(icon);
            else if (uint32_t(escape) == kTabCode)
                code = kTabCode;
            if (code != kTabCode)
                continue; // an icon, or an escape of no icon
        }
        if (code == kTabCode) {
            float restWidth, restHeight;
            MeasureCharacters(*font, chars, i + 1, wide, restWidth, restHeight);
            font->penX = g * img::TextTabColumn() - g * restWidth;
            continue;
        }
        drawer.glyph(code);
    }
    drawer.close();
    Shader_SelectDrawingMode(kTextMode);
}

void Text_DrawStringOnPanel(vell::GuestAddr fontAddr, vell::GuestAddr source, uint32_t colour,
                            uint32_t flags, float x, float y, float capWidth, float panelHeight,
                            float fixedWidth)
{
    float g = WidthFactor();
    double scale = img::PanelCapScale();
    float c = float(double(g) * scale * double(capWidth));
    float p = float(scale * double(panelHeight));
    Font* font = FontOrNull(fontAddr);
    if (source == 0 || !font)
        return;
    bool wide = Globals().wideTextFlag != 0;
    float width, m;
    MeasureCharacters(*font, Convert(source), 0, wide, width, m);
    float u = g * width;
    float k2 = img::TextCentreK2();

    float b = x;
    float o = x;
    // A fixed panel keeps its width whatever the text (a value that changes
    // keeps its highlight), and starts at the text as any panel does: its
    // caps round it off on both sides. A text wider than it widens it.
    if (flags & kTextFixedPanel)
        u = std::max(u, g * fixedWidth);
    if (flags & kTextCentre)
        b = o = img::TextAlignK1() * u;
    if (flags & kTextHalfLeft)
        b = o = b - k2 * u;
    if (flags & kTextRight)
        b = o = b - u;

    Shader_SelectVertexShader(0);
    Shader_SelectDrawingMode(kTextMode);
    float z = img::TextDepth();
    float centreY = y + m * k2;
    SetAlphaBlend();
    BindFetch(Icon(kPanelLeftCap).texture);
    Render_DrawQuad(c, p, colour, o - c * k2, centreY, z, 0, 0);
    BindFetch(Icon(kPanelRightCap).texture);
    Render_DrawQuad(c, p, colour, o + u + c * k2, centreY, z, 0, 0);
    BindFetch(Icon(kPanelMiddle).texture);
    Render_DrawQuad(u, p, colour, o + u * k2, centreY, z, 0, 0);

    // The letters add their strokes' light to the panel: the dark halo of
    // each glyph cell (which keeps text readable over a light picture) adds
    // nothing, so the panel shows whole behind the letters and between them.
    // The alpha blend the panel is drawn under is set back for what follows.
    bool white = (flags & kTextWhite) != 0;
    Render_SetBlend(render::blend::kOn, render::blend::kSourceAlpha, render::blend::kOne);
    Text_DrawString(fontAddr, source, white ? kWhite : kPanelTextColour, white ? 0 : kTextModeZero,
                    b, y);
    SetAlphaBlend();
}

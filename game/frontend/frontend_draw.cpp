// Drawing helpers of the front-end screens: string-table rows in the current
// language, the highlight panel, the backdrop and the pictures.
#include "game/frontend/frontend_internal.h"
#include "game/render/render_state.h"
#include "game/render/shaders.h"
#include "game/render/texture_bind.h"
#include "game/text/sections.h"
#include "game/text/text_draw.h"
#include "game/text/text_records.h"

namespace fe {

namespace {

// Texture words of the FrontEndContext (the front-end images).
constexpr uint32_t kTextureWords = 836;
constexpr uint32_t kPanelPicture = 5;
constexpr uint32_t kLogoPicture = 6;
constexpr uint32_t kControllerPicture = 9;
constexpr uint32_t kSplashPictureA = 7;
constexpr uint32_t kSplashPictureB = 8;

// The index counts 32-bit words from byte 836 of the context, so the panel picture, index 5, is
// read at byte 836 + 5 * 4 = 856. Nothing checks n, so a new index must stay inside the context's
// texture words.
uint32_t Picture(const FrontEndContext& context, uint32_t n)
{
    const auto* words = reinterpret_cast<const be<uint32_t>*>(
        reinterpret_cast<const uint8_t*>(&context) + kTextureWords);
    return words[n];
}

} // namespace

GuestAddr RowText(uint32_t row)
{
    GuestAddr text = text::StringTableText(row, uint32_t(int32_t(text::Globals().languageIndex)));
    // A row without text gives address 0; swapping in the empty string's address means the draw
    // calls never receive 0 from here.
    return text != 0 ? text : text::kEmptyStringAddr;
}

GuestAddr CurrentFont()
{
    return text::TextFields().currentFont;
}

void DrawRow(uint32_t row, uint32_t flags, float x, float y)
{
    Text_DrawString(CurrentFont(), RowText(row), 0xFFFFFFFF, flags, x, y);
}

void DrawRowOnPanel(uint32_t row, uint32_t flags, float x, float y)
{
    Text_DrawStringOnPanel(CurrentFont(), RowText(row), 0xFFFFFFFF, flags, x, y,
                           img::FrontEndPanelCap(), img::FrontEndPanelHeight(),
                           img::FrontEndPanelWidth());
}

void SetFontScale(float x, float y)
{
    Text_SetScale(CurrentFont(), x, y);
}

void BindPicture(uint32_t texture)
{
    // Both slots get the same texture, so neither keeps the one bound by an earlier draw.
    Tex_SetFetchConstant(0, texture);
    Tex_SetFetchConstant(1, texture);
}

void DrawBackdrop(const FrontEndContext& context)
{
    // The width follows layoutScale and the height does not, so Layout must have run first; with
    // the scale still zero the quad would have no width.
    BindPicture(PanelTexture(context));
    Shader_SelectVertexShader(0);
    Shader_SelectDrawingMode(26);
    const float centre = img::FrontEndCentreX();
    // One centre value serves as both x and y, and the colour 255 is 0x000000FF, with the lowest
    // byte alone set.
    Render_DrawQuad(img::FrontEndBackdropWidth() * float(Globals().layoutScale),
                    img::FrontEndBackdropHeight(), 255, centre, centre, img::FrontEndQuadZ(), 0, 0);
}

uint32_t PanelTexture(const FrontEndContext& context)
{
    return Picture(context, kPanelPicture);
}
uint32_t LogoTexture(const FrontEndContext& context)
{
    return Picture(context, kLogoPicture);
}
uint32_t ControllerTexture(const FrontEndContext& context)
{
    return Picture(context, kControllerPicture);
}
uint32_t SplashTexture(const FrontEndContext& context, int32_t which)
{
    // Zero picks the first picture and any other value the second, so no value of which leads
    // outside the two.
    return Picture(context, which == 0 ? kSplashPictureA : kSplashPictureB);
}

} // namespace fe

// Language column, text styles and scales.
#include "game/text/text_draw.h"
#include "platform/sys/sys_locale.h"

namespace {

using namespace text;

// Chooses the language column, then the font, scale and text path that measuring and drawing read
// from the shared text state. The language has to be set before a style is selected, since it
// decides between the one-byte and UTF-16 paths. Scaling follows the style, because it writes to
// the slot that the style chose.
constexpr int32_t kWideLanguage = 7;
constexpr uint32_t kLocaleOfColumn5 = 27;

Font& FontRecord(vell::GuestAddr addr)
{
    return *vell::Memory().as<Font>(addr);
}

} // namespace

int32_t Text_LanguageColumn(uint32_t consoleLanguage, uint32_t locale)
{
    switch (consoleLanguage) {
    // Of the columns returned here, only this one reaches kWideLanguage.
    case 2:
        return 7;
    case 3:
        return 3;
    case 4:
        return 2;
    case 5:
        return 4;
    case 6:
        return 1;
    // The one language whose column depends on the locale.
    case 9:
        return locale == kLocaleOfColumn5 ? 5 : 6;
    default:
        return 0; // 1, 7, 8 and unknown languages
    }
}

void Text_SelectConsoleLanguage()
{
    int32_t column = Text_LanguageColumn(Sys_GetLanguage(), Sys_GetLocale());
    Globals().languageIndex = column;
    TextFields().language = column;
}

void Text_SelectStyle(int32_t style)
{
    // The unsigned cast sends negative styles to 0 as well.
    if (uint32_t(style) > 3)
        style = 0;
    TextGlobals& g = Globals();
    TextStateText& fields = TextFields();
    g.styleFontSlot = style & 1;
    int32_t language = fields.language;
    // Style 3 stays on the one-byte path in every language.
    if (language >= kWideLanguage && style != 3) {
        g.wideTextFlag = 1;
        if (language == 7)
            fields.currentFont = FontAddr(2);
        else if (language == 8)
            fields.currentFont = FontAddr(3);
        if (fields.currentFont == 0u)
            return;
        Font& current = FontRecord(fields.currentFont);
        // Starting from font 0 on each call keeps the factor from compounding when a style is
        // selected repeatedly.
        const Font& font0 = fields.fonts[0];
        float sx = font0.xScale;
        float sy = font0.yScale;
        if (style != 0) {
            sx *= img::TextAltFactor();
            sy *= img::TextAltFactor();
        }
        current.xScale = sx;
        current.yScale = sy;
    } else {
        g.wideTextFlag = 0;
        fields.currentFont = FontAddr(uint32_t(style));
    }
}

void Text_SetScale(vell::GuestAddr fontAddr, float sx, float sy)
{
    TextStateText& fields = TextFields();
    int32_t slot = Globals().styleFontSlot & 1;
    Font& slotFont = fields.fonts[slot];
    slotFont.xScale = sx;
    slotFont.yScale = sy;
    if (fontAddr == 0)
        return;
    Font& font = FontRecord(fontAddr);
    font.xScale = sx;
    font.yScale = sy;
    // Only the font passed in takes the factor; the slot font keeps sx and sy, unless both are the
    // same record.
    if (fields.language >= kWideLanguage && slot == 1) {
        float factor = img::TextAltFactor();
        font.xScale = sx * factor;
        font.yScale = sy * factor;
    }
}

// Escapes, UTF-8 to one byte a character, and measuring.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "game/core/front_end_context.h"
#include "game/text/font.h"
#include "game/text/text_draw.h"
#include "game/text/text_glyphs.h"
#include "platform/gfx/gfx.h"

namespace {

using namespace text;

// Reads strings from guest memory as character codes, resolves backslash escapes to icons and adds
// up the size a string takes. The measuring entry points hand their characters to one shared loop,
// which widens its total as the drawing code moves its pen, so alignment worked out from it fits
// the glyphs. In wide text, codes below 256 take their size from the current style's font, so the
// style must be selected before measuring. The UTF-8 conversion stands apart and writes the
// one-byte text that the narrow reader takes.
constexpr uint32_t kIconTextures = 0x344;     // 24 texture words of FrontEndContext
constexpr uint32_t kIconDescriptions = 0x3A4; // their 32-byte level descriptions
constexpr uint32_t kMaxSource = 0x10000;

} // namespace

int32_t text::EscapeCode(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return int32_t(127 + (c - '0'));
    return int32_t(c) - 'A';
}

int32_t text::EscapeIcon(int32_t code)
{
    int32_t icon;
    // "0".."8" give icons 6..14: "0" is code 127, and 127 - 121 = 6.
    if (code >= 127 && code <= 135) {
        icon = code - 121;
    } else if (code == int32_t(kTabCode)) {
        return -1;
    } else if (code >= 23 && code <= 25) {
        // "X", "Y" and "Z" go through the context's remap words, so the same text can show
        // different icons. Values 0..3 give icons 6..9 and 4..10 give 17..23; with no context the
        // value is 0, icon 6.
        const FrontEndContext* context = FrontEnd_Context();
        int32_t v = context ? int32_t(context->iconRemap[code - 23]) : 0;
        icon = v < 4 ? v + 6 : v + 13;
    } else {
        // "A".."I" give 15..23; "J" is 9 + 15 = 24, which the range check turns into -1. Codes can
        // be negative: ":" is -7 and gives icon 8.
        icon = code + 15;
    }
    return icon >= 0 && icon < kIconCount ? icon : -1;
}

IconPicture text::Icon(int32_t icon)
{
    IconPicture picture;
    // Must precede the unsigned casts below, which would turn a negative number into a distant
    // address. The picture returned here has texture 0 and no size.
    if (icon < 0 || icon >= kIconCount)
        return picture;
    vell::GuestMemory& memory = vell::Memory();
    vell::GuestAddr base = img::FrontEndContextAddr;
    picture.texture = memory.read<uint32_t>(base + kIconTextures + 4 * uint32_t(icon));
    const auto* desc =
        memory.as<vell::gfx::GfxSurfaceDesc>(base + kIconDescriptions + 32 * uint32_t(icon));
    picture.width = float(uint32_t(desc->width));
    picture.height = float(uint32_t(desc->height));
    return picture;
}

Font* text::FontOrNull(vell::GuestAddr font)
{
    return font == 0 ? nullptr : vell::Memory().as<Font>(font);
}

Font& text::StyleFont()
{
    // The mask limits the index to fonts 0 and 1 whatever the slot word holds.
    return TextFields().fonts[Globals().styleFontSlot & 1];
}

std::vector<uint32_t> text::ReadNarrow(vell::GuestAddr s, uint32_t limit)
{
    std::vector<uint32_t> chars;
    vell::GuestMemory& memory = vell::Memory();
    uint8_t c = 0;
    // A failed read ends the text like a terminator, keeping the characters before it.
    for (uint32_t i = 0; i < limit && memory.read<uint8_t>(s + i, c) && c != 0; ++i)
        chars.push_back(c);
    return chars;
}

std::vector<uint32_t> text::ReadWide(vell::GuestAddr s, uint32_t limit)
{
    std::vector<uint32_t> chars;
    vell::GuestMemory& memory = vell::Memory();
    uint16_t c = 0;
    // Units are not combined: a surrogate pair yields two entries.
    for (uint32_t i = 0; i < limit && memory.read<uint16_t>(s + 2 * i, c) && c != 0; ++i)
        chars.push_back(c);
    return chars;
}

void text::MeasureCharacters(const Font& font, const std::vector<uint32_t>& chars, size_t first,
                             bool wide, float& width, float& height)
{
    width = img::TextRest();
    height = img::TextStartHeight();
    for (size_t i = first; i < chars.size(); ++i) {
        uint32_t c = chars[i];
        if (c == '\\') {
            if (++i >= chars.size())
                break; // a backslash at the end escapes nothing
            int32_t icon = EscapeIcon(EscapeCode(chars[i]));
            if (icon >= 0) {
                IconPicture picture = Icon(icon);
                // Icon widths are pixels and take no font scale, unlike the glyph widths below.
                width += picture.width;
                if (wide && picture.height > height)
                    height = picture.height;
                continue;
            }
            c = uint32_t(EscapeCode(chars[i]));
            if (c != kTabCode)
                continue; // an escape of no icon measures nothing
        }
        const Font& glyphFont = wide && c < 256 ? StyleFont() : font;
        const FontGlyph* glyph = FontGlyphFor(glyphFont, c);
        if (!glyph)
            continue;
        // Offset plus advance is how far drawing moves the pen; the drawn width plays no part.
        // Offset 1 and advance 9 at xScale 0.5 add 5.
        width += glyphFont.xScale * float(int32_t(glyph->offset) + int32_t(glyph->advance));
        // The height word holds float bits, so a plain conversion would give a wrong number.
        float cell = std::bit_cast<float>(uint32_t(glyphFont.height)) * glyphFont.yScale;
        if (cell > height)
            height = cell;
    }
}

void Text_MeasureNarrow(vell::GuestAddr font, vell::GuestAddr s, float& width, float& height)
{
    // Set first so that a null font still returns defined values.
    width = img::TextRest();
    height = img::TextStartHeight();
    if (const Font* f = FontOrNull(font))
        MeasureCharacters(*f, ReadNarrow(s, kNarrowBufferBytes - 1), 0, false, width, height);
}

void Text_MeasureWide(vell::GuestAddr font, vell::GuestAddr s, float& width, float& height)
{
    width = img::TextRest();
    height = img::TextStartHeight();
    if (const Font* f = FontOrNull(font))
        MeasureCharacters(*f, ReadWide(s, kWideBufferUnits - 1), 0, true, width, height);
}

int32_t Text_Utf8ToLatin1(vell::GuestAddr source, vell::GuestAddr destination, uint32_t capacity)
{
    vell::GuestMemory& memory = vell::Memory();
    std::string out;
    if (source == 0) {
        out = img::NullSourceText();
    } else {
        // The result is built apart from guest memory, so the source may overlap the destination.
        std::vector<uint32_t> in = ReadNarrow(source, kMaxSource);
        for (size_t i = 0; i < in.size();) {
            uint32_t lead = in[i++];
            if (lead < 0x80) {
                out.push_back(char(lead));
            } else if (lead < 0xC0) {
                // A stray continuation byte writes nothing.
            } else if (lead < 0xE0) {
                if (i >= in.size()) {
                    out.push_back('?'); // cut off by the end of the text
                    break;
                }
                // C3 A9 gives 3 << 6 | 0x29 = 233, which fits a byte; C4 80 gives 256 and becomes
                // "?".
                uint32_t code = (lead & 0x1F) << 6 | (in[i++] & 0x3F);
                out.push_back(code < 256 ? char(code) : '?');
            } else {
                // Longer sequences lie beyond one byte: one "?" stands for the whole character,
                // and its 2 or 3 following bytes are skipped unchecked, stopping at the end of the
                // text.
                out.push_back('?');
                i = std::min(in.size(), i + (lead < 0xF0 ? 2 : 3));
            }
        }
    }
    if (capacity == 0)
        return 0;
    // One byte is kept for the NUL; the zero test above stops capacity - 1 from wrapping.
    if (out.size() > capacity - 1)
        out.resize(capacity - 1);
    auto dest = memory.span(destination, out.size() + 1);
    if (!dest.data())
        return 0;
    std::memcpy(dest.data(), out.c_str(), out.size() + 1);
    return int32_t(out.size());
}

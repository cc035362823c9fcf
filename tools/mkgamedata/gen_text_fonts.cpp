// The sample fonts. Every glyph comes from one small pixel font of our own (5 x 7
// dots in a 6 x 8 cell); fonts 1 and 3 draw it at twice the size, fonts 2 and 3
// also map a few codes above 255 for the UTF-16 path. Each font is a metrics
// file (big-endian, version 5) and a PNG page of white glyphs on transparent.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/text/image_layout_text.h"
#include "runtime/memory/be.h"
#include "tools/mkgamedata/gen_text_parts.h"
#include "tools/mkgamedata/png_write.h"

namespace mkgamedata {

namespace {

// Seven rows of five dots, bit 4 the leftmost.
struct PixelGlyph {
    uint32_t code;
    uint8_t rows[7];
};

// Glyph 0 (the box) stands in for every code a font does not map.
const PixelGlyph kGlyphs[] = {
    {0, {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'.', {0, 0, 0, 0, 0, 0x0C, 0x0C}},
    {',', {0, 0, 0, 0, 0x0C, 0x04, 0x08}},
    {':', {0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0, 0x04}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0, 0x04}},
    {'-', {0, 0, 0, 0x1F, 0, 0, 0}},
    {'+', {0, 0x04, 0x04, 0x1F, 0x04, 0x04, 0}},
    {'=', {0, 0, 0x1F, 0, 0x1F, 0, 0}},
    {'\'', {0x04, 0x04, 0x08, 0, 0, 0, 0}},
    {'/', {0, 0x01, 0x02, 0x04, 0x08, 0x10, 0}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'[', {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}},
    {']', {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}},
    {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
    {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {0xE9, {0x02, 0x04, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},   // e acute
    {0x20AC, {0x07, 0x08, 0x1E, 0x08, 0x1E, 0x08, 0x07}}, // euro sign
};

constexpr uint32_t kCellWidth = 8; // page cell
constexpr uint32_t kCellHeight = 8;
constexpr uint32_t kGlyphWidth = 6; // five dots and a gap
constexpr uint32_t kCellsPerRow = 16;
constexpr uint32_t kTabCode = 136;

struct FontSpec {
    uint32_t scale; // dots per pixel of the page
    bool wideCodes; // maps the codes above 255
};

const FontSpec kFonts[img::kFontCount] = {{1, false}, {2, false}, {1, true}, {2, true}};

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    uint8_t raw[2];
    vell::StoreBE<uint16_t>(raw, v);
    out.insert(out.end(), raw, raw + 2);
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t raw[4];
    vell::StoreBE<uint32_t>(raw, v);
    out.insert(out.end(), raw, raw + 4);
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(out, bits);
}

// Glyph numbers of a font: every glyph of the table (the wide codes only in
// wide fonts), in table order.
std::vector<const PixelGlyph*> FontGlyphs(const FontSpec& spec)
{
    std::vector<const PixelGlyph*> glyphs;
    for (const PixelGlyph& g : kGlyphs)
        if (g.code < 256 || spec.wideCodes)
            glyphs.push_back(&g);
    return glyphs;
}

std::vector<uint8_t> DrawPage(const FontSpec& spec, const std::vector<const PixelGlyph*>& glyphs,
                              uint32_t& width, uint32_t& height)
{
    uint32_t rows = uint32_t(glyphs.size() + kCellsPerRow - 1) / kCellsPerRow;
    width = kCellsPerRow * kCellWidth * spec.scale;
    height = rows * kCellHeight * spec.scale;
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        uint32_t left = uint32_t(i % kCellsPerRow) * kCellWidth * spec.scale;
        uint32_t top = uint32_t(i / kCellsPerRow) * kCellHeight * spec.scale;
        for (uint32_t row = 0; row < 7; ++row)
            for (uint32_t dot = 0; dot < 5; ++dot) {
                if (!(glyphs[i]->rows[row] & (0x10 >> dot)))
                    continue;
                for (uint32_t sy = 0; sy < spec.scale; ++sy)
                    for (uint32_t sx = 0; sx < spec.scale; ++sx) {
                        uint32_t x = left + dot * spec.scale + sx;
                        uint32_t y = top + row * spec.scale + sy;
                        uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
                        p[0] = p[1] = p[2] = p[3] = 255;
                    }
            }
    }
    // Clear pixels are white with no alpha, so that filtering keeps the colour.
    for (size_t p = 0; p < rgba.size(); p += 4)
        if (rgba[p + 3] == 0)
            rgba[p] = rgba[p + 1] = rgba[p + 2] = 255;
    return EncodePng(width, height, rgba);
}

std::vector<uint8_t> MetricsFile(const FontSpec& spec, const std::vector<const PixelGlyph*>& glyphs)
{
    std::map<uint32_t, uint16_t> map;
    for (size_t i = 0; i < glyphs.size(); ++i)
        map[glyphs[i]->code] = uint16_t(i);
    for (uint32_t c = 'a'; c <= 'z'; ++c)
        map[c] = map[c - 'a' + 'A']; // lower case drawn as capitals
    map[kTabCode] = map[' '];
    uint32_t highest = map.rbegin()->first;

    float cell = float(kCellHeight * spec.scale);
    std::vector<uint8_t> out;
    Put32(out, 5);
    PutFloat(out, cell);                         // height
    PutFloat(out, float(7 * spec.scale));        // baseline
    PutFloat(out, 0.0f);                         // unused metric
    PutFloat(out, cell + float(2 * spec.scale)); // line advance
    Put16(out, uint16_t(highest));
    for (uint32_t c = 0; c <= highest; ++c) {
        auto it = map.find(c);
        Put16(out, it == map.end() ? 0 : it->second);
    }
    Put32(out, uint32_t(glyphs.size()));
    for (size_t i = 0; i < glyphs.size(); ++i) {
        uint32_t left = uint32_t(i % kCellsPerRow) * kCellWidth * spec.scale;
        uint32_t top = uint32_t(i / kCellsPerRow) * kCellHeight * spec.scale;
        Put16(out, uint16_t(left));
        Put16(out, uint16_t(top));
        Put16(out, uint16_t(left + kGlyphWidth * spec.scale));
        Put16(out, uint16_t(top + kCellHeight * spec.scale));
        Put16(out, 0);                                  // offset
        Put16(out, uint16_t(kGlyphWidth * spec.scale)); // width
        Put16(out, uint16_t(kGlyphWidth * spec.scale)); // advance
        Put16(out, 0);
    }
    return out;
}

std::string GuestPath(const std::string& path)
{
    std::string guest = "game:\\" + path;
    for (char& ch : guest)
        if (ch == '/')
            ch = '\\';
    return guest;
}

} // namespace

const uint8_t* PixelGlyphRows(uint32_t code)
{
    for (const PixelGlyph& g : kGlyphs)
        if (g.code == code)
            return g.rows;
    return nullptr;
}

void GenFonts(GameData& data, const PlaceText& place)
{
    for (uint32_t k = 0; k < img::kFontCount; ++k) {
        const FontSpec& spec = kFonts[k];
        std::vector<const PixelGlyph*> glyphs = FontGlyphs(spec);
        std::string page = "Media/Fonts/font" + std::to_string(k) + ".png";
        std::string metrics = "Media/Fonts/font" + std::to_string(k) + ".fnt";
        uint32_t width = 0, height = 0;
        data.files[page] = DrawPage(spec, glyphs, width, height);
        data.files[metrics] = MetricsFile(spec, glyphs);
        data.image.put<uint32_t>(img::FontFileNames.at(2 * k), place(GuestPath(page)));
        data.image.put<uint32_t>(img::FontFileNames.at(2 * k + 1), place(GuestPath(metrics)));
    }
}

} // namespace mkgamedata

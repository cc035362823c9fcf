// The sample fonts, rendered through FreeType from a typeface the system's
// fonts-dejavu-core package installs. Each font is a metrics file (big-endian,
// version 5) and a PNG page of white glyphs on transparent. Fonts 0 and 2 have
// 24-unit lines, fonts 1 and 3 22-unit lines, and each font's glyph cells (its
// height) reach beyond the line as far as its glyphs and their halos go;
// fonts 2 and 3 also map a code above 255 for the UTF-16 path. Pages have two
// texels a unit, so text stays smooth when drawn larger than its units; the
// glyph records' page rectangles are in texels and their offsets, widths and
// advances in units. The same typeface file and FreeType give the same bytes
// every build.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "game/text/image_layout_text.h"
#include "runtime/memory/be.h"
#include "tools/mkgamedata/gen_text_parts.h"
#include "tools/mkgamedata/png_write.h"

namespace mkgamedata {

namespace {

// The typeface, at the path its Debian package (fonts-dejavu-core) gives it.
constexpr const char* kTypefacePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

constexpr uint32_t kTexelsPerUnit = 2;
constexpr uint32_t kPageWidth = 512;
constexpr uint32_t kGap = 2; // clear texels between glyphs, so filtering does not bleed
// The dark halo around a glyph's strokes: its reach in texels and its opacity.
constexpr int32_t kHalo = 8;
constexpr float kHaloAlpha = 0.85f;
constexpr uint32_t kTabCode = 136;
constexpr uint32_t kBoxCode = 0; // glyph 0 stands in for every code a font does not map
constexpr uint32_t kEuroCode = 0x20AC;

// Of a line: the baseline and the type size, so that ascenders and
// descenders fit inside it.
constexpr float kBaseline = 0.75f;
constexpr float kTypeSize = 0.9f;

struct FontSpec {
    uint32_t lineUnits; // units of one line
    bool wideCodes;     // maps the codes above 255
};

// Fonts 1 and 3 (text style 1: headings, footers, the leaderboard's rows)
// have lines of 22 units, so that the leaderboard's rows, 24 units apart,
// lie apart at the table's base scale.
const FontSpec kFonts[img::kFontCount] = {{24, false}, {22, false}, {24, true}, {22, true}};

// The codes of a font in glyph order: the box, the printable ASCII codes, e
// acute and, in wide fonts, the euro sign.
std::vector<uint32_t> FontCodes(const FontSpec& spec)
{
    std::vector<uint32_t> codes = {kBoxCode};
    for (uint32_t c = ' '; c <= '~'; ++c)
        codes.push_back(c);
    codes.push_back(0xE9);
    if (spec.wideCodes)
        codes.push_back(kEuroCode);
    return codes;
}

struct Library {
    Library()
    {
        if (FT_Init_FreeType(&library) != 0)
            ImageBuilder::Fail("fonts: FreeType could not start");
    }
    ~Library()
    {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// One rendered glyph: its coverage and where it stands against the pen, in
// texels.
struct RenderedGlyph {
    std::vector<uint8_t> coverage; // width x rows
    uint32_t width = 0, rows = 0;
    int32_t left = 0, top = 0; // bitmap's left edge from the pen, top above the baseline
    float advance = 0;
};

RenderedGlyph Render(FT_Face face, uint32_t code)
{
    const FT_UInt index = code == kBoxCode ? 0 : FT_Get_Char_Index(face, code);
    if (code != kBoxCode && index == 0)
        ImageBuilder::Fail("fonts: the typeface " + std::string(kTypefacePath) +
                           " has no glyph for code " + std::to_string(code));
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        ImageBuilder::Fail("fonts: FreeType could not render code " + std::to_string(code));
    const FT_GlyphSlot slot = face->glyph;
    RenderedGlyph g;
    g.width = slot->bitmap.width;
    g.rows = slot->bitmap.rows;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = float(slot->advance.x) / 64.0f;
    g.coverage.resize(size_t(g.width) * g.rows);
    for (uint32_t y = 0; y < g.rows; ++y)
        std::memcpy(g.coverage.data() + size_t(y) * g.width,
                    slot->bitmap.buffer + ptrdiff_t(y) * slot->bitmap.pitch, g.width);
    return g;
}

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

// The cell every glyph of a font is drawn in, in texels: from the top of the
// quad to the baseline, and its whole height. The cell holds every glyph with
// its halo whole, the descenders (g, p, y) and the tallest letters: a cell of
// the line's height alone cut the halo under a descender flat, and the
// descender's foot with it. Where the line is too short for them, the cell
// grows by the same amount above and below it, so that the middle of a text's
// cell (which a menu's panel is centred on) stays the middle of its letters.
struct Cell {
    int32_t baseline = 0;
    uint32_t texels = 0;
};

Cell CellOf(const FontSpec& spec, const std::vector<RenderedGlyph>& glyphs)
{
    const int32_t line = int32_t(spec.lineUnits * kTexelsPerUnit);
    const int32_t baseline = int32_t(std::lround(kBaseline * float(line)));
    int32_t above = 0, below = 0; // the glyphs' reach about the baseline, halos included
    for (const RenderedGlyph& g : glyphs) {
        if (g.rows == 0)
            continue;
        above = std::max(above, g.top + kHalo);
        below = std::max(below, int32_t(g.rows) - g.top + kHalo);
    }
    const int32_t pad = std::max({0, above - baseline, below - (line - baseline)});
    return {baseline + pad, uint32_t(line + 2 * pad)};
}

struct FontFiles {
    std::vector<uint8_t> page;
    std::vector<uint8_t> metrics;
};

// Lays the glyphs out on the page in rows of whole cells and writes the
// metrics file that names their rectangles.
FontFiles BuildFont(const FontSpec& spec, const std::vector<uint32_t>& codes,
                    const std::vector<RenderedGlyph>& glyphs)
{
    const float unitTexels = float(kTexelsPerUnit);
    const Cell cell = CellOf(spec, glyphs);
    const uint32_t rowTexels = cell.texels;
    const int32_t baseline = cell.baseline;
    struct Placed {
        uint32_t x, y;   // cell's top left on the page
        int32_t offset;  // units from the pen to the cell's left edge
        int32_t width;   // units of the cell
        int32_t advance; // units from the cell's left edge to the next pen
    };
    std::vector<Placed> placed;
    uint32_t x = 0, y = 0;
    for (const RenderedGlyph& g : glyphs) {
        Placed p;
        p.offset = int32_t(std::floor(float(std::min(g.left, 0)) / unitTexels));
        const float right = std::max(float(g.left + int32_t(g.width)), g.advance);
        p.width = std::max(1, int32_t(std::ceil(right / unitTexels)) - p.offset);
        p.advance = int32_t(std::lround(g.advance / unitTexels)) - p.offset;
        const uint32_t cellTexels = uint32_t(float(p.width) * unitTexels + 0.5f);
        if (x + cellTexels > kPageWidth) {
            x = 0;
            y += rowTexels + kGap;
        }
        p.x = x;
        p.y = y;
        placed.push_back(p);
        x += cellTexels + kGap;
    }
    uint32_t height = 1;
    while (height < y + rowTexels)
        height *= 2;

    // Clear texels are black with no alpha, as the halos' edges are, so that
    // filtering keeps their colour.
    std::vector<uint8_t> rgba(size_t(kPageWidth) * height * 4, 0);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const RenderedGlyph& g = glyphs[i];
        const Placed& p = placed[i];
        const int32_t cellTexels = int32_t(float(p.width) * unitTexels + 0.5f);
        const int32_t originX = int32_t(p.x) - int32_t(std::lround(float(p.offset) * unitTexels));
        // The glyph's coverage over its cell, then a dark halo around its
        // strokes: white text stays readable over a light picture.
        std::vector<uint8_t> cover(size_t(cellTexels) * rowTexels, 0);
        for (uint32_t row = 0; row < g.rows; ++row) {
            const int32_t cy = baseline - g.top + int32_t(row); // within the cell
            if (cy < 0 || cy >= int32_t(rowTexels))
                continue; // beyond the cell: the quad would not show it
            for (uint32_t col = 0; col < g.width; ++col) {
                const int32_t cx = originX + g.left + int32_t(col) - int32_t(p.x);
                if (cx < 0 || cx >= cellTexels)
                    continue;
                cover[size_t(cy) * size_t(cellTexels) + size_t(cx)] =
                    g.coverage[size_t(row) * g.width + col];
            }
        }
        // The halo: the coverage spread over kHalo texels each way (a square
        // reach, spread along the rows, then along the columns).
        const int32_t lines = int32_t(rowTexels);
        std::vector<uint8_t> across(cover.size(), 0), halo(cover.size(), 0);
        auto at = [cellTexels](int32_t x, int32_t y) {
            return size_t(y) * size_t(cellTexels) + size_t(x);
        };
        for (int32_t cy = 0; cy < lines; ++cy)
            for (int32_t cx = 0; cx < cellTexels; ++cx)
                for (int32_t nx = std::max(0, cx - kHalo);
                     nx <= std::min(cellTexels - 1, cx + kHalo); ++nx)
                    across[at(cx, cy)] = std::max(across[at(cx, cy)], cover[at(nx, cy)]);
        for (int32_t cy = 0; cy < lines; ++cy)
            for (int32_t cx = 0; cx < cellTexels; ++cx)
                for (int32_t ny = std::max(0, cy - kHalo); ny <= std::min(lines - 1, cy + kHalo);
                     ++ny)
                    halo[at(cx, cy)] = std::max(halo[at(cx, cy)], across[at(cx, ny)]);
        for (int32_t cy = 0; cy < lines; ++cy)
            for (int32_t cx = 0; cx < cellTexels; ++cx) {
                const float c = float(cover[at(cx, cy)]) / 255.0f;
                const float h = float(halo[at(cx, cy)]) / 255.0f * kHaloAlpha;
                const float a = c + h * (1.0f - c);
                if (a <= 0.0f)
                    continue;
                uint8_t* texel =
                    &rgba[((size_t(p.y) + size_t(cy)) * kPageWidth + p.x + size_t(cx)) * 4];
                const uint8_t grey = uint8_t(std::lround(255.0f * c / a));
                texel[0] = texel[1] = texel[2] = grey;
                texel[3] = uint8_t(std::lround(255.0f * a));
            }
    }

    std::map<uint32_t, uint16_t> map;
    for (size_t i = 0; i < codes.size(); ++i)
        map[codes[i]] = uint16_t(i);
    map[kTabCode] = map[' '];
    const uint32_t highest = map.rbegin()->first;
    const float line = float(spec.lineUnits);
    FontFiles files;
    std::vector<uint8_t>& out = files.metrics;
    Put32(out, 5);
    PutFloat(out, float(cell.texels) / unitTexels);  // height: the cell's
    PutFloat(out, float(baseline) / unitTexels);     // baseline
    PutFloat(out, 0.0f);                             // unused metric
    PutFloat(out, line + float(spec.lineUnits / 4)); // line advance
    Put16(out, uint16_t(highest));
    for (uint32_t c = 0; c <= highest; ++c) {
        auto it = map.find(c);
        Put16(out, it == map.end() ? 0 : it->second);
    }
    Put32(out, uint32_t(placed.size()));
    for (const Placed& p : placed) {
        Put16(out, uint16_t(p.x));
        Put16(out, uint16_t(p.y));
        Put16(out, uint16_t(p.x + uint32_t(float(p.width) * unitTexels + 0.5f)));
        Put16(out, uint16_t(p.y + rowTexels));
        Put16(out, uint16_t(int16_t(p.offset)));
        Put16(out, uint16_t(p.width));
        Put16(out, uint16_t(p.advance));
        Put16(out, 0);
    }
    files.page = EncodePng(kPageWidth, height, rgba);
    return files;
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

void GenFonts(GameData& data, const PlaceText& place)
{
    if (!std::filesystem::exists(kTypefacePath))
        ImageBuilder::Fail(std::string("fonts: the typeface ") + kTypefacePath +
                           " is missing (install the fonts-dejavu-core package)");
    Library ft;
    if (FT_New_Face(ft.library, kTypefacePath, 0, &ft.face) != 0)
        ImageBuilder::Fail(std::string("fonts: FreeType cannot read the typeface ") +
                           kTypefacePath);
    for (uint32_t k = 0; k < img::kFontCount; ++k) {
        const FontSpec& spec = kFonts[k];
        // The type size leaves room in the line for ascenders and descenders.
        const float lineTexels = float(spec.lineUnits * kTexelsPerUnit);
        if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(std::lround(kTypeSize * lineTexels))) != 0)
            ImageBuilder::Fail("fonts: FreeType cannot size the typeface");
        const std::vector<uint32_t> codes = FontCodes(spec);
        std::vector<RenderedGlyph> glyphs;
        for (uint32_t code : codes)
            glyphs.push_back(Render(ft.face, code));
        FontFiles files = BuildFont(spec, codes, glyphs);
        std::string page = "Media/Fonts/font" + std::to_string(k) + ".png";
        std::string metrics = "Media/Fonts/font" + std::to_string(k) + ".fnt";
        data.files[page] = std::move(files.page);
        data.files[metrics] = std::move(files.metrics);
        data.image.put<uint32_t>(img::FontFileNames.at(2 * k), place(GuestPath(page)));
        data.image.put<uint32_t>(img::FontFileNames.at(2 * k + 1), place(GuestPath(metrics)));
    }
}

} // namespace mkgamedata

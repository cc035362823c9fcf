#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "game/core/hresult.h"
#include "game/text/font.h"
#include "game/text/font_metrics.h"
#include "game/text/text_records.h"
#include "platform/gfx/image_decode.h"
#include "runtime/memory/be.h"
#include "tests/game/text/text_fixture.h"
#include "tests/game/text/text_test_util.h"
#include "tests/support/game_fixture.h"

namespace {

using text::Font;
using text_test::Place;
using text_test::TextFixture;
using vell::GuestAddr;
using vell::test::GameFixture;

struct GlyphSpec {
    uint16_t left, top, right, bottom;
    int16_t offset, width, advance;
};

void Put16(std::string& out, uint16_t v)
{
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, uint16_t(v >> 16));
    Put16(out, uint16_t(v));
}

void PutFloat(std::string& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(out, bits);
}

// A metrics file: version, header floats, the map and the glyphs (the glyph
// count word given separately so that it can lie).
std::string Metrics(uint32_t version, const std::vector<uint16_t>& map,
                    const std::vector<GlyphSpec>& glyphs, uint32_t countWord)
{
    std::string out;
    Put32(out, version);
    PutFloat(out, 12.0f);
    Put32(out, 0x11111111);
    Put32(out, 0x22222222);
    PutFloat(out, 14.0f);
    Put16(out, uint16_t(map.size() - 1));
    for (uint16_t g : map)
        Put16(out, g);
    Put32(out, countWord);
    for (const GlyphSpec& g : glyphs) {
        for (uint16_t v : {g.left, g.top, g.right, g.bottom})
            Put16(out, v);
        for (int16_t v : {g.offset, g.width, g.advance})
            Put16(out, uint16_t(v));
        Put16(out, 0xBEEF);
    }
    return out;
}

std::string Metrics(const std::vector<uint16_t>& map, const std::vector<GlyphSpec>& glyphs)
{
    return Metrics(5, map, glyphs, uint32_t(glyphs.size()));
}

GuestAddr ScratchFont(vell::GuestMemory& memory, uint8_t fill)
{
    GuestAddr font = memory.heap().alloc(sizeof(Font));
    std::memset(memory.translate(font), fill, sizeof(Font));
    return font;
}

bool Cleared(vell::GuestMemory& memory, GuestAddr font)
{
    const uint8_t* bytes = memory.translate(font);
    for (size_t i = 0; i < sizeof(Font); ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

TEST(FontMetrics, GoodFileFillsTheRecordAndMapsCharacters)
{
    // H = 3 (odd): the glyph count and records start at offsets that are not
    // multiples of 4.
    const std::vector<GlyphSpec> glyphs = {{0, 0, 5, 8, 0, 5, 6}, {8, 0, 14, 8, 1, 6, -2}};
    const std::string file = Metrics({0, 0, 0, 1}, glyphs);
    ASSERT_EQ(file.size() % 4, 2u);
    GameFixture game;
    GuestAddr image = Place(game.memory, file, 32);
    GuestAddr font = ScratchFont(game.memory, 0xEE);
    ASSERT_EQ(Text_ParseFontMetrics(font, image, uint32_t(file.size())), 0);
    const Font& f = *game.memory.as<Font>(font);
    EXPECT_EQ(f.height, 0x41400000u); // 12.0
    EXPECT_EQ(f.metric1, 0x11111111u);
    EXPECT_EQ(f.metric2, 0x22222222u);
    EXPECT_EQ(f.lineAdvance, 0x41600000u); // 14.0
    EXPECT_EQ(f.highestChar, 3);
    EXPECT_EQ(f.glyphCount, 2u);
    EXPECT_EQ(f.charMap, image + 22);
    EXPECT_EQ(f.glyphs, image + 34);
    EXPECT_EQ(f.fileData, image);
    EXPECT_EQ(f.xScale, 1.0f);
    EXPECT_EQ(f.yScale, 1.0f);
    EXPECT_EQ(f.penX, 0.0f);
    EXPECT_EQ(f.texture, 0u);

    const std::pair<uint32_t, int16_t> lookups[] = {{0, 0}, {3, 1}, {2, 0}, {4, 0}, {0x20AC, 0}};
    for (auto [code, advance] : lookups) {
        const text::FontGlyph* glyph = text::FontGlyphFor(f, code);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(int16_t(glyph->advance), advance == 1 ? -2 : 6) << code;
    }
}

TEST(FontMetrics, HighestCodeZeroMapsOnlyCodeZero)
{
    GameFixture game;
    const std::string file = Metrics({1}, {{0, 0, 1, 1, 0, 1, 10}, {0, 0, 1, 1, 0, 1, 20}});
    GuestAddr image = Place(game.memory, file);
    GuestAddr font = ScratchFont(game.memory, 0);
    ASSERT_EQ(Text_ParseFontMetrics(font, image, uint32_t(file.size())), 0);
    const Font& f = *game.memory.as<Font>(font);
    EXPECT_EQ(int16_t(text::FontGlyphFor(f, 0)->advance), 20);
    EXPECT_EQ(int16_t(text::FontGlyphFor(f, 1)->advance), 10);
    EXPECT_EQ(int16_t(text::FontGlyphFor(f, 'A')->advance), 10);
}

TEST(FontMetrics, MapEntryBeyondTheGlyphsUsesGlyphZero)
{
    GameFixture game;
    const std::string file = Metrics({0, 7}, {{0, 0, 1, 1, 0, 1, 10}});
    GuestAddr image = Place(game.memory, file);
    GuestAddr font = ScratchFont(game.memory, 0);
    ASSERT_EQ(Text_ParseFontMetrics(font, image, uint32_t(file.size())), 0);
    EXPECT_EQ(int16_t(text::FontGlyphFor(*game.memory.as<Font>(font), 1)->advance), 10);
}

TEST(FontMetrics, CorruptFilesLeaveAClearedRecord)
{
    const std::vector<GlyphSpec> one = {{0, 0, 1, 1, 0, 1, 1}};
    const std::string good = Metrics({0, 0}, one);
    struct Case {
        const char* name;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"version 4", Metrics(4, {0, 0}, one, 1)},
        {"version 6", Metrics(6, {0, 0}, one, 1)},
        {"empty", ""},
        {"version word cut", good.substr(0, 3)},
        {"header cut", good.substr(0, 21)},
        {"map cut", good.substr(0, 25)},
        {"glyph count cut", good.substr(0, 27)},
        {"glyph record cut", good.substr(0, good.size() - 1)},
        {"no glyphs", Metrics(5, {0, 0}, {}, 0)},
        {"count beyond the file", Metrics(5, {0, 0}, one, 2)},
        {"count that wraps", Metrics(5, {0, 0}, one, 0x10000001)},
        {"huge map", Metrics(5, {0, 0}, one, 1).replace(20, 2, "\xFF\xFF")},
    };
    for (const Case& c : cases) {
        GameFixture game;
        // The file sits at the end of its block: anything read beyond it is
        // another block's bytes (and the sanitizer build catches it).
        GuestAddr image = Place(game.memory, c.file, 0);
        GuestAddr font = ScratchFont(game.memory, 0xEE);
        EXPECT_EQ(Text_ParseFontMetrics(font, image, uint32_t(c.file.size())), E_FAIL) << c.name;
        EXPECT_TRUE(Cleared(game.memory, font)) << c.name;
    }
}

TEST(FontMetrics, CheckAcceptsExactlyTheFilesThatFit)
{
    const std::string good = Metrics({0, 0}, {{0, 0, 1, 1, 0, 1, 1}});
    std::vector<uint8_t> bytes(good.begin(), good.end());
    text::FontMetricsLayout layout;
    std::string reason;
    EXPECT_EQ(text::CheckFontMetrics(bytes, layout, reason), text::FontMetricsCheck::Ok);
    EXPECT_EQ(layout.glyphCountOffset, 26u);
    EXPECT_EQ(layout.glyphsOffset, 30u);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::span<const uint8_t> part(bytes.data(), cut);
        EXPECT_NE(text::CheckFontMetrics(part, layout, reason), text::FontMetricsCheck::Ok) << cut;
        EXPECT_FALSE(reason.empty());
    }
}

TEST(FontLoading, StartUpLoadsTheFourSampleFonts)
{
    TextFixture game;
    const text::TextStateText& fields = text::TextFields();
    EXPECT_EQ(fields.currentFont, text::FontAddr(0));
    // Fonts 1 and 3 have lines of 22 units, and each font's cells reach as
    // far above and below its line as its glyphs' halos need (3 units, 3.5
    // in fonts 1 and 3); pages have two texels a unit, 512 wide and as high
    // as their rows of glyphs need.
    const struct {
        float height, invWidth, invHeight;
    } expected[4] = {{30, 1 / 512.0f, 1 / 512.0f},
                     {29, 1 / 512.0f, 1 / 512.0f},
                     {30, 1 / 512.0f, 1 / 512.0f},
                     {29, 1 / 512.0f, 1 / 512.0f}};
    for (uint32_t k = 0; k < 4; ++k) {
        const Font& f = fields.fonts[k];
        float height;
        uint32_t bits = f.height;
        std::memcpy(&height, &bits, 4);
        EXPECT_EQ(height, expected[k].height) << k;
        EXPECT_NE(f.texture, 0u) << k;
        EXPECT_EQ(f.invTexWidth, expected[k].invWidth) << k;
        EXPECT_EQ(f.invTexHeight, expected[k].invHeight) << k;
        EXPECT_EQ(f.highestChar, k >= 2 ? 0x20AC : 0xE9) << k;
        // Lower case has glyphs of its own; codes not mapped use glyph 0.
        EXPECT_NE(text::FontGlyphFor(f, 'a'), text::FontGlyphFor(f, 'A')) << k;
        EXPECT_EQ(text::FontGlyphFor(f, 0x7F), text::FontGlyphFor(f, 0)) << k;
    }
}

// Each glyph is drawn from its cell of the font's page: the cell must hold
// the glyph's descender (g, p, y, the comma) and the whole dark halo under
// it, which reaches 8 texels (4 units) from the strokes. A cell cut at the
// line's foot drew descenders with their halo cut flat and their feet short.
TEST(FontLoading, TheSampleFontsCellsHoldTheDescendersAndTheirHalos)
{
    constexpr uint32_t kHaloTexels = 8;
    TextFixture game;
    const text::TextStateText& fields = text::TextFields();
    const mkgamedata::GameData& data = vell::test::SampleData();
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const auto file = data.files.find("Media/Fonts/font" + std::to_string(k) + ".png");
        ASSERT_NE(file, data.files.end());
        std::string error;
        const std::optional<vell::gfx::DecodedImage> page =
            vell::gfx::DecodeImage(file->second, error);
        ASSERT_TRUE(page) << error;
        for (const char code : std::string("gjpqy,;()[]{}|_$@Q")) {
            SCOPED_TRACE(code);
            const text::FontGlyph* glyph = text::FontGlyphFor(fields.fonts[k], uint8_t(code));
            ASSERT_NE(glyph, nullptr);
            // The lowest row of the cell with ink in it (a texel not black).
            int32_t lowestInk = -1;
            for (uint32_t y = glyph->top; y < glyph->bottom; ++y)
                for (uint32_t x = glyph->left; x < glyph->right; ++x)
                    if (page->rgba[(size_t(y) * page->width + x) * 4] != 0)
                        lowestInk = int32_t(y);
            ASSERT_GE(lowestInk, int32_t(glyph->top));
            EXPECT_GE(int32_t(glyph->bottom) - 1 - lowestInk, int32_t(kHaloTexels))
                << "the halo under the glyph's foot is cut";
        }
    }
}

TEST(FontLoading, MissingFilesAreReported)
{
    TextFixture game;
    GuestAddr metrics = game.Text("game:\\Media\\Fonts\\font0.fnt");
    GuestAddr page = game.Text("game:\\Media\\Fonts\\font0.png");
    GuestAddr missing = game.Text("game:\\Media\\Fonts\\none.fnt");
    GuestAddr out = game.memory.heap().alloc(4);

    GuestAddr font = ScratchFont(game.memory, 0xEE);
    game.memory.write<uint32_t>(out, 0x1234);
    EXPECT_EQ(Text_LoadFont(page, missing, out, font), E_FAIL);
    EXPECT_EQ(game.memory.read<uint32_t>(out), 0x1234u);
    EXPECT_EQ(game.memory.read<uint32_t>(font), 0xEEEEEEEEu);

    // A page that does not load: the metrics are filled, there is no texture.
    EXPECT_EQ(Text_LoadFont(missing, metrics, out, font), E_FAIL);
    const Font& f = *game.memory.as<Font>(font);
    EXPECT_NE(game.memory.read<uint32_t>(out), 0u);
    EXPECT_EQ(f.fileData, game.memory.read<uint32_t>(out));
    EXPECT_EQ(f.glyphCount, 97u); // the box, printable ASCII and e acute
    EXPECT_EQ(f.texture, 0u);

    // A page given as metrics is not a metrics file: 0 and a cleared record.
    EXPECT_EQ(Text_LoadFont(page, page, out, font), 0);
    EXPECT_TRUE(Cleared(game.memory, font));
}

} // namespace

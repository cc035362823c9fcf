#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/front_end_context.h"
#include "game/text/font.h"
#include "game/text/text_draw.h"
#include "game/text/text_glyphs.h"
#include "tests/game/text/text_fixture.h"

namespace {

using text_test::TextFixture;
using vell::GuestAddr;

// The sample fonts: glyph cells 30 units high (29 in fonts 1 and 3), their
// lines of 24 units (22) and room for the glyphs' halos above and below the
// line; their glyphs come
// from a typeface and differ in width, so expectations read the glyph records
// of the font drawn with. The sample constants: K1 = -0.5, K2 = 0.5, tab
// column 400, alternative factor 0.75.
constexpr float kCell = 30.0f;
constexpr float kIcon = 32.0f; // the sample icons are 32 x 32

const text::FontGlyph& GlyphOf(const text::Font& font, uint32_t code)
{
    return *text::FontGlyphFor(font, code);
}
const text::Font& FontAt(GuestAddr font)
{
    return *vell::Memory().as<text::Font>(font);
}
float Offset(const text::Font& font, uint32_t code)
{
    return float(int32_t(GlyphOf(font, code).offset));
}
float Width(const text::Font& font, uint32_t code)
{
    return float(int32_t(GlyphOf(font, code).width));
}
// How far a glyph moves the pen.
float Step(const text::Font& font, uint32_t code)
{
    return Offset(font, code) + float(int32_t(GlyphOf(font, code).advance));
}

struct Quad {
    float x0, y0, x1, y1, u0, v0, u1, v1;
    uint32_t colour;
};

// The quads of every draw since the fixture started, in order, and the
// number of draws they came in.
std::vector<Quad> Quads(const TextFixture& game)
{
    std::vector<Quad> quads;
    for (const auto& draw : game.Draws())
        for (uint32_t v = 0; v + 3 < draw.vertexCount; v += 4)
            quads.push_back({draw.FloatAt(v, 0), draw.FloatAt(v, 4), draw.FloatAt(v + 2, 0),
                             draw.FloatAt(v + 2, 4), draw.FloatAt(v, 28), draw.FloatAt(v, 32),
                             draw.FloatAt(v + 2, 28), draw.FloatAt(v + 2, 32), draw.WordAt(v, 24)});
    return quads;
}

TEST(TextDrawing, GlyphQuadsAdvanceThePen)
{
    TextFixture game;
    Text_SelectStyle(0);
    GuestAddr font = text::TextFields().currentFont;
    Text_DrawString(font, game.Text("AB"), 0x11223344, 0, 10, 20);
    ASSERT_EQ(game.Draws().size(), 1u);
    std::vector<Quad> quads = Quads(game);
    ASSERT_EQ(quads.size(), 2u);
    const text::Font& f = FontAt(font);
    const text::FontGlyph& a = GlyphOf(f, 'A');
    EXPECT_EQ(quads[0].x0, 10 + Offset(f, 'A'));
    EXPECT_EQ(quads[0].x1, 10 + Offset(f, 'A') + Width(f, 'A'));
    EXPECT_EQ(quads[0].y0, 20);
    EXPECT_EQ(quads[0].y1, 20 + kCell);
    EXPECT_EQ(quads[1].x0, 10 + Step(f, 'A') + Offset(f, 'B'));
    EXPECT_EQ(quads[0].u0, float(uint32_t(a.left)) * float(f.invTexWidth));
    EXPECT_EQ(quads[0].u1, float(uint32_t(a.right)) * float(f.invTexWidth));
    EXPECT_EQ(quads[0].v0, float(uint32_t(a.top)) * float(f.invTexHeight));
    EXPECT_EQ(quads[0].v1, float(uint32_t(a.bottom)) * float(f.invTexHeight));
    EXPECT_EQ(quads[1].u0, float(uint32_t(GlyphOf(f, 'B').left)) * float(f.invTexWidth));
    // The recorded vertex holds the colour's bytes in r, g, b, a order.
    EXPECT_EQ(quads[0].colour, 0x44332211u);
    EXPECT_EQ(float(f.penX), 10 + Step(f, 'A') + Step(f, 'B'));
}

TEST(TextDrawing, ScaleAndWidthFactorWidenGlyphs)
{
    TextFixture game;
    Text_SelectStyle(0);
    GuestAddr font = text::TextFields().currentFont;
    Text_SetScale(font, 2.0f, 3.0f);
    text::TextFields().widescreen = 1;
    Text_DrawString(font, game.Text("AB"), 0xFFFFFFFF, 0, 0, 0);
    std::vector<Quad> quads = Quads(game);
    ASSERT_EQ(quads.size(), 2u);
    const text::Font& f = FontAt(font);
    EXPECT_EQ(quads[0].x1, 0.75f * 2 * (Offset(f, 'A') + Width(f, 'A')));
    EXPECT_EQ(quads[1].x0, 0.75f * 2 * (Step(f, 'A') + Offset(f, 'B')));
    EXPECT_EQ(quads[0].y1, 3 * kCell);
}

TEST(TextDrawing, AlignmentFlagsPlaceTheStart)
{
    // The start is base + widths x w, w being the width of "AB" in the style-0 font.
    struct Case {
        uint32_t flags;
        float base, widths;
    };
    const Case cases[] = {
        {0, 100, 0},          {0x01, 0, -0.5f},        {0x20, 100, -0.5f},
        {0x10, 100, -1},      {0x01 | 0x10, 0, -1.5f}, {0x20 | 0x04, 0, -0.5f},
        {0x01 | 0x20, 0, -1}, {0x02, 100, 0},
    };
    for (const Case& c : cases) {
        TextFixture game;
        Text_SelectStyle(0);
        float w = 0, h = 0;
        Text_MeasureNarrow(text::TextFields().currentFont, game.Text("AB"), w, h);
        ASSERT_GT(w, 0.0f);
        const float x = c.base + c.widths * w;
        Text_DrawString(text::TextFields().currentFont, game.Text("AB"), 0xFFFFFFFF, c.flags, 100,
                        7);
        std::vector<Quad> quads = Quads(game);
        ASSERT_EQ(quads.size(), 2u) << c.flags;
        EXPECT_EQ(quads[0].x0, x) << c.flags;
        EXPECT_EQ(quads[0].y0, 7) << c.flags;
    }
}

TEST(TextDrawing, EmptyTextKeepsOrZeroesTheStart)
{
    const std::pair<uint32_t, float> cases[] = {{0x20, 50}, {0x10, 50}, {0x01, 0}, {0x04, 0}};
    for (auto [flags, x] : cases) {
        TextFixture game;
        Text_SelectStyle(0);
        GuestAddr font = text::TextFields().currentFont;
        Text_DrawString(font, game.Text(""), 0xFFFFFFFF, flags, 50, 0);
        EXPECT_EQ(float(game.memory.as<text::Font>(font)->penX), x) << flags;
        EXPECT_TRUE(game.Draws().empty());
    }
}

TEST(TextDrawing, IconEscapeSplitsTheGlyphBatch)
{
    TextFixture game;
    Text_SelectStyle(0);
    Text_DrawString(text::TextFields().currentFont, game.Text("a\\1b"), 0xFFFFFFFF, 0, 10, 20);
    ASSERT_EQ(game.Draws().size(), 3u); // a; icon 7; b
    std::vector<Quad> quads = Quads(game);
    ASSERT_EQ(quads.size(), 3u);
    const text::Font& f = FontAt(text::TextFields().currentFont);
    const float icon = 10 + Step(f, 'a');
    EXPECT_EQ(quads[1].x0, icon);
    EXPECT_EQ(quads[1].x1, icon + kIcon);
    // Centred on the line: the top is y - (icon height - cell) x K2.
    EXPECT_EQ(quads[1].y0, 20 - (kIcon - kCell) * 0.5f);
    EXPECT_EQ(quads[1].y1, 20 - (kIcon - kCell) * 0.5f + kIcon);
    EXPECT_EQ(quads[1].u0, 0.0f);
    EXPECT_EQ(quads[1].u1, 1.0f);
    EXPECT_EQ(quads[2].x0, icon + kIcon + Offset(f, 'b'));
    // The icon's texture is not the font page.
    EXPECT_NE(game.Draws()[1].textures[0], game.Draws()[0].textures[0]);
    EXPECT_EQ(game.Draws()[2].textures[0], game.Draws()[0].textures[0]);
}

TEST(TextDrawing, TabEndsTheRestAtTheTabColumn)
{
    for (float x : {0.0f, 50.0f, 390.0f}) {
        TextFixture game;
        Text_SelectStyle(0);
        Text_DrawString(text::TextFields().currentFont, game.Text("\\9123"), 0xFFFFFFFF, 0, x, 0);
        std::vector<Quad> quads = Quads(game);
        ASSERT_EQ(quads.size(), 3u);
        const text::Font& f = FontAt(text::TextFields().currentFont);
        const float start = 400 - Step(f, '1') - Step(f, '2') - Step(f, '3');
        EXPECT_EQ(quads[0].x0, start + Offset(f, '1')) << x;
        EXPECT_EQ(quads[2].x0, 400 - Step(f, '3') + Offset(f, '3')) << x;
    }
}

TEST(TextDrawing, EscapesAndStringEndsDrawOnlyWhatIsThere)
{
    struct Case {
        const char* text;
        size_t quads;
    };
    const Case cases[] = {
        {"AB\\", 2},   // a backslash at the end escapes nothing
        {"A\\JB", 2},  // icon 24 does not exist
        {"A\\!B", 2},  // neither does an escape below "A"
        {"\\A\\I", 2}, // icons 15 and 23
    };
    for (const Case& c : cases) {
        TextFixture game;
        Text_SelectStyle(0);
        Text_DrawString(text::TextFields().currentFont, game.Text(c.text), 0xFFFFFFFF, 0, 0, 0);
        EXPECT_EQ(Quads(game).size(), c.quads) << c.text;
    }
    TextFixture game;
    Text_DrawString(text::TextFields().currentFont, 0, 0xFFFFFFFF, 0, 0, 0);
    EXPECT_TRUE(game.Draws().empty());
}

TEST(TextDrawing, LanguageColumnsChooseThePathAndFont)
{
    // e acute is below 256 (the style font's); the euro sign is above (the
    // wide font's, fonts 2 and 3 only).
    struct Case {
        int32_t language, style;
        uint32_t font;    // TextState.CurrentFont
        size_t draws;     // one batch per code range
        bool euroAsGlyph; // false: the one-byte path shows "?"
    };
    const Case cases[] = {
        {7, 0, 2, 2, true},  {7, 2, 2, 2, true},  {8, 1, 3, 2, true},
        {7, 3, 3, 1, false}, {0, 0, 0, 1, false}, {3, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        TextFixture game;
        text::TextFields().language = c.language;
        Text_SelectStyle(c.style);
        ASSERT_EQ(text::TextFields().currentFont, text::FontAddr(c.font)) << c.language;
        Text_DrawString(text::TextFields().currentFont, game.Text("\xC3\xA9\xE2\x82\xAC"),
                        0xFFFFFFFF, 0, 0, 0);
        EXPECT_EQ(game.Draws().size(), c.draws) << c.language << " " << c.style;
        std::vector<Quad> quads = Quads(game);
        ASSERT_EQ(quads.size(), 2u);
        const text::Font& font = text::TextFields().fonts[c.font];
        const uint32_t code = c.euroAsGlyph ? 0x20AC : '?';
        float euroU = float(uint32_t(GlyphOf(font, code).left)) * float(font.invTexWidth);
        EXPECT_EQ(quads[1].u0, euroU) << c.language << " " << c.style;
    }
}

TEST(TextDrawing, PanelDrawsCapsMiddleAndText)
{
    TextFixture game;
    Text_SelectStyle(0);
    // Cap width 20 and panel height 30 scale by 0.5: caps 10 wide, panel 15 high.
    Text_DrawStringOnPanel(text::TextFields().currentFont, game.Text("AB"), 0x80808080, 0, 100, 40,
                           20, 30, 0);
    std::vector<Quad> quads = Quads(game);
    ASSERT_EQ(quads.size(), 5u);
    const float top = 40 + kCell * 0.5f - 7.5f;
    float w = 0, h = 0;
    Text_MeasureNarrow(text::TextFields().currentFont, game.Text("AB"), w, h);
    // The left cap, the right cap after the text's width, the middle under the text.
    const std::pair<float, float> spans[3] = {{90, 100}, {100 + w, 110 + w}, {100, 100 + w}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::min(quads[i].x0, quads[i].x1), spans[i].first) << i;
        EXPECT_EQ(std::max(quads[i].x0, quads[i].x1), spans[i].second) << i;
        EXPECT_EQ(std::min(quads[i].y0, quads[i].y1), top) << i;
        EXPECT_EQ(quads[i].colour, 0x80808080u) << i;
    }
    EXPECT_EQ(quads[3].x0, 100);
    EXPECT_EQ(quads[3].colour, 0xFFFFFFE0u); // 0xE0FFFFFF, bytes in r, g, b, a order
}

TEST(TextDrawing, FixedPanelWidthAndWhiteText)
{
    TextFixture game;
    Text_SelectStyle(0);
    Text_DrawStringOnPanel(text::TextFields().currentFont, game.Text("AB"), 0x80808080,
                           kTextFixedPanel | kTextWhite, 100, 40, 20, 30, 50);
    std::vector<Quad> quads = Quads(game);
    ASSERT_EQ(quads.size(), 5u);
    // The middle, 50 wide, starts at the text; the caps (10 wide) round it
    // off on both sides, so the text's first letter lies on the middle, not
    // on the left cap.
    EXPECT_EQ(std::min(quads[0].x0, quads[0].x1), 90.0f);
    EXPECT_EQ(std::max(quads[0].x0, quads[0].x1), 100.0f);
    EXPECT_EQ(std::min(quads[2].x0, quads[2].x1), 100.0f);
    EXPECT_EQ(std::max(quads[2].x0, quads[2].x1), 150.0f);
    EXPECT_EQ(std::min(quads[1].x0, quads[1].x1), 150.0f);
    EXPECT_EQ(quads[3].x0, 100);
    EXPECT_EQ(quads[3].colour, 0xFFFFFFFFu);
}

// A text wider than the fixed width widens the panel: its last letter never
// lies on the right cap.
TEST(TextDrawing, FixedPanelNarrowerThanItsTextTakesTheTextsWidth)
{
    TextFixture game;
    Text_SelectStyle(0);
    Text_DrawStringOnPanel(text::TextFields().currentFont, game.Text("WWWW"), 0x80808080,
                           kTextFixedPanel, 100, 40, 20, 30, 2);
    std::vector<Quad> quads = Quads(game);
    ASSERT_GE(quads.size(), 4u);
    float w = 0, h = 0;
    Text_MeasureNarrow(text::TextFields().currentFont, game.Text("WWWW"), w, h);
    EXPECT_EQ(std::min(quads[2].x0, quads[2].x1), 100.0f);
    EXPECT_EQ(std::max(quads[2].x0, quads[2].x1), 100.0f + w);
    EXPECT_EQ(std::min(quads[1].x0, quads[1].x1), 100.0f + w);
}

TEST(TextConversion, Utf8BecomesOneByteACharacter)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"abc", "abc"},
        {"\xC3\xA9", "\xE9"},
        {"\xE2\x82\xAC", "?"},
        {"\xF0\x9F\x98\x80x", "?x"},
        {"a\x80\xBF"
         "b",
         "ab"},
        {"\xC4\x80", "?"},
        {"a\xC3", "a?"},
        {"a\xE2\x82", "a?"},
        {std::string(600, 'z'), std::string(511, 'z')},
    };
    for (const Case& c : cases) {
        TextFixture game;
        int32_t n = Text_Utf8ToLatin1(game.Text(c.in), text::kNarrowTextAddr);
        EXPECT_EQ(n, int32_t(c.out.size()));
        EXPECT_EQ(game.memory.readString(text::kNarrowTextAddr, 1024), c.out);
    }
    TextFixture game;
    EXPECT_EQ(Text_Utf8ToLatin1(0, text::kNarrowTextAddr), 9);
    EXPECT_EQ(game.memory.readString(text::kNarrowTextAddr), "<no text>");
}

TEST(TextEscapes, EscapeCharactersNameIcons)
{
    struct Case {
        char c;
        int32_t remap;
        int32_t icon;
    };
    const Case cases[] = {
        {'0', 0, 6},  {'8', 0, 14}, {'9', 0, -1}, {'A', 0, 15},  {'I', 0, 23}, {'J', 0, -1},
        {'W', 0, -1}, {'X', 2, 8},  {'X', 5, 18}, {'X', 11, -1}, {'!', 0, -1}, {'a', 0, -1},
    };
    for (const Case& c : cases) {
        TextFixture game;
        FrontEnd_Context()->iconRemap[0] = c.remap;
        EXPECT_EQ(text::EscapeIcon(text::EscapeCode(uint8_t(c.c))), c.icon) << c.c << c.remap;
    }
}

TEST(TextMeasuring, IconsAddWidthAndWideIconsHeight)
{
    TextFixture game;
    Text_SelectStyle(0);
    GuestAddr font = text::TextFields().currentFont;
    float w = 0, h = 0;
    Text_MeasureNarrow(font, game.Text("AB\\1"), w, h);
    EXPECT_EQ(w, Step(FontAt(font), 'A') + Step(FontAt(font), 'B') + kIcon);
    EXPECT_EQ(h, kCell);
    GuestAddr wide = game.memory.heap().alloc(16);
    const uint16_t units[] = {'A', '\\', '1', 0x20AC, 0};
    for (uint32_t i = 0; i < 5; ++i)
        game.memory.write<uint16_t>(wide + 2 * i, units[i]);
    Text_MeasureWide(text::FontAddr(2), wide, w, h);
    const text::Font& f2 = FontAt(text::FontAddr(2));
    EXPECT_EQ(w, Step(f2, 'A') + Step(f2, 0x20AC) + kIcon);
    EXPECT_EQ(h, kIcon);
}

TEST(TextStyles, StyleAndScaleFollowTheLanguage)
{
    struct Case {
        int32_t language, style;
        uint32_t slot;
        int32_t wide;
        float fontX; // x scale of the current font after Text_SetScale(current, 2, 2)
        float slotX; // x scale of the slot's font
    };
    const Case cases[] = {
        {0, 0, 0, 0, 2, 2}, {0, 1, 1, 0, 2, 2},    {0, 5, 0, 0, 2, 2},    {0, -1, 0, 0, 2, 2},
        {7, 0, 0, 1, 2, 2}, {7, 1, 1, 1, 1.5f, 2}, {8, 3, 1, 0, 1.5f, 2},
    };
    for (const Case& c : cases) {
        TextFixture game;
        text::TextFields().language = c.language;
        Text_SelectStyle(c.style);
        EXPECT_EQ(text::Globals().styleFontSlot, int32_t(c.slot));
        EXPECT_EQ(text::Globals().wideTextFlag, c.wide);
        GuestAddr current = text::TextFields().currentFont;
        Text_SetScale(current, 2, 2);
        EXPECT_EQ(float(game.memory.as<text::Font>(current)->xScale), c.fontX)
            << c.language << " " << c.style;
        if (text::FontAddr(c.slot) != current) {
            EXPECT_EQ(float(text::TextFields().fonts[c.slot].xScale), c.slotX);
        }
    }
}

TEST(TextStyles, WideStylesTakeFontZerosScale)
{
    TextFixture game;
    text::TextFields().fonts[0].xScale = 2.0f;
    text::TextFields().fonts[0].yScale = 4.0f;
    text::TextFields().language = 7;
    Text_SelectStyle(2);
    EXPECT_EQ(float(text::TextFields().fonts[2].xScale), 1.5f);
    EXPECT_EQ(float(text::TextFields().fonts[2].yScale), 3.0f);
    Text_SelectStyle(0);
    EXPECT_EQ(float(text::TextFields().fonts[2].xScale), 2.0f);
}

TEST(TextLanguage, ConsoleLanguageGivesTheColumn)
{
    const std::tuple<uint32_t, uint32_t, int32_t> cases[] = {
        {1, 0, 0}, {2, 0, 7}, {3, 0, 3},  {4, 0, 2}, {5, 0, 4}, {6, 0, 1},
        {7, 0, 0}, {8, 0, 0}, {9, 27, 5}, {9, 3, 6}, {0, 0, 0}, {12, 0, 0},
    };
    for (auto [language, locale, column] : cases)
        EXPECT_EQ(Text_LanguageColumn(language, locale), column) << language << " " << locale;
}

} // namespace

// The letters on a panel add their light to it (their glyph cells' dark
// halos leave the panel as it is), while the panel and any text drawn after
// it, panel or not, blend over what is behind as before.
TEST(TextDrawing, PanelLettersAddToThePanelAndTheBlendIsSetBack)
{
    TextFixture game;
    Text_SelectStyle(0);
    GuestAddr font = text::TextFields().currentFont;
    Text_DrawStringOnPanel(font, game.Text("AB"), 0x80808080, 0, 100, 40, 20, 30, 0);
    Text_DrawString(font, game.Text("CD"), 0xFFFFFFFF, 0, 10, 120);
    const std::vector<vell::gpu::RecordedDraw>& draws = game.Draws();
    ASSERT_EQ(draws.size(), 5u); // two caps, the middle, the letters, the next text
    using vell::gpu::BlendFactor;
    for (size_t i = 0; i < draws.size(); ++i) {
        const bool letters = i == 3;
        EXPECT_EQ(draws[i].state.srcBlend, BlendFactor::SrcAlpha) << i;
        EXPECT_EQ(draws[i].state.destBlend, letters ? BlendFactor::One : BlendFactor::InvSrcAlpha)
            << i;
    }
}

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/text/font.h"
#include "game/text/hud_text.h"
#include "game/text/text_draw.h"
#include "tests/game/text/text_fixture.h"

namespace {

using text_test::TextFixture;
using vell::GuestAddr;

struct Glyph {
    float x, y;
    uint32_t colour; // as recorded: bytes a, b, g, r of 0xRRGGBBAA
};

// Recorded colour of a 0xRRGGBBAA colour word.
uint32_t Recorded(uint32_t rgba)
{
    return __builtin_bswap32(rgba);
}

struct HudFixture : TextFixture {
    // Glyph quads of all draws since the last clear (4 vertices a quad).
    std::vector<Glyph> Glyphs() const
    {
        std::vector<Glyph> glyphs;
        for (const auto& draw : Draws())
            for (uint32_t v = 0; v + 3 < draw.vertexCount; v += 4)
                glyphs.push_back({draw.FloatAt(v, 0), draw.FloatAt(v, 4), draw.WordAt(v, 24)});
        return glyphs;
    }
    void ClearDraws() { backend->draws.clear(); }
    float LineStep()
    {
        const text::Font& font = *memory.as<text::Font>(text::TextFields().currentFont);
        float advance;
        uint32_t bits = font.lineAdvance;
        std::memcpy(&advance, &bits, 4);
        return advance * float(font.yScale);
    }
};

TEST(HudText, DrawLinesBreaksAtC0AndAtTheBreakSign)
{
    HudFixture game;
    Text_SelectStyle(0);
    const float step = float(int32_t(game.LineStep()));
    ASSERT_GT(step, 0.0f);
    struct Case {
        std::string text;
        std::vector<float> lineY; // y of the first glyph of each drawn line
    };
    const Case cases[] = {
        {"A\xC2\xAC"
         "B",
         {20.0f, 20.0f + step}},
        {"A\xC0x"
         "B",
         {20.0f, 20.0f + step}},
        {"AB", {20.0f}},
    };
    for (const Case& c : cases) {
        game.ClearDraws();
        Text_DrawLines(game.Text(c.text), 10, 20);
        std::vector<Glyph> glyphs = game.Glyphs();
        // The ending bytes are not drawn: one glyph per visible character.
        ASSERT_EQ(glyphs.size(), 2u);
        for (size_t line = 0; line < c.lineY.size(); ++line)
            EXPECT_EQ(glyphs[line].y, c.lineY[line]) << c.text;
    }
}

TEST(HudText, TickerScrollsOnePageThenPausesUntilAFaceButtonOrItsTime)
{
    HudFixture game;
    vell::GuestBlock state = Game_State();
    FrontEnd_Context()->activeUser = 0;
    state[gs::HintTickerPos] = 0;
    state[gs::HintTickerState] = 0;
    Text_DrawHudBlock(0);
    EXPECT_EQ(int32_t(state[gs::HintTickerState]), 1);
    EXPECT_EQ(int32_t(state[gs::HintTickerLeft]), 640);
    for (int frame = 1; frame < 160; ++frame)
        Text_DrawHudBlock(0);
    EXPECT_EQ(int32_t(state[gs::HintTickerState]), 1);
    Text_DrawHudBlock(0);
    EXPECT_EQ(int32_t(state[gs::HintTickerState]), -1);
    EXPECT_EQ(int32_t(state[gs::HintTickerPos]), 640);
    EXPECT_EQ(int32_t(state[gs::WorldPaused]), 2);
    // The pause message shows in the same frame and counts its first frame.
    EXPECT_EQ(int32_t(text::HudText().pauseMessageTimer), 479);

    // The pause message counts down; a face button closes it at once.
    for (int frame = 0; frame < 10; ++frame)
        Text_DrawHudBlock(0);
    EXPECT_EQ(int32_t(state[gs::WorldPaused]), 2);
    state[gs::PlayerButtonsPressed][0] = 0x1000;
    Text_DrawHudBlock(0);
    EXPECT_EQ(int32_t(state[gs::WorldPaused]), 0);
    EXPECT_EQ(int32_t(text::HudText().resumeDelay), 60);

    // Without a button it ends after its 480 frames.
    state[gs::PlayerButtonsPressed][0] = 0;
    text::HudText().resumeDelay = 0;
    state[gs::WorldPaused] = 2;
    text::HudText().pauseMessageTimer = 480;
    for (int frame = 0; frame < 479; ++frame)
        Text_DrawHudBlock(0);
    EXPECT_EQ(int32_t(state[gs::WorldPaused]), 2);
    Text_DrawHudBlock(0);
    EXPECT_EQ(int32_t(state[gs::WorldPaused]), 0);
    EXPECT_EQ(int32_t(text::HudText().resumeDelay), 60);

    // Phase 5 draws and advances nothing.
    state[gs::GamePhase] = 5;
    state[gs::HintTickerState] = 0;
    game.ClearDraws();
    Text_DrawHudBlock(0);
    EXPECT_EQ(int32_t(state[gs::HintTickerState]), 0);
    EXPECT_TRUE(game.Draws().empty());
}

TEST(HudText, MessageBoxBodyHighlightsBetweenDollarsAndStopsAtTheHash)
{
    HudFixture game;
    GuestAddr records = game.memory.heap().alloc(16);
    game.memory.write<uint32_t>(records + 8, game.Text("T"));
    game.memory.write<uint32_t>(records + 12, game.Text("aa$aa$aa\r\nxyz#"));
    FrontEnd_DrawMessageBox(records, 1, 0);
    std::vector<Glyph> glyphs = game.Glyphs();
    // The box (one quad), the title, then six a (one width); x y z are never drawn.
    ASSERT_EQ(glyphs.size(), 1u + 1u + 6u);
    const Glyph* body = &glyphs[2];
    EXPECT_EQ(body[0].colour, Recorded(0xFFFFFFFF));
    EXPECT_EQ(body[2].colour, Recorded(0xE0FF00FF));
    EXPECT_EQ(body[3].colour, Recorded(0xE0FF00FF));
    EXPECT_EQ(body[4].colour, Recorded(0xFFFFFFFF));
    // Each segment starts where the pen stopped.
    const float advance = body[1].x - body[0].x;
    EXPECT_GT(advance, 0.0f);
    EXPECT_EQ(body[2].x, body[1].x + advance);
    EXPECT_EQ(body[4].x, body[3].x + advance);
    EXPECT_EQ(body[0].y, body[5].y);

    // An index below 0 or records that are not there draw nothing.
    game.ClearDraws();
    FrontEnd_DrawMessageBox(records, -1, 0);
    FrontEnd_DrawMessageBox(0, 0, 0);
    EXPECT_TRUE(game.Draws().empty());
}

TEST(HudText, MenuBlockSkipsEmptySlotsAndDrawsTheSelectionInTheCycle)
{
    HudFixture game;
    GuestAddr items = game.memory.heap().alloc(sizeof(text::MenuItemLayout) * text::kMenuSlots);
    auto* layout = game.memory.as<text::MenuItemLayout>(items);
    for (uint32_t i = 0; i < text::kMenuSlots; ++i) {
        text::MenuItemLayout& item = layout[i];
        item.barA[0] = -100.0f;
        item.barA[1] = float(20 * i);
        item.barA[2] = 100.0f;
        item.barA[3] = float(20 * i);
        item.barB[0] = 2000.0f; // beyond the sentinel: no second bar
        item.labelA.x = -50.0f;
        item.labelA.y = float(20 * i);
        item.labelA.enabled = 1;
        item.labelB.x = 2000.0f;
        item.labelB.enabled = 1;
    }
    const int32_t codes[text::kMenuSlots] = {0, 1, -1, -1, -1, -1, -1, -1};
    FrontEnd_DrawTextBlock(items, 0, 0, codes, 1, 0.0f, 0.0f);
    size_t bars = 0, plain = 0, other = 0;
    for (const auto& draw : game.Draws())
        for (uint32_t v = 0; v < draw.vertexCount; ++v) {
            uint32_t colour = draw.WordAt(v, 24);
            if (colour == Recorded(0xCF350BFF))
                ++bars;
            else if (colour == Recorded(0x1EBBFFFF))
                ++plain;
            else
                ++other;
        }
    EXPECT_GT(bars, 0u);
    EXPECT_GT(plain, 0u); // slot 0's label
    EXPECT_GT(other, 0u); // slot 1's label in the cycle, on its panel
    // Two bars of two slots: the skipped slots draw nothing.
    size_t barDraws = 0;
    for (const auto& draw : game.Draws())
        if (draw.vertexCount > 0 && draw.WordAt(0, 24) == Recorded(0xCF350BFF))
            ++barDraws;
    EXPECT_EQ(barDraws, 2u);
}

} // namespace

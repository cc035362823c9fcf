#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/text/floating_text.h"
#include "game/text/vector_font.h"
#include "tests/game/text/text_fixture.h"
#include "tests/game/text/text_test_util.h"

namespace {

using text::FloatingTextDefinition;
using text::FloatingTextItem;
using text::FloatingTexts;
using text_test::TextFixture;
using vell::GuestAddr;

// The sample data: glyphs from the 5 x 7 pixel font with an advance of 6 dots;
// line height and step factor 16, spacing factor 9, line factor 1, half 0.5,
// alpha scale 255, window end T = 2, fixed scale 0.06.
constexpr int kDotsOfA = 18; // rows 0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11
constexpr float kLineHeight = 16.0f;

struct Dot {
    float x, y;
    uint32_t colour;
};

struct FloatFixture : TextFixture {
    FloatFixture()
    {
        FrontEnd_Context()->speedOption = 1.0f;
        Game_State()[gs::FrameCounter] = 1;
    }

    // Every point drawn since the last ClearDraws, draw by draw.
    std::vector<std::vector<Dot>> PointDraws() const
    {
        std::vector<std::vector<Dot>> draws;
        for (const auto& draw : Draws()) {
            std::vector<Dot> dots;
            for (uint32_t v = 0; v < draw.vertexCount; ++v)
                dots.push_back({draw.FloatAt(v, 0), draw.FloatAt(v, 4), draw.WordAt(v, 12)});
            draws.push_back(dots);
        }
        return draws;
    }
    std::vector<Dot> Dots() const
    {
        std::vector<Dot> all;
        for (const auto& draw : PointDraws())
            all.insert(all.end(), draw.begin(), draw.end());
        return all;
    }
    void ClearDraws() { backend->draws.clear(); }

    // A style item in the guest heap.
    GuestAddr Style(float sx, float sy, std::vector<uint32_t> colours, uint32_t align = 1,
                    uint32_t flags = 0)
    {
        GuestAddr addr = memory.heap().alloc(sizeof(FloatingTextItem));
        FloatingTextItem& item = *memory.as<FloatingTextItem>(addr);
        std::memset(&item, 0, sizeof(item));
        item.scaleX = sx;
        item.scaleY = sy;
        item.flags = flags;
        for (size_t c = 0; c < colours.size() && c < 4; ++c)
            item.colours[c] = colours[c];
        item.align = align;
        return addr;
    }

    // A definition in the guest heap with the given lines, rate 1/16 (the
    // progress grows by one line a frame) and colour number 25 everywhere.
    GuestAddr Definition(const std::vector<std::string>& lines, float rate = 1.0f / 16.0f)
    {
        GuestAddr array = memory.heap().alloc(4 * uint32_t(lines.size() + 1));
        for (size_t i = 0; i < lines.size(); ++i)
            memory.write<uint32_t>(array + 4 * uint32_t(i), Text(lines[i]));
        memory.write<uint32_t>(array + 4 * uint32_t(lines.size()), 0);
        GuestAddr addr = memory.heap().alloc(sizeof(FloatingTextDefinition));
        FloatingTextDefinition& def = *memory.as<FloatingTextDefinition>(addr);
        std::memset(&def, 0, sizeof(def));
        def.lines = array;
        def.scaleX = 1.0f;
        def.scaleY = 1.0f;
        def.rate = rate;
        def.posX = 3.0f;
        def.velX = 1.0f;
        def.posY = 5.0f;
        def.velY = -2.0f;
        for (auto& group : def.lineColours)
            for (auto& number : group)
                number = 25; // the palette is clear here: the colours show the alpha ORed in
        return addr;
    }

    // One frame of the floating texts; returns the number of point batches drawn.
    size_t Frame()
    {
        ClearDraws();
        UpdateFloatingTexts(0, 0, 0);
        return Draws().size();
    }
};

TEST(VectorFont, DotsRowByRowWithLineBreaksAndColourCodes)
{
    FloatFixture game;
    GuestAddr style = game.Style(2.0f, 3.0f, {0x11111111, 0x22222222, 0x33333333, 0x44444444});
    const float starts[3] = {10.0f, 50.0f, 70.0f};
    // "A", an empty line, then a colour switch and "A" on the third line.
    Text_DrawVectorString(game.Text("A\xAC\xAC~2A"), style, starts, 1.0f, 20.0f);
    ASSERT_EQ(game.Draws().size(), 1u);
    std::vector<Dot> dots = game.Dots();
    ASSERT_EQ(dots.size(), size_t(2 * kDotsOfA));
    // Row 0 of A has dots in columns 1, 2 and 3; row 1 in columns 0 and 4.
    EXPECT_EQ(dots[0].x, 1.0f + 10.0f + 2.0f);
    EXPECT_EQ(dots[0].y, 20.0f);
    EXPECT_EQ(dots[2].x, 1.0f + 10.0f + 6.0f);
    EXPECT_EQ(dots[3].x, 1.0f + 10.0f);
    EXPECT_EQ(dots[3].y, 23.0f);
    // Two breaks: two line heights down, at the third line's start.
    const Dot& third = dots[kDotsOfA];
    EXPECT_EQ(third.x, 1.0f + 70.0f + 2.0f);
    EXPECT_EQ(third.y, 20.0f + 2 * 3.0f * kLineHeight);
    EXPECT_NE(third.colour, dots[0].colour);

    // The colour code's colour is colour 2 of the style, and it survives breaks.
    game.ClearDraws();
    GuestAddr plain = game.Style(2.0f, 3.0f, {0x33333333});
    Text_DrawVectorString(game.Text("A"), plain, starts, 1.0f, 20.0f);
    EXPECT_EQ(game.Dots()[0].colour, third.colour);
    game.ClearDraws();
    Text_DrawVectorString(game.Text("~2A\xAC"
                                    "A"),
                          style, starts, 0.0f, 0.0f);
    std::vector<Dot> both = game.Dots();
    ASSERT_EQ(both.size(), size_t(2 * kDotsOfA));
    EXPECT_EQ(both.back().colour, third.colour);
}

TEST(VectorFont, EmptyGlyphsAdvanceAndGappedRowsAndLinesBeyondTheTable)
{
    FloatFixture game;
    // Byte 0x80: one row "* *" with an advance of 4; byte 0x81: no rows, advance 3.
    GuestAddr row = game.Text("* *");
    GuestAddr dotted = game.memory.heap().alloc(12);
    game.memory.write<int32_t>(dotted, 4);
    game.memory.write<int32_t>(dotted + 4, 1);
    game.memory.write<uint32_t>(dotted + 8, row);
    GuestAddr blank = game.memory.heap().alloc(8);
    game.memory.write<int32_t>(blank, 3);
    game.memory.write<int32_t>(blank + 4, 0);
    game.memory.write<uint32_t>(img::VectorFont.at(0x80), dotted);
    game.memory.write<uint32_t>(img::VectorFont.at(0x81), blank);

    GuestAddr style = game.Style(1.0f, 1.0f, {0xFFFFFFFF});
    const float start[1] = {0.0f};
    Text_DrawVectorString(game.Text("\x81\x80\x80"), style, start, 0.0f, 0.0f);
    std::vector<Dot> dots = game.Dots();
    ASSERT_EQ(dots.size(), 4u);
    EXPECT_EQ(dots[0].x, 3.0f);
    EXPECT_EQ(dots[1].x, 5.0f);
    EXPECT_EQ(dots[2].x, 7.0f);
    EXPECT_EQ(dots[3].x, 9.0f);

    // A text with more lines than the table of starts stops at the table's end,
    // and a glyph pointer to nothing draws nothing.
    game.ClearDraws();
    game.memory.write<uint32_t>(img::VectorFont.at(0x82), 0x7FFF0000);
    Text_DrawVectorString(game.Text("A\x82\xAC"
                                    "A"),
                          style, start, 0.0f, 0.0f);
    EXPECT_EQ(game.Dots().size(), size_t(kDotsOfA));
}

TEST(FloatingTexts, SpawnTakesTheFirstFreeSlotAndTheLastWhenAllAreInUse)
{
    FloatFixture game;
    GuestAddr def = game.Definition({"AB", "C"});
    for (int i = 0; i < 16; ++i)
        UpdateFloatingTexts(def, 2, 1);
    auto& block = FloatingTexts();
    for (uint32_t s = 0; s < 16; ++s)
        EXPECT_EQ(uint32_t(block.active[s]), 1u);
    EXPECT_EQ(int32_t(block.lineCount[0]), 2);
    EXPECT_EQ(float(block.posX[3]), 3.0f);
    EXPECT_EQ(float(block.velY[3]), -2.0f);
    EXPECT_EQ(uint32_t(block.banks[3][5].align), 2u);

    // A 17th text takes over slot 15 with its own definition and kind.
    GuestAddr other = game.Definition({"X"});
    block.timer[15] = 0.5f;
    UpdateFloatingTexts(other, 4, 1);
    EXPECT_EQ(uint32_t(block.definition[15]), other);
    EXPECT_EQ(int32_t(block.kind[15]), 4);
    EXPECT_EQ(float(block.timer[15]), 0.0f);
    EXPECT_EQ(float(block.posY[15]), 1.5f); // kind 4 starts at F4
    EXPECT_EQ(uint32_t(block.definition[14]), def);

    FloatText_ResetState();
    for (uint32_t s = 0; s < 16; ++s)
        EXPECT_EQ(uint32_t(block.active[s]), 0u);
    EXPECT_EQ(int32_t(block.kind[15]), 4); // only the in-use words change
}

TEST(FloatingTexts, AnnouncementRevealsLinesOnceEachThenHoldsAndFades)
{
    FloatFixture game;
    UpdateFloatingTexts(game.Definition({"A", "A", "A"}), 0, 1);
    auto& block = FloatingTexts();
    // The progress grows by one line a frame: line k shows once l passes k.
    const size_t expected[] = {1, 2, 3, 3, 3, 3, 3};
    for (size_t frame = 0; frame < 7; ++frame) {
        EXPECT_EQ(game.Frame(), expected[frame]) << "frame " << frame;
        EXPECT_EQ(uint32_t(block.lineCueMask), (1u << expected[frame]) - 1);
    }
    // From l = 7 the three lines fade together over two further lines.
    EXPECT_EQ(game.Frame(), 3u); // l = 8: half faded
    uint32_t half = game.Dots()[0].colour;
    game.Frame(); // l = 9: faded out
    uint32_t faded = game.Dots()[0].colour;
    EXPECT_NE(half, faded);
    EXPECT_EQ(uint32_t(block.banks[0][0].colours[0]) & 0xFF, 0u);
    EXPECT_EQ(uint32_t(block.banks[0][1].colours[3]) & 0xFF, 0u);

    // The timer frees it once it passes the unit value (l = 16).
    for (int frame = 10; frame <= 16; ++frame)
        game.Frame();
    EXPECT_EQ(uint32_t(block.active[0]), 1u);
    EXPECT_EQ(game.Frame(), 0u);
    EXPECT_EQ(uint32_t(block.active[0]), 0u);

    // A second announcement ticks its lines again.
    UpdateFloatingTexts(game.Definition({"A"}), 0, 1);
    EXPECT_EQ(uint32_t(block.lineCueMask), 0u);
    game.Frame();
    EXPECT_EQ(uint32_t(block.lineCueMask), 1u);
}

TEST(FloatingTexts, EachKindLivesForItsWindow)
{
    // Rate 1/32: the progress l grows by half a line a frame.
    struct Case {
        int32_t kind;
        int drawnFrames; // frames drawn before the slot is freed
        size_t batches;  // point batches of a drawn frame
    };
    const Case cases[] = {
        {1, 1, 4},             // echo: four copies while l < 1
        {2, 3, 7},             // stack: seven copies while l < 2
        {3, 1, 1},             // burst: one item while l < 1
        {4, 3, 1},             // caption: while l < 2 (the definition has one line)
        {5, 3, 1}, {7, 32, 0}, // an unknown kind draws nothing and lives until its timer ends
    };
    for (const Case& c : cases) {
        FloatFixture game;
        UpdateFloatingTexts(game.Definition({"A"}, 1.0f / 32.0f), c.kind, 1);
        int drawn = 0;
        while (FloatingTexts().active[0] != 0u && drawn < 100) {
            size_t batches = game.Frame();
            if (FloatingTexts().active[0] != 0u) {
                EXPECT_EQ(batches, c.batches) << "kind " << c.kind;
                ++drawn;
            }
        }
        EXPECT_EQ(drawn, c.drawnFrames) << "kind " << c.kind;
    }
}

TEST(FloatingTexts, HeldCaptionsStayAtFullAlphaAndPauseStopsTimeButNotDrawing)
{
    FloatFixture game;
    vell::GuestBlock state = Game_State();
    UpdateFloatingTexts(game.Definition({"A", "A"}, 1.0f / 8.0f), 4, 1);
    auto& block = FloatingTexts();

    state[gs::WorldPaused] = 1;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(game.Frame(), 2u);
    EXPECT_EQ(float(block.timer[0]), 0.0f);
    EXPECT_EQ(float(block.posY[0]), 1.5f);
    state[gs::WorldPaused] = 0;

    state[gs::HoldFloatingTexts] = 1;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(game.Frame(), 2u);
    EXPECT_EQ(float(block.timer[0]), 1.0f);
    EXPECT_EQ(uint32_t(block.banks[0][0].colours[0]) & 0xFF, 0xFFu);
    EXPECT_EQ(uint32_t(block.banks[0][1].colours[1]) & 0xFF, 0xFFu);

    state[gs::HoldFloatingTexts] = 0;
    EXPECT_EQ(game.Frame(), 0u);
    EXPECT_EQ(uint32_t(block.active[0]), 0u);
}

TEST(FloatingTexts, TextsMoveAfterTheyAreDrawn)
{
    FloatFixture game;
    UpdateFloatingTexts(game.Definition({"A"}, 1.0f / 64.0f), 3, 1);
    auto& block = FloatingTexts();
    block.posX[0] = 2.0f;
    block.posY[0] = 4.0f;
    block.velX[0] = 1.0f;
    block.velY[0] = 0.5f;
    game.Frame();
    // Drawn at twice the position, centred on x and lifted by half the tallest glyph.
    const float sx = float(block.banks[0][0].scaleX);
    const float sy = float(block.banks[0][0].scaleY);
    EXPECT_FLOAT_EQ(game.Dots()[0].x, 4.0f - 6 * sx * 0.5f + sx);
    EXPECT_FLOAT_EQ(game.Dots()[0].y, 8.0f - 7 * sy * 0.5f);
    EXPECT_EQ(float(block.posX[0]), 3.0f);
    EXPECT_EQ(float(block.posY[0]), 4.5f);
}

TEST(FloatingTexts, LineAlignment)
{
    FloatFixture game;
    struct Case {
        uint32_t align;
        float firstX, secondX, y;
    };
    // "A" over "AA" at (100, 50) with dot spacing 1: widths 6 and 12, glyphs 7 high.
    const Case cases[] = {
        {0, 97.0f, 94.0f, 50.0f},
        {1, 100.0f, 100.0f, 50.0f},
        {2, 97.0f, 94.0f, 46.5f},
        {5, 100.0f, 100.0f, 50.0f},
    };
    for (const Case& c : cases) {
        game.ClearDraws();
        GuestAddr style = game.Style(1.0f, 1.0f, {0xFFFFFFFF}, c.align);
        FloatText_UpdateItem(game.Text("A\xAC"
                                       "AA"),
                             style, 100.0f, 50.0f);
        std::vector<Dot> dots = game.Dots();
        ASSERT_EQ(dots.size(), size_t(3 * kDotsOfA));
        // Row 1 of A starts in column 0.
        EXPECT_EQ(dots[3].x, c.firstX) << "align " << c.align;
        EXPECT_EQ(dots[kDotsOfA + 3].x, c.secondX) << "align " << c.align;
        EXPECT_EQ(dots[0].y, c.y) << "align " << c.align;
    }
    game.ClearDraws();
    FloatText_UpdateItem(0, game.Style(1.0f, 1.0f, {}), 0.0f, 0.0f);
    EXPECT_TRUE(game.Draws().empty());
}

TEST(FloatingTexts, ItemSetUpAppliesFixedScaleBlinkAndColourCycle)
{
    FloatFixture game;
    vell::GuestBlock state = Game_State();
    GuestAddr out = game.memory.heap().alloc(sizeof(FloatingTextItem));
    const FloatingTextItem& copy = *game.memory.as<FloatingTextItem>(out);

    VectorText_SetupItem(game.Style(2.0f, 3.0f, {0xA, 0xB}, 1, text::kItemFixedScale), out);
    EXPECT_EQ(float(copy.scaleX), 0.06f);
    EXPECT_EQ(float(copy.scaleY), 0.06f);
    EXPECT_EQ(uint32_t(copy.word8), 6u);

    GuestAddr blink = game.Style(2.0f, 3.0f, {0xA, 0xB}, 1, text::kItemBlink);
    state[gs::FrameCounter] = 7;
    VectorText_SetupItem(blink, out);
    EXPECT_EQ(uint32_t(copy.colours[0]), 0xAu);
    state[gs::FrameCounter] = 8;
    VectorText_SetupItem(blink, out);
    EXPECT_EQ(uint32_t(copy.colours[0]), 0xBu);
    EXPECT_EQ(float(copy.scaleX), 2.0f);

    // The cycle steps once per call on frames whose low four bits are zero, and
    // lands on the table's colours there.
    state[gs::FrameCounter] = 32;
    FloatingTexts().cycleStep = 0;
    VectorText_SetupItem(game.Style(1.0f, 1.0f, {0xA, 0xB}, 1, text::kItemCycle), out);
    EXPECT_EQ(int32_t(FloatingTexts().cycleStep), 1);
    EXPECT_EQ(uint32_t(copy.colours[0]), img::CycleColours[1] | 0x10);
    EXPECT_EQ(uint32_t(copy.colours[1]), uint32_t(copy.colours[0]));
    EXPECT_EQ(Text_CycleColour(), img::CycleColours[2]);
    state[gs::FrameCounter] = 33;
    Text_CycleColour();
    EXPECT_EQ(int32_t(FloatingTexts().cycleStep), 2);
}

} // namespace

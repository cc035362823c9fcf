#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/display/element_record.h"
#include "game/elements/dot_text/dot_text.h"
#include "game/render/batch.h"
#include "tests/support/render_fixture.h"

namespace {

using dot_text::Globals;
using vell::GuestAddr;

// The sample font: glyphs 5 x 7 with an advance of 6 cells; "A" has 18 dots,
// row 0 in columns 1..3. Sample constants: TextScale 0.05, LineGap 0.5,
// HalfFactor 0.5, DotScale 0.02.
constexpr int kDotsOfA = 18;

struct DotTextFixture : vell::test::RenderFixture {
    GuestAddr addr = 0;
    Element* element = nullptr;
    GuestAddr view = 0;

    DotTextFixture()
    {
        addr = memory.heap().alloc(kElementSize);
        std::memset(memory.translate(addr), 0, kElementSize);
        element = Element_At(addr);
        element->Type = 21;
        element->FloatValue[0] = 20.0f; // cell width 1
        element->FloatValue[1] = 20.0f; // row pitch 1
        element->FloatValue[2] = 50.0f; // dot half size 1
        element->FloatValue[3] = 50.0f;
        Game_State()[gs::CycleColours][3] = 0x11223300;
        element->IntValue[0] = 0x44;
        element->IntValue[7] = 3;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        view = Matrix(identity);
        dot_text::Globals().lineAdvance = 0.0f;
    }
    GuestAddr Text(const std::string& bytes)
    {
        GuestAddr t = memory.heap().alloc(uint32_t(bytes.size()) + 1);
        std::memcpy(memory.translate(t), bytes.c_str(), bytes.size() + 1);
        return t;
    }
    // A style record: cell width and row pitch 1, colour A, alignment.
    GuestAddr Record(int32_t align)
    {
        GuestAddr r = memory.heap().alloc(sizeof(dot_text::TextStyleRecord));
        auto& record = *memory.as<dot_text::TextStyleRecord>(r);
        std::memset(&record, 0, sizeof(record));
        record.cellWidth = 1.0f;
        record.rowPitch = 1.0f;
        record.colourA = 0xAABBCCDD;
        record.align = align;
        return r;
    }
    std::vector<float> QuadX() const
    {
        std::vector<float> xs;
        for (const auto& draw : Draws())
            for (uint32_t v = 0; v < draw.vertexCount; v += 4)
                xs.push_back((draw.FloatAt(v, 0) + draw.FloatAt(v + 2, 0)) / 2);
        return xs;
    }
};

TEST(DotText, MeasuresLineWidthsAndTheAdvanceOfEachLine)
{
    DotTextFixture game;
    auto& globals = Globals();
    game.element->IntValue[6] = -1; // draws nothing, measures all the same
    Element21_DrawText(game.Text("AB"), game.Record(0), -1, game.addr, game.view, 0, 0);
    EXPECT_EQ(float(globals.lineWidths[0]), 12.0f);
    EXPECT_EQ(float(globals.lineWidths[1]), 0.0f);
    EXPECT_EQ(float(globals.lineAdvance), 7.0f * 1.5f);

    Element21_DrawText(game.Text("A\xAC"
                                 "B"),
                       game.Record(0), -1, game.addr, game.view, 0, 0);
    EXPECT_EQ(float(globals.lineWidths[0]), 6.0f);
    EXPECT_EQ(float(globals.lineWidths[1]), 6.0f);
    EXPECT_TRUE(game.Draws().empty());
}

TEST(DotText, QuadDotsCentreEachLineAndCentreTheBlock)
{
    DotTextFixture game;
    // Style 0 needs the handler's open quad batch.
    game.element->IntValue[6] = 0;
    Batch_Begin(render::kQuads, 1, 1);
    Element21_DrawText(game.Text("A\xAC"
                                 "AA"),
                       game.Record(2), 0, game.addr, game.view, 0, 0);
    Batch_End();
    ASSERT_EQ(game.Draws().size(), 1u);
    std::vector<float> xs = game.QuadX();
    ASSERT_EQ(xs.size(), size_t(3 * kDotsOfA));
    // Line 0 (width 6) starts at -3; line 1 (width 12) at -6.
    EXPECT_EQ(xs[0], -3.0f + 1.0f);
    EXPECT_EQ(xs[kDotsOfA], -6.0f + 1.0f);
    // Centred vertically: H = 7 + 7 x 1.5, moved up by half of it.
    const auto& draw = game.Draws()[0];
    EXPECT_FLOAT_EQ((draw.FloatAt(0, 4) + draw.FloatAt(2, 4)) / 2, -(7.0f + 10.5f) * 0.5f);
}

TEST(DotText, HandlerShowsThePhaseMessageInItsStyle)
{
    DotTextFixture game;
    struct Case {
        int32_t style;
        size_t draws;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{-1, 0}}) {
        game.backend->draws.clear();
        game.element->IntValue[6] = c.style;
        game.element->SetupState = 1;
        Game_State()[gs::PhaseScreen] = 3; // "WELL DONE"
        Element21_Run(game.addr, game.view);
        EXPECT_EQ(int32_t(game.element->SetupState), 0);
        EXPECT_EQ(game.Draws().size(), c.draws) << "style " << c.style;
        // Colour A: the palette entry with the element's alpha.
        EXPECT_EQ(uint32_t(Globals().record.colourA), 0x11223344u);
    }
    // WELL DONE gives a positive first line and nothing on the second.
    EXPECT_GT(float(Globals().lineWidths[0]), 0.0f);
    EXPECT_EQ(float(Globals().lineWidths[1]), 0.0f);
}

// The point style's size wave sets each dot's alpha; a wave whose lower end
// lies outside 0..1 (float 14) asks for alphas outside 0..255, which are held
// at the nearest end instead of wrapping into the colour or to transparent.
TEST(DotText, PointAlphaOfTheSizeWaveStaysWithinItsByte)
{
    DotTextFixture game;
    auto pointWords = [&](uint32_t colourA, int32_t flags, float lowEnd) {
        game.backend->draws.clear();
        game.element->IntValue[15] = flags;
        game.element->FloatValue[14] = lowEnd;
        game.element->FloatValue[12] = 1.0f; // wave 2 varies from dot to dot
        game.element->FloatValue[13] = 1.0f;
        const GuestAddr record = game.Record(0);
        vell::Memory().as<dot_text::TextStyleRecord>(record)->colourA = colourA;
        Batch_Begin(render::kPoints, 1, 1);
        Element21_DrawText(game.Text("A"), record, 1, game.addr, game.view, 0, 0);
        Batch_End();
        std::vector<uint32_t> words;
        for (const auto& draw : game.Draws())
            for (uint32_t v = 0; v < draw.vertexCount; ++v)
                words.push_back(draw.WordAt(v, 12));
        return words;
    };
    // Without the wave every dot has colour A as given: the reference words.
    const std::vector<uint32_t> opaque = pointWords(0xAABBCCFF, 0, 0.0f);
    const std::vector<uint32_t> clear = pointWords(0xAABBCC00, 0, 0.0f);
    ASSERT_GE(opaque.size(), size_t(kDotsOfA));
    // Lower end 3: the wave runs from alpha 510 down to 255, all opaque.
    const std::vector<uint32_t> high = pointWords(0xAABBCC00, 0x2, 3.0f);
    ASSERT_EQ(high.size(), opaque.size());
    for (size_t i = 0; i < high.size(); ++i)
        EXPECT_EQ(high[i], opaque[0]) << "dot " << i;
    // Lower end -5: from -510 up to at most 255; the negative ones are clear,
    // and no dot changes the colour's other bytes.
    const std::vector<uint32_t> low = pointWords(0xAABBCCFF, 0x2, -5.0f);
    ASSERT_EQ(low.size(), opaque.size());
    const uint32_t alphaBits = opaque[0] ^ clear[0]; // where the alpha lives in the vertex word
    ASSERT_NE(alphaBits, 0u);
    size_t clearDots = 0;
    for (uint32_t w : low) {
        clearDots += w == clear[0];
        EXPECT_EQ(w & ~alphaBits, opaque[0] & ~alphaBits) << std::hex << w;
    }
    EXPECT_GT(clearDots, 0u);
}

} // namespace

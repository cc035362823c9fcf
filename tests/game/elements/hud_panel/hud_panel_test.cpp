#include <gtest/gtest.h>

#include <cstring>

#include "game/core/front_end_context.h"
#include "game/core/game_state_fields.h"
#include "game/core/phase_globals.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/elements/hud_panel/hud_panel.h"
#include "game/frontend/frontend.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace hud_panel;
using vell::GuestAddr;

struct HudFixture : vell::test::RenderFixture {
    HudFixture()
    {
        ElementType_ClearAll();
        HudPanel_RegisterElementTypes();
        SetCursorLevelWord(FrontEnd_ResultLevelAddr());
        Globals() = HudGlobals{};
        state[gs::UnsmoothedInputFlag] = 0;
        FrontEnd_Context()->resultsPanelFlag = 0;
        FrontEnd_Context()->word1816 = 0;
        panel = memory.heap().alloc(kElementSize, 16);
        std::memset(memory.translate(panel), 0, kElementSize);
        E().Type = 20;
        E().SetupState = 1;
        E().FloatValue[0] = 24.0f;
        E().FloatValue[1] = 32.0f;
        E().IntValue[5] = 1; // the centred counter alone
    }
    ~HudFixture() { ElementType_ClearAll(); }
    Element& E() { return *memory.as<Element>(panel); }
    HudDigitRecord* Counter() { return memory.as<HudDigitRecord>(E().Private[0]); }
    void Run(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
            ElementType_Handlers(20).run(ElementCall{panel, 0, 0, 0});
    }
    GuestAddr panel = 0;
};

TEST(HudPanel, AFreshCounterFadesTheZerosOutAndTheScoreIn)
{
    HudFixture f;
    f.state[gs::Score] = 7;
    f.Run();
    ASSERT_NE(uint32_t(f.E().Private[0]), 0u);
    EXPECT_EQ(int32_t(f.E().SetupState), 0);
    HudDigitRecord* c = f.Counter();
    EXPECT_EQ(int32_t(c[9].target), 7);
    EXPECT_EQ(int32_t(c[9].intensity[7]), 32);
    EXPECT_EQ(int32_t(c[9].intensity[0]), 239);
    for (int p = 0; p < 9; ++p) {
        EXPECT_EQ(int32_t(c[p].target), -1);
        EXPECT_EQ(int32_t(c[p].intensity[0]), 239);
    }
    // Ten positions draw their zero, position 9 its seven too: one batch each.
    EXPECT_EQ(f.Draws().size(), 11u);
    f.Run(15);
    EXPECT_EQ(int32_t(c[9].intensity[7]), 253); // an overflow past 255 is kept at 253
    EXPECT_EQ(int32_t(c[0].intensity[0]), 0);
}

TEST(HudPanel, DigitTargetsFollowTheScore)
{
    struct Case {
        int32_t score;
        int32_t targets[10];
    };
    const Case cases[] = {
        {0, {-1, -1, -1, -1, -1, -1, -1, -1, -1, 0}},
        {-5, {-1, -1, -1, -1, -1, -1, -1, -1, -1, 0}},
        {1234, {-1, -1, -1, -1, -1, -1, 1, 2, 3, 4}},
        {2147483647, {2, 1, 4, 7, 4, 8, 3, 6, 4, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        HudFixture f;
        f.state[gs::Score] = c.score;
        f.Run();
        for (int p = 0; p < 10; ++p)
            EXPECT_EQ(int32_t(f.Counter()[p].target), c.targets[p]) << p;
    }
}

TEST(HudPanel, ARepeatedSetUpReusesItsBlock)
{
    HudFixture f;
    f.Run();
    const GuestAddr block = f.E().Private[0];
    f.state[gs::Score] = 55;
    f.Run(3);
    f.E().SetupState = 2;
    f.Run();
    EXPECT_EQ(uint32_t(f.E().Private[0]), block);
    EXPECT_EQ(int32_t(f.Counter()[8].intensity[5]), 32); // started afresh
    ElementType_Handlers(20).destroy(f.panel);
    EXPECT_EQ(uint32_t(f.E().Private[0]), 0u);
}

TEST(HudPanel, FixedLayoutAddsTheFourPicturesAndTheFormWordHidesOrSwitches)
{
    HudFixture f;
    f.E().IntValue[5] = 0;
    f.Run();
    EXPECT_EQ(f.Draws().size(), 10u + 4u);
    Globals().panelForm = -1;
    f.Run();
    EXPECT_EQ(f.Draws().size(), 14u);
    // The game core's chart flag selects the chart and sets the form word.
    Globals().panelForm = 0;
    f.state[gs::UnsmoothedInputFlag] = 1;
    f.Run();
    EXPECT_EQ(int32_t(Globals().panelForm), 1);
    EXPECT_GT(f.Draws().size(), 14u);
}

struct ChartCase {
    int32_t first, last;
    float low, high, cursor;
    int32_t firstAfter, lastAfter;
};

TEST(HudChart, ResetRangeAndRunRangeFix)
{
    const ChartCase cases[] =
        {
            {3, 5, 3, 11, 5, 3, 5},         {95, 96, 91, 99, 96, 95, 96},
            {12, 12, 12, 20, 12, 12, 13},   {99, 99, 91, 99, 99, 98, 99},
            {150, 400, 91, 99, 99, 98, 99}, // stored levels past the tables are kept inside
        };
    for (const ChartCase& c : cases) {
        SCOPED_TRACE(c.first);
        HudFixture f;
        HudGlobals& g = Globals();
        g.panelForm = 1;
        Chart().runFirstLevel = c.first;
        Chart().runLastLevel = c.last;
        Chart().resetRequest = 1;
        f.Run();
        EXPECT_EQ(float(g.chartLow), c.low);
        EXPECT_EQ(float(g.chartHigh), c.high);
        EXPECT_EQ(float(g.chartCursor), c.cursor);
        EXPECT_EQ(int32_t(Chart().resetRequest), 0);
        // The level under the cursor is the one the results screen names.
        EXPECT_EQ(f.memory.read<int32_t>(FrontEnd_ResultLevelAddr()), int32_t(c.cursor));
        EXPECT_EQ(int32_t(Chart().runFirstLevel), c.firstAfter);
        EXPECT_EQ(int32_t(Chart().runLastLevel), c.lastAfter);
        EXPECT_EQ(f.Draws().size(), 3u); // axes, curves, run area
    }
}

TEST(HudChart, CursorMovesWithTheStickInsideItsBoundAndTheViewToggles)
{
    HudFixture f;
    HudGlobals& g = Globals();
    g.panelForm = 1;
    Chart().runFirstLevel = 0;
    Chart().runLastLevel = 4;
    Chart().resetRequest = 1;
    f.Run();
    f.state[gs::PlayerAxis2][0] = 0.1f; // inside the dead zone
    f.Run();
    EXPECT_EQ(float(g.chartCursor), 4.0f);
    f.state[gs::PlayerAxis2][0] = -1.0f;
    f.Run(5);
    EXPECT_NEAR(float(g.chartCursor), 5.0f, 1e-5f);
    EXPECT_EQ(int32_t(Chart().cursorLevel), int32_t(float(g.chartCursor)));
    // With the profile's limit of 1 the bound is 0.
    FrontEnd_Context()->word1816 = 1;
    FrontEnd_Context()->profile.highestLevel = 1;
    f.Run();
    EXPECT_EQ(float(g.chartCursor), 0.0f);
    // The view buttons toggle the full view every frame they are held.
    f.state[gs::PlayerAxis2][0] = 0.0f;
    f.state[gs::PlayerButtonsPressed][0] = 0x4u;
    f.Run();
    EXPECT_EQ(int32_t(Chart().fullView), 1);
    f.Run();
    EXPECT_EQ(int32_t(Chart().fullView), 0);
    // The front end's word hides the chart.
    const size_t draws = f.Draws().size();
    FrontEnd_Context()->resultsPanelFlag = 1;
    f.Run();
    EXPECT_EQ(f.Draws().size(), draws);
}

// The panel draws with the screen matrix, the view in slot 0 and (in play)
// the vertex shader that the elements before it left, in every form: it
// changes none of them for the elements after it.
TEST(HudPanel, LeavesTheMatricesAndTheVertexShaderAsTheyAre)
{
    struct Case {
        const char* name;
        int32_t form;
        int32_t chartFlag;
        size_t draws;
    };
    const Case cases[] = {
        {"in play", 0, 0, 1},
        {"hidden", -1, 0, 0},
        {"chart by the form word", 1, 0, 3},
        {"chart by the flag", 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HudFixture f;
        f.Run(); // the set-up
        for (uint32_t i = 0; i < 16; ++i) {
            f.state[gs::ScreenMatrix][i] = 3.0f + float(i);
            f.state[gs::SlotMatrices][i] = float(i) + 2.0f; // a camera's view
        }
        f.state[gs::CurrentVertexShader] = 5;
        Globals().panelForm = c.form;
        f.state[gs::UnsmoothedInputFlag] = c.chartFlag;
        f.state[gs::Score] = 0;
        f.Run(17); // the fresh zeros have faded: one digit a frame
        const size_t before = f.Draws().size();
        f.Run();
        EXPECT_EQ(f.Draws().size() - before, c.draws);
        for (uint32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(float(f.state[gs::ScreenMatrix][i]), 3.0f + float(i)) << i;
            EXPECT_EQ(float(f.state[gs::SlotMatrices][i]), float(i) + 2.0f) << i;
        }
        if (c.draws == 1) {
            EXPECT_EQ(int32_t(f.state[gs::CurrentVertexShader]), 5);
        }
    }
}

} // namespace

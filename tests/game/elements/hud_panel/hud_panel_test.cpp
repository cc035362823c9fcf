#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "game/core/front_end_context.h"
#include "game/core/game_state_fields.h"
#include "game/core/phase_globals.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/elements/hud_panel/hud_panel.h"
#include "game/frontend/frontend.h"
#include "game/text/image_layout_text.h"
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

// The heights a draw's quads reach halfway along, over the base line: the
// mean y of each quad's four vertices less the base.
std::vector<float> QuadMiddleHeights(const vell::gpu::RecordedDraw& d, float base)
{
    std::vector<float> heights;
    for (uint32_t q = 0; q + 4 <= d.vertexCount; q += 4) {
        float y = 0;
        for (uint32_t v = q; v < q + 4; ++v)
            y += d.FloatAt(v, 4) / 4;
        heights.push_back(y - base);
    }
    return heights;
}

// The run's area and the target curve are drawn to one scale, the curve at
// each level's target (the score the results name as its "Target"): halfway
// between two levels, the area's top and the curve stand as high over the
// base line as the run's and the targets' scores there, in the same ratio.
// (With the view's matrices the identity, the drawn coordinates are the
// chart's own.)
TEST(HudChart, TheRunsAreaAndTheTargetCurveShareOneScale)
{
    HudFixture f;
    for (uint32_t i = 0; i < 16; ++i) {
        f.state[gs::ScreenMatrix][i] = i % 5 == 0 ? 1.0f : 0.0f;
        f.state[gs::SlotMatrices][i] = i % 5 == 0 ? 1.0f : 0.0f;
    }
    Globals().panelForm = 1;
    Chart().runFirstLevel = 0;
    Chart().runLastLevel = 3;
    Chart().resetRequest = 1;
    const int32_t run[4] = {0, 25149, 40000, 8000};
    for (int32_t i = 0; i < 4; ++i)
        phases::Phase_Globals().runLevelScores[i] = run[i];
    f.Run();
    ASSERT_GE(f.Draws().size(), 3u);
    const vell::gpu::RecordedDraw& curves = f.Draws()[f.Draws().size() - 2];
    const vell::gpu::RecordedDraw& area = f.Draws()[f.Draws().size() - 1];
    const float base = img::hud_panel_layout::ChartBaseY();
    const float height = img::hud_panel_layout::ChartHeight();
    // The curves' draw: the three legend lines, then the target curve's
    // segments over the view's levels 0 to 8, then the profile's.
    const std::vector<float> drawn = QuadMiddleHeights(curves, base);
    ASSERT_EQ(drawn.size(), 3u + 8u + 8u);
    const std::vector<float> target(drawn.begin() + 3, drawn.begin() + 11);
    const std::vector<float> runArea = QuadMiddleHeights(area, base);
    ASSERT_EQ(runArea.size(), 3u) << "one quad between each two of the run's levels";
    int32_t largest = 0;
    for (uint32_t level = 0; level <= 8; ++level)
        largest = std::max(largest, int32_t(img::RankThresholds[level]));
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // An area quad's middle is half its top's height: its bottom edge lies
        // on the base line.
        const float runMiddle = float(run[i] + run[i + 1]) / 2;
        const float targetMiddle =
            float(int32_t(img::RankThresholds[i]) + int32_t(img::RankThresholds[i + 1])) / 2;
        EXPECT_NEAR(2 * runArea[i] / target[i], runMiddle / targetMiddle, 1e-3)
            << "the area " << 2 * runArea[i] << " and the target curve " << target[i]
            << " over the base line";
        EXPECT_NEAR(target[i] / height, targetMiddle / float(largest), 1e-4)
            << "the curve at the levels' targets";
    }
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

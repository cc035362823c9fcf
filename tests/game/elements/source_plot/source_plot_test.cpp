/*
 * Runs the type 2 element and counts the vertices it emits, after first checking the plain lookup
 * from plot number to table entry. The fixture gives each test its own element; a test writes
 * style bits, sources and amplitude into it, runs it, and reads the recorded draws. Draws pile up
 * until ClearDraws.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/elements/geometry_fixture.h"

namespace {

using namespace geometry_test;

struct SourcePlotTest : testing::Test, GeometryFixture {
    // Must stay ahead of e, whose initializer reads it.
    GuestAddr element = MakeElement(2);
    Element& e = At(element);
};

TEST_F(SourcePlotTest, PlotNumbersMapToTheSourceTable)
{
    const struct {
        int32_t n, entry;
    } cases[] = {{0, 0},   {10, 10},   {11, 23}, {35, 47},
                 {36, 47}, {1000, 47}, {-1, -1}, {INT32_MIN, -1}};
    // From 11 to 35 the entry is n + 12, so 35 gives 47; larger numbers stay at 47.
    for (auto c : cases)
        EXPECT_EQ(source_plot::PlotEntry(c.n), c.entry) << c.n;
}

TEST_F(SourcePlotTest, SpritesAndBarsPerTraceBit)
{
    struct Case {
        int32_t styles;
        uint32_t vertices;
    };
    // 128 sprite pairs (four vertices a sprite), 128 bars of four vertices.
    const Case cases[] = {
        {0x00, 0},
        {0x01, 256 * 4},
        {0x10, 128 * 4},
        {0x11, 256 * 4 + 128 * 4},
        {0xFF, 4 * (256 * 4 + 128 * 4)},
    };
    for (const Case& c : cases) {
        e.IntValue[0] = c.styles;
        ClearDraws();
        RunElement(element);
        EXPECT_EQ(DrawnVertices(), c.vertices) << c.styles;
    }
}

TEST_F(SourcePlotTest, NegativeSourcesSkipTheirTraceAndAmplitudeZeroCollapses)
{
    e.IntValue[0] = 0x11;
    e.FloatValue[0] = -2.0f;
    RunElement(element);
    EXPECT_EQ(DrawnVertices(), 0u);
    e.FloatValue[0] = NAN;
    RunElement(element);
    EXPECT_EQ(DrawnVertices(), 0u);

    e.FloatValue[0] = 10.0f; // source "one"
    e.FloatValue[1] = 0.0f;  // amplitude
    e.IntValue[0] = 0x10;
    RunElement(element);
    // One draw without clearing, because both earlier runs drew nothing.
    ASSERT_EQ(Draws().size(), 1u);
    for (uint32_t v = 0; v < 8; ++v)
        EXPECT_EQ(Draws()[0].FloatAt(v, 0), 0.0f) << v;
    // The bar edges: -a and a with a = amplitude x 1 x the value scale.
    e.FloatValue[1] = 5.0f;
    ClearDraws();
    RunElement(element);
    EXPECT_FLOAT_EQ(Draws()[0].FloatAt(0, 0), -5.0f);
    EXPECT_FLOAT_EQ(Draws()[0].FloatAt(1, 0), 5.0f);
}

} // namespace

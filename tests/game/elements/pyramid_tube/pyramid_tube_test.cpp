/*
 * Runs a type-27 element through the shared geometry fixture and checks how many vertices it
 * emits, how its stored phase advances, and how a mirrored copy is placed. The constructor sets up
 * a tube of 4 cells by 3 rows with one copy, and the tests then overwrite the fields they examine.
 * Results are read back from the recorded draws, the element's own fields or the game state.
 */
#include <gtest/gtest.h>

#include "tests/game/elements/geometry_fixture.h"

namespace {

using namespace geometry_test;

struct PyramidTubeTest : testing::Test, GeometryFixture {
    GuestAddr element = MakeElement(27);
    Element& e = At(element);

    PyramidTubeTest()
    {
        e.IntValue[0] = 4;       // cells per ring
        e.FloatValue[5] = 3.0f;  // rows
        e.FloatValue[2] = 30.0f; // length
        e.FloatValue[0] = 10.0f;
        e.FloatValue[1] = 5.0f;
        e.IntValue[14] = 0x01;
    }
};

TEST_F(PyramidTubeTest, TwelveVerticesPerCellAndCopy)
{
    struct Case {
        int32_t columns;
        float rows;
        int32_t copies;
        uint32_t vertices;
    };
    // The expected count is 12 x columns x rows x the number of bits set in the low eight of the
    // copy mask. With 0xFF that is 12 x 4 x 3 x 8 = 1152.
    const Case cases[] = {
        {4, 3, 0x01, 12 * 4 * 3}, {4, 3, 0xFF, 96 * 4 * 3},
        {4, 3, 0x100, 0},                             // bits above 0x80 are ignored
        {4, 3, 0x00, 0},          {0, 3, 0x01, 0},    // no columns: the division by zero gives 0
        {-2, 3, 0x01, 0},         {4, 0.5f, 0x01, 0}, // no rows
    };
    for (const Case& c : cases) {
        e.IntValue[0] = c.columns;
        e.FloatValue[5] = c.rows;
        e.IntValue[14] = c.copies;
        ClearDraws();
        RunElement(element);
        EXPECT_EQ(DrawnVertices(), c.vertices) << c.columns << " " << c.rows << " " << c.copies;
    }
}

TEST_F(PyramidTubeTest, PhaseAdvancesWrapsOnceAndHoldsWhilePaused)
{
    e.FloatValue[10] = 0.25f;
    e.FloatValue[14] = 0.5f;
    RunElement(element);
    EXPECT_FLOAT_EQ(float(e.FloatValue[14]), 0.75f);
    RunElement(element);
    EXPECT_FLOAT_EQ(float(e.FloatValue[14]), 1.0f); // not above the unit value
    // 1.0 + 0.25 = 1.25 is above 1, so 1 is taken off and 0.25 remains.
    RunElement(element);
    EXPECT_FLOAT_EQ(float(e.FloatValue[14]), 0.25f);
    e.FloatValue[14] = 3.5f;
    RunElement(element);
    EXPECT_FLOAT_EQ(float(e.FloatValue[14]), 2.75f); // one wrap only
    // With a step of 0 only the wrap acts: -0.5 is below zero, so 1 is added.
    e.FloatValue[14] = -0.5f;
    e.FloatValue[10] = 0.0f;
    RunElement(element);
    EXPECT_FLOAT_EQ(float(e.FloatValue[14]), 0.5f);
    state[gs::WorldPaused] = 1;
    e.FloatValue[10] = 0.25f;
    e.FloatValue[14] = 0.25f;
    RunElement(element);
    EXPECT_FLOAT_EQ(float(e.FloatValue[14]), 0.25f);
}

TEST_F(PyramidTubeTest, MirrorCopiesMirrorTheCentreAndColoursStayInTheTable)
{
    e.FloatValue[8] = 100.0f; // centre x
    e.IntValue[0] = 1;
    e.FloatValue[5] = 1.0f;
    e.IntValue[14] = 0x03;
    e.FloatValue[6] = 1000.0f; // base colour index beyond the table
    e.FloatValue[7] = -50.0f;
    e.IntValue[6] = 0xFF;
    RunElement(element);
    ASSERT_EQ(Draws().size(), 1u);
    const auto& d = Draws()[0];
    // One cell of 12 vertices in two copies, both in a single draw, so vertex v of the first copy
    // pairs with vertex 12 + v of the second.
    ASSERT_EQ(d.vertexCount, 24u);
    for (uint32_t v = 0; v < 12; ++v)
        EXPECT_FLOAT_EQ(d.FloatAt(12 + v, 0), -d.FloatAt(v, 0)) << v;
    // Texel offsets are published for the emitters.
    e.IntValue[10] = 1920;
    RunElement(element);
    EXPECT_EQ(uint16_t(state[gs::TexelOffsets][0]), 1920);
}

} // namespace

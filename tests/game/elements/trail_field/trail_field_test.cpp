#include <gtest/gtest.h>

#include <vector>

#include "game/render/batch.h"
#include "tests/game/elements/geometry_fixture.h"

namespace {

using namespace geometry_test;
using trail_field::TrailItemField;

struct TrailFieldTest : testing::Test, GeometryFixture {
    GuestAddr element = MakeElement(22);
    Element& e = At(element);

    TrailFieldTest()
    {
        e.IntValue[6] = 8;     // trail length
        e.IntValue[13] = 0x01; // the unmirrored image only
        e.IntValue[15] = 0xFFFF;
        e.IntValue[4] = 8;
        e.IntValue[5] = 8;
        e.FloatValue[13] = 1.0f;
        e.FloatValue[14] = 1.0f;
    }
    TrailItemField& Field() { return *memory.as<TrailItemField>(e.Private[0]); }
    // A picture list of the given lines as the picture of number 0.
    void SetPicture(const std::vector<const char*>& lines)
    {
        GuestAddr list = memory.heap().alloc(uint32_t(4 * (lines.size() + 1)), 4);
        for (size_t i = 0; i < lines.size(); ++i) {
            GuestAddr text = memory.heap().alloc(32, 4);
            memory.writeBytes(
                text, {reinterpret_cast<const uint8_t*>(lines[i]), std::strlen(lines[i]) + 1});
            memory.write<uint32_t>(list + 4 * uint32_t(i), text);
        }
        memory.write<uint32_t>(list + 4 * uint32_t(lines.size()), 0u);
        memory.write<uint32_t>(img::trail_field::PictureTable.at(0), list);
    }
};

TEST_F(TrailFieldTest, LayoutsCountsAndAlternateFlags)
{
    struct Case {
        int32_t layout, n, bits;
        int32_t count;
        std::vector<uint32_t> flags; // of the first items
    };
    const Case cases[] = {
        {0, 3, 0x3000, 3, {0, 0, 0}},          // the line sets no flags
        {3, 6, 0x3000, 6, {0, 3, 0, 3, 0, 3}}, // circle: odd items get both
        {2, 4, 0x2000, 4, {0, 1, 0, 1}},       // 2, 4 and negative: random
        {4, 2, 0x1000, 2, {0, 2}},
        {-1, 1, 0, 1, {0}},
        {0, 0, 0, 0, {}},
        {3, -5, 0, -5, {}},    // nothing laid out, the count kept
        {2, 1000, 0, 256, {}}, // beyond the field's room: 256 items
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout * 1000 + c.n);
        e.IntValue[11] = c.layout;
        e.IntValue[7] = c.n;
        e.IntValue[13] = c.bits;
        e.SetupState = 1;
        Element22_Setup(element);
        EXPECT_EQ(int32_t(e.SetupState), 0);
        EXPECT_EQ(int32_t(Field().count), c.count);
        for (size_t i = 0; i < c.flags.size(); ++i)
            EXPECT_EQ(uint32_t(Field().items[i].flags), c.flags[i]) << i;
        if (c.count > 0) {
            EXPECT_EQ(float(Field().items[0].position[2]), img::geometry::FlatDepth());
            EXPECT_EQ(float(Field().items[0].trail[63][2]), img::geometry::BaseValue());
        }
    }
}

TEST_F(TrailFieldTest, PictureCellsInReadingOrderRowsCountEvenWhenEmpty)
{
    SetPicture({"* *", "**", "", "*"});
    e.IntValue[11] = 1;
    e.IntValue[13] = 0x2000;
    Element22_Setup(element);
    ASSERT_EQ(int32_t(Field().count), 5);
    // sx = 512 F3 / (3 + 1), sy = 512 F4 / (4 + 1) with F3 = F4 = 1.
    e.FloatValue[3] = 1.0f;
    e.FloatValue[4] = 1.0f;
    Element22_Setup(element);
    const float sx = 128.0f, sy = 512.0f / 5.0f;
    const float expected[5][2] = {
        {sx, -sy}, {3 * sx, -sy}, {sx, -2 * sy}, {2 * sx, -2 * sy}, {sx, -4 * sy}};
    const uint32_t flags[5] = {0, 0, 1, 1, 1}; // rows 1 and 3 are odd
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(float(Field().items[i].position[0]), expected[i][0]) << i;
        EXPECT_FLOAT_EQ(float(Field().items[i].position[1]), expected[i][1]) << i;
        EXPECT_EQ(uint32_t(Field().items[i].flags), flags[i]) << i;
    }
    // A list that starts with its end lays out nothing.
    SetPicture({});
    Element22_Setup(element);
    EXPECT_EQ(int32_t(Field().count), 0);
}

TEST_F(TrailFieldTest, TriggerFiresOnEachCrossingAndTurnsTheField)
{
    e.IntValue[11] = 0;
    e.IntValue[7] = 1;
    e.IntValue[10] = 100;
    e.IntValue[12] = 3;
    e.FloatValue[15] = 5.0f;
    RunElement(element); // set-up: sign of 100, no trigger
    EXPECT_EQ(float(e.FloatValue[8]), 0.0f);
    const int32_t sources[] = {140, 140, 100, 129, 128};
    const float turns[] = {5, 5, 10, 15, 20};
    for (size_t i = 0; i < std::size(sources); ++i) {
        e.IntValue[10] = sources[i];
        RunElement(element);
        EXPECT_EQ(float(e.FloatValue[8]), turns[i]) << i;
    }
    // Action 1 swaps the drift of the frame's items, twice leaves it as it was.
    e.IntValue[12] = 1;
    e.IntValue[10] = 200;
    RunElement(element);
    EXPECT_EQ(uint32_t(Field().items[0].flags), trail_field::kFlagSwap);
    e.IntValue[10] = 0;
    RunElement(element);
    EXPECT_EQ(uint32_t(Field().items[0].flags), 0u);
}

TEST_F(TrailFieldTest, TrailGrowsToItsLengthAndMaskPicksPoints)
{
    e.IntValue[11] = 0;
    e.IntValue[7] = 1;
    e.FloatValue[9] = 1.0f; // drift in x
    // The item sits on the lower edge (y 0 maps to -YH): each point is its
    // square and the copy at the upper edge, two quads.
    for (int frame = 1; frame <= 10; ++frame) {
        ClearDraws();
        RunElement(element);
        const uint32_t points = uint32_t(std::min(frame, 8));
        EXPECT_EQ(DrawnVertices(), 8 * points) << frame;
    }
    // Mask 1: the head only; mask 0: nothing drawn, yet the trail is recorded.
    e.IntValue[15] = 1;
    ClearDraws();
    RunElement(element);
    EXPECT_EQ(DrawnVertices(), 8u);
    e.IntValue[15] = 0;
    const int32_t before = Field().items[0].writeIndex;
    ClearDraws();
    RunElement(element);
    EXPECT_EQ(DrawnVertices(), 0u);
    EXPECT_NE(int32_t(Field().items[0].writeIndex), before);
    // All eight images of every point.
    e.IntValue[15] = 0xFFFF;
    e.IntValue[13] = 0xFF;
    ClearDraws();
    RunElement(element);
    EXPECT_GE(DrawnVertices(), 8u * 8u * 4u);
}

TEST_F(TrailFieldTest, LengthsOutsideTheRingAreClampedAndPauseHoldsTheTrail)
{
    e.IntValue[11] = 0;
    e.IntValue[7] = 2;
    e.FloatValue[9] = 3.0f;
    for (int32_t len : {0, -4, 500}) {
        SCOPED_TRACE(len);
        e.IntValue[6] = len;
        e.SetupState = 1;
        for (int frame = 0; frame < 70; ++frame)
            RunElement(element);
        for (int i = 0; i < 2; ++i) {
            const int32_t index = Field().items[i].writeIndex;
            EXPECT_GE(index, 0);
            EXPECT_LT(index, 64);
        }
    }
    state[gs::WorldPaused] = 1;
    const float x = Field().items[0].position[0];
    const int32_t index = Field().items[0].writeIndex;
    ClearDraws();
    RunElement(element);
    EXPECT_EQ(float(Field().items[0].position[0]), x);
    EXPECT_EQ(int32_t(Field().items[0].writeIndex), index);
    EXPECT_GT(DrawnVertices(), 0u);
}

TEST_F(TrailFieldTest, PieceIsOneToNineQuadsByItsEdges)
{
    struct Case {
        float x, y, s;
        uint32_t quads;
    };
    const float xw = 256.0f, yh = 256.0f;
    const Case cases[] = {
        {0, 0, 8, 1},   // inside
        {-xw, 0, 8, 2}, // on the left edge
        {xw, 0, 8, 2},  // on the right edge
        {xw, yh, 8, 4}, // in a corner
        {0, 0, 300, 9}, // larger than the view
    };
    for (const Case& c : cases) {
        ClearDraws();
        Batch_Begin(render::kQuads, 1, 10);
        Element22_DrawPiece(0xFFFFFFFF, c.x, c.y, 1.0f, xw, yh, c.s);
        Batch_End();
        EXPECT_EQ(DrawnVertices(), 4 * c.quads) << c.x << "," << c.y << "," << c.s;
    }
    // The right edge's copy is shifted by twice the half extent to the left.
    ClearDraws();
    Batch_Begin(render::kQuads, 1, 10);
    Element22_EmitQuads(0xFFFFFFFF, xw, 0.0f, 1.0f, xw, 8.0f);
    Batch_End();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_FLOAT_EQ(Draws()[0].FloatAt(4, 0), xw - 8.0f - 2 * xw);
}

TEST_F(TrailFieldTest, FailedFieldAndRecordedErrorsDrawNothing)
{
    FailAllocations();
    RunElement(element);
    EXPECT_EQ(uint32_t(e.Private[0]), 0u);
    EXPECT_EQ(int32_t(e.SetupState), 1);
    EXPECT_EQ(DrawnVertices(), 0u);
    Destroy(element);
    EXPECT_EQ(uint32_t(e.Private[0]), 0u);
    EXPECT_EQ(int32_t(state[gs::ErrorCode]), 4); // the free recorded nothing
}

} // namespace

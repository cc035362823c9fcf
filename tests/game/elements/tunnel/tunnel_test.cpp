#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/elements/geometry_fixture.h"

namespace {

using namespace geometry_test;
using tunnel::TunnelRecord;

struct TunnelTest : testing::Test, GeometryFixture {
    GuestAddr element = MakeElement(15);
    Element& e = At(element);

    TunnelTest()
    {
        // Outline n: a circle of radius n + 1 around the origin, directions outwards.
        auto points = state[gs::ShapePoints];
        auto directions = state[gs::ShapeDirections];
        for (uint32_t n = 0; n < 14; ++n)
            for (uint32_t i = 0; i < 65; ++i) {
                const double a = 2 * 3.14159265358979 * i / 64;
                const uint32_t at = (n * 65 + i) * 3;
                points[at] = float((n + 1) * std::cos(a));
                points[at + 1] = float((n + 1) * std::sin(a));
                points[at + 2] = 0.0f;
                directions[at] = float(std::cos(a));
                directions[at + 1] = float(std::sin(a));
                directions[at + 2] = 0.0f;
            }
        e.IntValue[3] = 7; // texture: walls drawn
        e.IntValue[6] = 4; // steps of 16 along -z
        e.IntValue[13] = 255;
    }
    TunnelRecord& Record() { return *memory.as<TunnelRecord>(e.Private[0]); }
    float RingX(int row, int key) { return Record().grid[row][key].position[0]; }
};

TEST_F(TunnelTest, SetUpKeepsARecordAndItsTimeAndAsksForAReset)
{
    RunElement(element);
    ASSERT_NE(uint32_t(e.Private[0]), 0u);
    EXPECT_EQ(int32_t(e.SetupState), 0);
    EXPECT_EQ(int32_t(Record().resetRequest), 0); // the update made the reset
    EXPECT_EQ(int32_t(Record().turnWriteIndex), 1);
    const GuestAddr block = e.Private[0];
    Record().pathTime = 0x12345678;
    e.SetupState = 1;
    Element15_Alloc(element);
    EXPECT_EQ(uint32_t(e.Private[0]), block);
    EXPECT_EQ(int32_t(Record().pathTime), 0x12345678);
    EXPECT_EQ(int32_t(Record().resetRequest), 1);
    EXPECT_EQ(int32_t(Record().lastSegmentIndex), -3);
}

TEST_F(TunnelTest, PathClockAdvancesWrapsAndHoldsWhilePaused)
{
    e.IntValue[2] = 0x100;
    RunElement(element);
    EXPECT_EQ(int32_t(Record().pathTime), 0x200);
    e.IntValue[2] = -0x300;
    RunElement(element);
    EXPECT_EQ(int32_t(Record().pathTime), -0x400);
    state[gs::WorldPaused] = 1;
    RunElement(element);
    EXPECT_EQ(int32_t(Record().pathTime), -0x400);
    state[gs::WorldPaused] = 0;
    Record().pathTime = 0x7FFFFFFF;
    e.IntValue[2] = 1;
    RunElement(element);
    EXPECT_EQ(uint32_t(int32_t(Record().pathTime)), 0x80000001u);
    EXPECT_EQ(int32_t(Record().segmentIndex), -8);
    // Products overflow as 32-bit integers before the conversion.
    e.IntValue[8] = 0x20000000;
    RunElement(element);
    EXPECT_EQ(float(Record().uStep), 0.0f);
}

TEST_F(TunnelTest, KeysFollowTheOutlineAndSteps)
{
    RunElement(element);
    // Key 0 at the origin, unturned: ring point r is outline point 8r.
    EXPECT_FLOAT_EQ(RingX(0, 0), 1.0f);
    EXPECT_NEAR(float(Record().grid[2][0].position[1]), 1.0f, 1e-6);
    EXPECT_EQ(float(Record().grid[10][0].position[2]), 0.0f);
    // With no turns each key is one step further along -z; row 8 closes the ring.
    for (int key = 1; key < 16; ++key) {
        EXPECT_FLOAT_EQ(float(Record().grid[10][key].position[2]), -16.0f * key) << key;
        EXPECT_FLOAT_EQ(float(Record().grid[8][key].position[0]), RingX(0, key));
    }
    // Weight at the limit: outline B; strictly between: a blend; NaN: outline A.
    e.IntValue[10] = 3;
    const struct {
        float w, x;
    } weights[] = {{1.0f, 4.0f}, {0.5f, 2.5f}, {NAN, 1.0f}, {2.0f, 1.0f}};
    for (auto c : weights) {
        e.FloatValue[2] = c.w;
        RunElement(element);
        EXPECT_FLOAT_EQ(RingX(0, 0), c.x) << c.w;
    }
    // Outline numbers beyond the table read its last outline.
    e.FloatValue[2] = 0.0f;
    e.IntValue[7] = 40;
    RunElement(element);
    EXPECT_FLOAT_EQ(RingX(0, 0), 14.0f);
    e.IntValue[7] = -3;
    RunElement(element);
    EXPECT_FLOAT_EQ(RingX(0, 0), 1.0f);
}

TEST_F(TunnelTest, ATurnReachesTheKeysThroughTheSums)
{
    RunElement(element);
    const float before = Record().grid[10][15].position[0];
    e.FloatValue[1] = 30.0f;        // yaw per segment
    Record().pathTime = 0x10000000; // a new segment
    e.IntValue[2] = 0;
    RunElement(element);
    EXPECT_FLOAT_EQ(float(Record().yawSum), 30.0f);
    EXPECT_NE(float(Record().grid[10][15].position[0]), before);
    // The same segment again: no further step, the same grid.
    const float x = Record().grid[10][15].position[0];
    RunElement(element);
    EXPECT_FLOAT_EQ(float(Record().yawSum), 30.0f);
    EXPECT_EQ(float(Record().grid[10][15].position[0]), x);
}

TEST_F(TunnelTest, WallsAreEightQuadsPerKeyFromKeyTwoAndNeedATexture)
{
    RunElement(element);
    EXPECT_EQ(DrawnVertices(), 14u * 8u * 4u);
    // Alpha ramps to key 8: (7 x 32 x 255) >> 8 there, 0 at keys 0, 1 and 15.
    e.IntValue[3] = 0;
    ClearDraws();
    RunElement(element);
    EXPECT_EQ(DrawnVertices(), 0u);
    // Slot 0 holds the layer's view again afterwards.
    EXPECT_EQ(float(state[gs::SlotMatrices][0]), 1.0f);
    EXPECT_EQ(float(state[gs::SlotMatrices][12]), 0.0f);
}

TEST_F(TunnelTest, MissingRecordAndFailedSetUpStopTheFrame)
{
    Element15_Update(element); // no record yet
    EXPECT_EQ(int32_t(state[gs::ErrorCode]), 128);
    ClearDraws();
    RunElement(element);
    EXPECT_EQ(DrawnVertices(), 0u);

    state[gs::ErrorCode] = 0;
    GuestAddr other = MakeElement(15);
    FailAllocations();
    RunElement(other);
    EXPECT_EQ(uint32_t(At(other).Private[0]), 0u);
    EXPECT_EQ(int32_t(At(other).SetupState), 1);
    Destroy(other);
    EXPECT_EQ(int32_t(state[gs::ErrorCode]), 4);
}

} // namespace

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/game/elements/geometry_fixture.h"

namespace {

using namespace geometry_test;

struct HistoryPlotTest : testing::Test, GeometryFixture {
    GuestAddr element = MakeElement(23);
    Element& e = At(element);

    HistoryPlotTest()
    {
        e.FloatValue[4] = 8.0f; // samples per ring
        e.FloatValue[14] = 1.0f;
        e.FloatValue[15] = 1.0f;
        for (int p = 0; p < 4; ++p)
            e.IntValue[p] = 12;
    }
    float Ring(int q, int i) { return memory.read<float>(e.Private[0] + 0x400 * q + 4 * i); }
};

TEST_F(HistoryPlotTest, RecordsEveryFrameAndDrawsByDashAndKind)
{
    struct Case {
        int32_t bits, mirror;
        uint32_t vertices; // of one frame with 8 samples
    };
    // A sprite is four vertices, a segment four.
    const Case cases[] = {
        {0, 0, 0},                         // no dash mask: nothing
        {0xF0000, 0, 8 * 4},               // ring 0's sprites
        {0xF0000, 0x10000, 16 * 4},        // mirrored
        {0x1 + 0xF0000, 0, 8 * 4 + 8 * 4}, // and a tick at each sample
        {0x2 + 0xF0000, 0, 8 * 4 + 8 * 4}, // and a bar to ring 1
        {0x3 + 0x50000, 0, 4 * 4 + 8 * 4}, // every other sample
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        e.IntValue[13] = c.bits;
        e.IntValue[14] = c.mirror;
        e.FloatValue[0] = 0.25f;
        state[gs::FrameCounter] = int32_t(state[gs::FrameCounter]) + 1;
        ClearDraws();
        RunElement(element);
        EXPECT_EQ(DrawnVertices(), c.vertices);
        EXPECT_EQ(Ring(0, int32_t(state[gs::FrameCounter]) & 0xFF), 0.25f);
    }
}

TEST_F(HistoryPlotTest, SetUpClearsTheRingsAndSamplesCountsAndSizesFollowTheParameters)
{
    e.FloatValue[1] = 3.0f;
    state[gs::FrameCounter] = 0x105;
    RunElement(element);
    EXPECT_EQ(Ring(1, 5), 3.0f);
    EXPECT_EQ(Ring(1, 4), 0.0f);
    // A second set-up keeps the block and clears it.
    const GuestAddr block = e.Private[0];
    e.SetupState = 2;
    e.FloatValue[1] = 0.0f;
    RunElement(element);
    EXPECT_EQ(uint32_t(e.Private[0]), block);
    EXPECT_EQ(Ring(1, 5), 0.0f);

    e.IntValue[13] = 0xF0000;
    for (float samples : {0.0f, -3.0f, 300.0f}) {
        e.FloatValue[4] = samples;
        ClearDraws();
        RunElement(element);
        EXPECT_EQ(DrawnVertices(), samples > 0 ? uint32_t(samples) * 4 : 0u) << samples;
    }
    // Sprite size (int p / 3) & 0xFF: 767 gives 255, 768 gives 0.
    e.FloatValue[4] = 1.0f;
    for (int32_t size : {767, 768}) {
        for (int p = 0; p < 4; ++p)
            e.IntValue[p] = size;
        RunElement(element);
        EXPECT_EQ(float(state[gs::SpriteHalfSize]) != 0.0f, size == 767) << size;
    }
}

TEST_F(HistoryPlotTest, HugeSampleCountsDrawSixteenRoundsOfTheRingAtMost)
{
    e.IntValue[13] = 0xF0000; // ring 0's sprites at every sample
    for (float samples : {4096.0f, 4097.0f, 1e9f, std::numeric_limits<float>::infinity()}) {
        e.FloatValue[4] = samples;
        ClearDraws();
        RunElement(element);
        EXPECT_EQ(DrawnVertices(), 4096u * 4u) << samples;
    }
    // Sample k and sample k + 256 are the same slot: the x offsets repeat.
    e.FloatValue[4] = 512.0f;
    e.FloatValue[5] = 1.0f;
    for (int i = 0; i < 256; ++i)
        memory.write<float>(e.Private[0] + 4 * i, float(i));
    ClearDraws();
    RunElement(element);
    std::vector<float> xs;
    for (const auto& d : Draws())
        for (uint32_t v = 0; v < d.vertexCount; v += 4)
            xs.push_back(d.FloatAt(v, 0) + d.FloatAt(v + 2, 0));
    ASSERT_EQ(xs.size(), 512u);
    for (int k = 1; k < 256; ++k)
        EXPECT_EQ(xs[k], xs[k + 256]) << k;
}

TEST_F(HistoryPlotTest, ColourIndicesOutsideTheTableReadItsEnds)
{
    e.IntValue[13] = 0x10000;
    e.FloatValue[4] = 1.0f;
    e.IntValue[9] = 5000;
    e.FloatValue[9] = -7.0f;
    RunElement(element);
    // Fade t = 0 at the newest sample: entry 255 (0x010203FF), its alpha kept
    // by the factor 256; the device's vertex holds it as 0xAABBGGRR.
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].WordAt(0, 24), 0xFF030201u);
}

TEST_F(HistoryPlotTest, FailedRingsLeaveTheRequestAndDrawNothing)
{
    FailAllocations();
    RunElement(element);
    EXPECT_EQ(int32_t(e.SetupState), 1);
    EXPECT_EQ(uint32_t(e.Private[0]), 0u);
    EXPECT_EQ(DrawnVertices(), 0u);
}

} // namespace

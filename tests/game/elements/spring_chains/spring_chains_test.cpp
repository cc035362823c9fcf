#include <gtest/gtest.h>

#include "tests/game/elements/geometry_fixture.h"

namespace {

using namespace geometry_test;
using namespace chains;

struct SpringChainsTest : testing::Test, GeometryFixture {
    GuestAddr element = MakeElement(26);
    Element& e = At(element);
    ChainHeader& Header() { return *HeaderAt(e.Private[0]); }
    ChainNode* Nodes(int j) { return NodesOf(Header().chains[j]); }
};

TEST_F(SpringChainsTest, SetUpBuildsSixteenChainsOnceAndDestroyFreesThem)
{
    RunElement(element);
    ASSERT_NE(uint32_t(e.Private[0]), 0u);
    EXPECT_EQ(int32_t(e.SetupState), 0);
    EXPECT_EQ(int32_t(Header().count), 16);
    EXPECT_EQ(int32_t(Header().firstNodeCount), 10);
    EXPECT_EQ(int32_t(Header().lastNodeCount), 40);
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(int32_t(Header().chains[j].nodeCount), 10 + 2 * j);
    // Node k starts at (base, k x spacing, depth) before the first step moves it.
    GuestAddr fresh = Element26_Setup(2);
    ChainHeader& h = *HeaderAt(fresh);
    EXPECT_EQ(float(NodesOf(h.chains[1])[11].position[1]), 11 * img::chains::NodeSpacing());
    EXPECT_EQ(float(NodesOf(h.chains[1])[11].position[2]), img::chains::NodeDepth());
    Element26_FreeChains(fresh);

    // A later request keeps the records and the nodes where they are.
    Nodes(3)[5].position[0] = 42.0f;
    const GuestAddr header = e.Private[0];
    e.SetupState = 1;
    e.IntValue[2] = 0;
    RunElement(element);
    EXPECT_EQ(uint32_t(e.Private[0]), header);
    EXPECT_NE(float(Nodes(3)[5].position[0]), 0.0f);

    Destroy(element);
    EXPECT_EQ(uint32_t(e.Private[0]), 0u);
    Destroy(element);
    EXPECT_EQ(int32_t(state[gs::ErrorCode]), 0);
}

TEST_F(SpringChainsTest, StepPinsNodeZeroAndPullsOnlyStretchedPairs)
{
    GuestAddr headerAddr = Element26_Setup(1);
    ChainHeader& h = *HeaderAt(headerAddr);
    SpringChain& chain = h.chains[0];
    ChainNode* n = NodesOf(chain);
    const GuestAddr chainAddr = headerAddr;
    for (int c = 0; c < 3; ++c)
        chain.pull[c] = 0.0f;
    chain.damping = 0.0f;
    // All nodes closer than the rest length: nothing acts, nothing moves.
    for (int k = 0; k < 10; ++k) {
        n[k].position[0] = 0.0f;
        n[k].position[1] = float(k) * 0.5f * float(chain.restLength);
        n[k].position[2] = 0.0f;
        for (int c = 0; c < 3; ++c)
            n[k].velocity[c] = 0.0f;
    }
    Element26_Simulate(chainAddr, 0.0f, 0.0f);
    EXPECT_EQ(float(n[5].position[1]), 2.5f * float(chain.restLength));
    // Stretch the pair (0, 1) far with a stiff spring: node 1 is pulled towards
    // node 0 by the cap times the length.
    n[0].position[1] = -1000.0f;
    chain.stiffness = 100.0f;
    Element26_Simulate(chainAddr, 0.0f, 0.0f);
    EXPECT_EQ(float(n[0].position[1]), -1000.0f);
    const float len = 1000.0f + 0.5f * float(chain.restLength);
    const float capped = len * img::chains::ForceCap() / float(chain.mass) * float(chain.timeStep);
    EXPECT_NEAR(float(n[1].velocity[1]), -capped, 1e-2);
    // A chain of one node is left alone.
    chain.nodeCount = 1;
    const float y = n[0].position[1];
    Element26_Simulate(chainAddr, 0.0f, 0.0f);
    EXPECT_EQ(float(n[0].position[1]), y);
    chain.nodeCount = 10;
    Element26_FreeChains(headerAddr);
}

TEST_F(SpringChainsTest, AnchorsPullAndDrawingPasses)
{
    e.FloatValue[0] = 1.0f;
    e.FloatValue[2] = -1.0f;
    e.IntValue[2] = 0;
    RunElement(element);
    const float scale = img::chains::AnchorScale();
    EXPECT_EQ(float(Nodes(0)[0].position[0]), scale);
    EXPECT_EQ(float(Nodes(0)[0].position[2]), img::chains::AnchorDepth());
    // Pull: the seed (0, rest length) turned by nothing, z from float 15.
    EXPECT_FLOAT_EQ(float(Header().chains[4].pull[1]), img::chains::RestLength());
    EXPECT_EQ(DrawnVertices(), 0u); // stepped, not drawn

    struct Case {
        int32_t bits;
        uint32_t vertices;
    };
    // 400 nodes; the quads: chain pair j has 9 + 2j quads, 345 in all.
    const Case cases[] = {
        {0x400 | 0x001, 400 * 4},
        {0x400 | 0x1FF, 400 * 16 * 4},
        {0x400 | 0x100, 0},
        {0x200 | 0x001, 345 * 4},
        {0x600 | 0x003, 400 * 2 * 4 + 345 * 2 * 4},
    };
    for (const Case& c : cases) {
        e.IntValue[2] = c.bits;
        ClearDraws();
        RunElement(element);
        EXPECT_EQ(DrawnVertices(), c.vertices) << std::hex << c.bits;
    }
}

TEST_F(SpringChainsTest, FailedHeaderRecordsTheErrorAndClearsTheRequest)
{
    FailAllocations();
    RunElement(element);
    EXPECT_EQ(uint32_t(e.Private[0]), 0u);
    EXPECT_EQ(int32_t(e.SetupState), 0);
    EXPECT_EQ(DrawnVertices(), 0u);
    Destroy(element);
}

} // namespace

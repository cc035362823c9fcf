// Trails: creation along z from the anchor and the rope-like step of the points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/core/game_state_fields.h"
#include "game/render/image_layout_render.h"
#include "game/services/image_layout_services.h"
#include "game/services/trail.h"
#include "tests/support/game_state_fixture.h"

namespace vell::test {
namespace {

struct TrailFixture : GameStateFixture {
    TrailFixture()
    {
        trailAddr = memory.heap().alloc(sizeof(Trail));
        std::memset(memory.as<Trail>(trailAddr), 0, sizeof(Trail));
    }
    Trail& trail() const { return *memory.as<Trail>(trailAddr); }
    TrailPoint& point(int32_t i) const { return memory.as<TrailPoint>(trail().points)[i]; }
    void Place(int32_t i, float x, float y, float z)
    {
        point(i).position[0] = x;
        point(i).position[1] = y;
        point(i).position[2] = z;
    }
    GuestAddr trailAddr = 0;
};

TEST(Trail, CreateLaysThePointsAlongZFromTheAnchor)
{
    for (int32_t count : {4, 6, 16, 30}) {
        TrailFixture game;
        Trail_Create(game.trailAddr, count, game.Floats({1.0f, 2.0f, 3.0f}));
        const Trail& t = game.trail();
        ASSERT_NE(t.points, 0u);
        EXPECT_EQ(t.count, count);
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(game.point(i).position[0], 1.0f);
            EXPECT_EQ(game.point(i).position[1], 2.0f);
            EXPECT_EQ(game.point(i).position[2], 3.0f + float(i) * img::EdgeHigh());
            for (uint32_t c = 0; c < 3; ++c)
                EXPECT_EQ(game.point(i).velocity[c], img::EdgeLow());
        }
        EXPECT_EQ(t.gravity[1], img::EdgeLow());
        EXPECT_EQ(t.step, img::ProjectedWidthScale());
        EXPECT_EQ(t.restLength, img::TrailRestLength());
        EXPECT_EQ(t.stiffness, img::TrailStiffness());
        EXPECT_EQ(t.mass, img::TrailMass());
        EXPECT_EQ(t.drag, img::TrailDrag());
        EXPECT_EQ(game.state[gs::ErrorCode], 0);
    }
}

TEST(Trail, FailedAllocationRecordsErrorOneWithTheCount)
{
    TrailFixture game;
    game.trail().count = 7;
    game.trail().points = 0x1234;
    Trail_Create(game.trailAddr, 0x3000000, game.Floats({0, 0, 0})); // more than any heap
    EXPECT_EQ(game.trail().points, 0u);
    EXPECT_EQ(game.trail().count, 7); // the other fields stay
    EXPECT_EQ(game.state[gs::ErrorCode], 1);
    EXPECT_EQ(game.state[gs::ErrorDetail], 0x3000000);
    Trail_Update(game.trailAddr); // a trail without points is left alone
}

TEST(Trail, LinksPullOnlyWhenStretched)
{
    const float rest = 0.5f;
    struct Case {
        float distance; // of the free point from the anchor along x
        bool pulled;
    };
    const Case cases[] = {{0.25f, false}, {0.5f, false}, {2.0f, true}};
    for (const Case& c : cases) {
        TrailFixture game;
        Trail_Create(game.trailAddr, 2, game.Floats({0, 0, 0}));
        Trail& t = game.trail();
        t.restLength = rest; // the owner's choice, whatever the sample data sets
        game.Place(1, c.distance, 0, 0);
        game.point(1).velocity[1] = 0.1f;
        Trail_Update(game.trailAddr);
        const float step = t.step, drag = t.drag, mass = t.mass, k = t.stiffness;
        // Across the link: drag only.
        const float vy = 0.1f + step * ((0.0f - drag * 0.1f) * (1.0f / mass) + 0.0f);
        EXPECT_EQ(game.point(1).velocity[1], vy);
        // Along it: toward the anchor by stiffness x (L - rest) / mass, times step.
        const float force = c.pulled ? -c.distance * (k * (c.distance - rest) / c.distance) : 0.0f;
        const float vx = 0.0f + step * ((force - drag * 0.0f) * (1.0f / mass) + 0.0f);
        EXPECT_EQ(game.point(1).velocity[0], vx) << c.distance;
        EXPECT_EQ(game.point(1).position[0], c.distance + vx);
        // The anchor never moves.
        EXPECT_EQ(game.point(0).position[0], 0.0f);
    }
}

TEST(Trail, InnerPointsFeelBothNeighboursAndMoveInOrder)
{
    TrailFixture game;
    Trail_Create(game.trailAddr, 3, game.Floats({0, 0, 0}));
    game.trail().restLength = 0.5f;
    // Point 1 midway between two stretched links pulls equally both ways.
    game.Place(1, 0, 0, 2.0f);
    game.Place(2, 0, 0, 4.0f);
    Trail_Update(game.trailAddr);
    EXPECT_EQ(game.point(1).velocity[2], 0.0f);
    // Point 2 has one link, to point 1 (already moved), and is pulled back.
    EXPECT_LT(game.point(2).velocity[2], 0.0f);

    // One point: nothing moves; gravity acts on free points.
    TrailFixture single;
    Trail_Create(single.trailAddr, 1, single.Floats({0, 0, 0}));
    single.trail().gravity[1] = -1.0f;
    Trail_Update(single.trailAddr);
    EXPECT_EQ(single.point(0).velocity[1], 0.0f);

    TrailFixture falling;
    Trail_Create(falling.trailAddr, 2, falling.Floats({0, 0, 0}));
    falling.trail().gravity[1] = -1.0f;
    Trail_Update(falling.trailAddr);
    EXPECT_EQ(falling.point(1).velocity[1], float(falling.trail().step) * -1.0f);
}

} // namespace
} // namespace vell::test

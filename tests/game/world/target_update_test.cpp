/*
 * Checks the per-step update of world targets, along with the lane, bounce and line-list helpers
 * beside it. TargetFixture builds a small world and moves one target from the free list to the
 * active one. A test then sets that target's fields, calls World_UpdateTarget with its address and
 * the world header's, and reads the results back from the object, the lane marks and the world
 * globals. The table-driven tests make a fresh world for each case or reset what they use, since
 * the update changes shared state.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/core/front_end_context.h"
#include "game/services/player_view.h"
#include "game/world/image_layout_world.h"
#include "game/world/level_script.h"
#include "game/world/target_update.h"
#include "tests/game/world/world_fixture.h"

namespace {

using vell::GuestAddr;

struct TargetFixture : world_test::WorldFixture {
    // The address is read from the free head before the move, because after it that head names
    // another object. World_UpdateTarget is then given a target that is already on the active
    // list.
    TargetFixture()
    {
        header = SmallWorld(4);
        target = Header(header).targetsFree;
        World_ListMove(target, World_HeadAddress(header, &WorldHeader::targetsFree),
                       World_HeadAddress(header, &WorldHeader::targetsActive));
        T().type = 20; // no behaviour: the common frame alone
        T().speedScale = 1.0f;
    }
    WorldObject& T() { return *World_Object(target); }
    GuestAddr header = 0;
    GuestAddr target = 0;
};

TEST(TargetUpdate, HitsCostHealthAndTheTailMarksTheLane)
{
    // The x of 0.5 selects lane 8, the one seeded below. A surviving hit takes one health and
    // clears the flag, while a hit that brings health to 0 leaves the flag set and the lane
    // unmarked.
    struct Case {
        const char* name;
        int32_t health;
        int32_t hit;
        float x, y;
        int32_t healthAfter;
        int32_t hitAfter;
        bool marked;
    };
    const Case cases[] = {
        {"hit, survives", 2, 1, 0.5f, 0.5f, 1, 0, true},
        {"hit, destroyed", 1, 1, 0.5f, 0.5f, 0, 1, false},
        {"not hit", 1, 0, 0.5f, 0.25f, 1, 0, true},
    };
    for (const Case& c : cases) {
        TargetFixture f;
        f.T().health = c.health;
        f.T().hitFlag = c.hit;
        f.T().position[1] = c.y;
        f.T().contactPosition[0] = c.x;
        // The seed is not zero, so the destroyed case can tell a cleared lane from one that was
        // never touched.
        f.state[gs::LaneMarksA][8] = 0x12345601;
        World_UpdateTarget(f.target, f.header);
        EXPECT_EQ(f.T().health, c.healthAfter) << c.name;
        EXPECT_EQ(f.T().hitFlag, c.hitAfter) << c.name;
        EXPECT_EQ(World_Globals().updatedObjectCount, 1) << c.name;
        // The mark is the distance from the far edge in level units: y 0.25 gives 0.75 of the
        // scale. Only its low byte is compared.
        const uint32_t level = uint32_t((1.0f - c.y) * img::TargetLevelScale());
        if (c.marked) {
            EXPECT_EQ(uint32_t(f.state[gs::LaneMarksA][8]) & 0xFFu, level & 0xFFu) << c.name;
        } else {
            EXPECT_EQ(f.state[gs::LaneMarksA][8], 0) << c.name; // cleared, not set again
        }
    }
}

TEST(TargetUpdate, SpeedRampsUpToTheUnit)
{
    TargetFixture f;
    f.T().health = 5;
    f.T().speedScale = 0.0f;
    // A hundred steps are enough to get from 0 to 1. The ramp must stop at the first value not
    // below 1, so it may overshoot by less than one step.
    for (int i = 0; i < 100; ++i)
        World_UpdateTarget(f.target, f.header);
    EXPECT_GE(float(f.T().speedScale), 1.0f);
    EXPECT_LT(float(f.T().speedScale), 1.0f + img::TargetRampStep());
}

TEST(TargetUpdate, LaneTestAndBounce)
{
    world_test::WorldFixture f;
    // Lane 8 is where x 0.5 falls. A point counts as inside when its y is beyond the lane's level
    // of 0.5, except at y 1.
    World_Globals().laneLevels[8] = 0.5f;
    EXPECT_EQ(World_LaneTest({0.5f, 0.6f, 0.0f}), 1);
    EXPECT_EQ(World_LaneTest({0.5f, 0.4f, 0.0f}), 0);
    EXPECT_EQ(World_LaneTest({0.5f, 1.0f, 0.0f}), 0); // at the far edge
    struct Case {
        float y, vy;
        float yAfter, vyAfter;
    };
    // A step that would leave the range 0 to 1 reverses the velocity and keeps the position: 0.95
    // + 0.1 is 1.05, so y stays at 0.95. In the last case EXPECT_FLOAT_EQ takes 0 and -0 as equal,
    // so the sign of zero is not checked.
    const Case cases[] = {{0.95f, 0.1f, 0.95f, -0.1f},
                          {0.05f, -0.1f, 0.05f, 0.1f},
                          {0.5f, 0.1f, 0.6f, 0.1f},
                          {0.0f, 0.0f, 0.0f, -0.0f}};
    for (const Case& c : cases) {
        WorldObject o{};
        o.position[1] = c.y;
        o.velocity[1] = c.vy;
        World_BounceY(o);
        EXPECT_FLOAT_EQ(float(o.position[1]), c.yAfter) << c.y << " " << c.vy;
        EXPECT_FLOAT_EQ(float(o.velocity[1]), c.vyAfter) << c.y << " " << c.vy;
    }
}

TEST(TargetUpdate, LineListDropsLinesPastItsEnd)
{
    world_test::WorldFixture f;
    // Every line has the same arguments, so the last check shows that entry 255 was filled, not
    // which of the 300 calls filled it.
    for (int i = 0; i < 300; ++i)
        World_AppendLine({0, 0, 0}, {1, 1, 1}, 1, 2, 3, 4);
    EXPECT_EQ(World_Globals().worldLineCount, world::kWorldLineCapacity);
    EXPECT_EQ(uint32_t(World_Globals().worldLines[255].dotColourEnd), 4u);
}

} // namespace

namespace {

TEST(ApproachingTargets, DescendBecomeCrawlersAndArePushedBack)
{
    struct Case {
        const char* name;
        float y, vy;
        int32_t health, hit;
        int32_t typeAfter;
        float yAfter;
    };
    // A yAfter of -1 means the result is worked out below from the spawn record. Reaching the near
    // edge clamps y, as 0.05 - 0.1 becomes 0, and turns type 0 into type 1. A hit that leaves no
    // health gives no push, so the last case ends like the second.
    const Case cases[] = {
        {"descends", 0.6f, -0.1f, 2, 0, 0, 0.5f},
        {"reaches the near edge", 0.05f, -0.1f, 2, 0, 1, 0.0f},
        {"pushed back by a hit", 0.6f, -0.1f, 3, 1, 0, -1.0f},
        {"destroyed by the hit: no push", 0.05f, -0.1f, 1, 1, 1, 0.0f},
    };
    for (const Case& c : cases) {
        TargetFixture f;
        FrontEnd_Context()->speedOption = 1.0f;
        Player_ResetView();
        WorldObject& t = f.T();
        t.type = 0;
        t.mode = 0;
        t.position[0] = 0.5f;
        t.position[1] = c.y;
        t.velocity[0] = 0.0f;
        t.velocity[1] = c.vy;
        t.health = c.health;
        t.hitFlag = c.hit;
        World_UpdateTarget(f.target, f.header);
        EXPECT_EQ(t.type, c.typeAfter) << c.name;
        // A pushed target moves by its velocity and then by the record's 'a' value, and is stopped
        // at the far edge, 1.
        const float expected = c.yAfter >= 0.0f
                                   ? c.yAfter
                                   : std::min(1.0f, c.y + c.vy + World_LiveSpawnRecord()->F('a'));
        EXPECT_NEAR(float(t.position[1]), expected, 1e-6) << c.name;
        EXPECT_EQ(float(t.contactPosition[1]), float(t.position[1])) << c.name;
    }
}

// No hit is set here, so the fall from 3 to 0 comes from the type's own step and not from hit
// damage.
TEST(ApproachingTargets, TypeFourDiesAtItsNextStep)
{
    TargetFixture f;
    f.T().type = 4;
    f.T().health = 3;
    World_UpdateTarget(f.target, f.header);
    EXPECT_EQ(f.T().health, 0);
}

} // namespace

/*
 * Moves a single shot, or a loose WorldObject, and checks edges, lane deflection, shot counting
 * and homing. ShotFixture takes one record from the free list to the active list; a test then sets
 * its motion with Set, runs World_UpdateShot through Update and reads the shot back. A result of 1
 * says that the shot has left the field. Set leaves trailIndex and subState alone, so tests that
 * depend on these write them before Update.
 */
#include <gtest/gtest.h>

#include "game/core/front_end_context.h"
#include "game/core/player_avatar.h"
#include "game/world/image_layout_world.h"
#include "game/world/player_shots.h"
#include "tests/game/world/world_fixture.h"

namespace {

using vell::GuestAddr;

struct ShotFixture : world_test::WorldFixture {
    ShotFixture()
    {
        FrontEnd_Context()->speedOption = 1.0f;
        header = SmallWorld(8);
        shot = Header(header).shotsFree;
        World_ListMove(shot, World_HeadAddress(header, &WorldHeader::shotsFree),
                       World_HeadAddress(header, &WorldHeader::shotsActive));
        // A level of 1.0 lies above the height of the shots in these tests, so no lane turns them
        // around unless a test lowers the levels.
        for (auto& level : World_Globals().laneLevels)
            level = 1.0f;
    }
    WorldObject& S() { return *World_Object(shot); }
    void Set(int32_t mode, float x, float y, float vx, float vy, int32_t steps)
    {
        WorldObject& s = S();
        s.motionMode = mode;
        s.position[0] = x;
        s.position[1] = y;
        s.velocity[0] = vx;
        s.velocity[1] = vy;
        s.subSteps = steps;
    }
    int32_t Update() { return World_UpdateShot(shot, 0, 0); }
    GuestAddr header = 0;
    GuestAddr shot = 0;
};

TEST(PlayerShots, MotionModeZeroHoldsXAndEndsBeyondTheFarEdge)
{
    struct Case {
        const char* name;
        float x, y, vy;
        int32_t steps;
        int32_t result;
        float expectX;
        int32_t trailIndex;
    };
    world_test::WorldFixture image;
    const float xc = img::ShotReplaceX();
    // In the third case 0.98 + 0.015 = 0.995 is still on the field and 1.010 is beyond it, so the
    // shot leaves in its second sub-step and the trail index stays at 0. It also stays when there
    // are no sub-steps. An x outside the range is corrected and the shot flies on.
    const Case cases[] = {
        {"pulled to zero", -0.1f, 0.5f, 0.01f, 1, 0, 0.0f, 1},
        {"beyond Y2 replaced", 0.99f, 0.5f, 0.01f, 1, 0, xc, 1},
        {"leaves in its second sub-step", 0.5f, 0.98f, 0.015f, 2, 1, 0.5f, 0},
        {"no sub-steps", 0.5f, 0.5f, 0.01f, 0, 0, 0.5f, 0},
    };
    for (const Case& c : cases) {
        ShotFixture f;
        f.Set(0, c.x, c.y, 0.0f, c.vy, c.steps);
        f.S().trailIndex = 0;
        f.S().subState = 0;
        EXPECT_EQ(f.Update(), c.result) << c.name;
        EXPECT_FLOAT_EQ(float(f.S().position[0]), c.expectX) << c.name;
        EXPECT_EQ(f.S().trailIndex, c.trailIndex) << c.name;
    }
}

TEST(PlayerShots, EdgesWrapOrBounceByTheSurfaceMode)
{
    struct Case {
        int32_t mode;
        float x, vx;
        float expectX, expectVx;
    };
    // In mode 3, 0.98 + 0.05 = 1.03 wraps to 0.03 and the speed is kept. In mode 0 a step that
    // would cross an edge is not taken: x stays at 0.98 and the speed changes its sign.
    const Case cases[] = {
        {3, 0.98f, 0.05f, 0.98f + 0.05f - 1.0f, 0.05f},
        {0, 0.98f, 0.05f, 0.98f, -0.05f},
        {0, 0.02f, -0.05f, 0.02f, 0.05f},
    };
    for (const Case& c : cases) {
        ShotFixture f;
        f.state[gs::SurfaceMode] = c.mode;
        WorldObject o{};
        o.position[0] = c.x;
        o.position[1] = 0.5f;
        o.velocity[0] = c.vx;
        World_MoveObjectB(o);
        EXPECT_FLOAT_EQ(float(o.position[0]), c.expectX) << c.mode;
        EXPECT_FLOAT_EQ(float(o.velocity[0]), c.expectVx) << c.mode;
    }
}

TEST(PlayerShots, LaneDeflectsOncePerUpdate)
{
    ShotFixture f;
    // Every lane reaches 0.1: a mode-1 shot above it is deflected once only.
    for (auto& level : World_Globals().laneLevels)
        level = 0.1f;
    f.Set(1, 0.5f, 0.5f, 0.01f, 0.01f, 3);
    f.S().splitsLeft = 0;
    f.S().trailIndex = 0;
    EXPECT_EQ(f.Update(), 0);
    // The sign alone does not prove a single deflection: three of them would also end at -0.01,
    // but with each step undone x would still be 0.5. The position check below tells the two
    // apart.
    EXPECT_FLOAT_EQ(float(f.S().velocity[0]), -0.01f);
    // x: +0.01 then undone, then -0.01 twice.
    EXPECT_NEAR(float(f.S().position[0]), 0.48f, 1e-6);
}

TEST(PlayerShots, OrdinaryShotsAreCounted)
{
    ShotFixture f;
    f.state[gs::OrdinaryShotCount] = 0;
    // Without speed the shot stays in place for both updates. The one with subState 0 is counted
    // and the one with subState 2 is not, which leaves 1.
    f.Set(7, 0.5f, 0.5f, 0.0f, 0.0f, 1);
    f.S().subState = 0;
    f.Update();
    f.S().subState = 2;
    f.Update();
    EXPECT_EQ(f.state[gs::OrdinaryShotCount], 1);
}

TEST(PlayerShots, HomingSteersTowardTheNearestTargetAhead)
{
    struct Case {
        const char* name;
        float targetX, targetY;
        int32_t hit;
        float vxAfter;
    };
    world_test::WorldFixture image;
    const float sa = img::SteerAcceleration();
    // The shot starts at rest, so its speed after one call is the acceleration itself: a target
    // 0.05 to the right gives sa, one 0.05 to the left gives -sa. A target at y 0.4 is behind the
    // shot at 0.5, and one already hit is passed over; both leave the speed at 0.
    const Case cases[] = {
        {"ahead to the right", 0.55f, 0.8f, 0, sa},
        {"ahead to the left", 0.45f, 0.8f, 0, -sa},
        {"behind", 0.55f, 0.4f, 0, 0.0f},
        {"already hit", 0.55f, 0.8f, 1, 0.0f},
    };
    for (const Case& c : cases) {
        ShotFixture f;
        GuestAddr avatar = f.memory.heap().alloc(sizeof(PlayerAvatar), 16);
        *f.memory.as<PlayerAvatar>(avatar) = PlayerAvatar{};
        f.state[gs::PlayerAvatarPtr] = avatar;
        GuestAddr t = f.Header(f.header).targetsFree;
        World_ListMove(t, World_HeadAddress(f.header, &WorldHeader::targetsFree),
                       World_HeadAddress(f.header, &WorldHeader::targetsActive));
        WorldObject& target = *World_Object(t);
        // The two coordinates sit in different fields: position decides whether the target is
        // ahead, contactPosition on which side it lies.
        target.position[1] = c.targetY;
        target.contactPosition[0] = c.targetX;
        target.hitFlag = c.hit;
        WorldObject shot{};
        shot.position[0] = 0.5f;
        shot.position[1] = 0.5f;
        World_SteerShot(shot, f.Header(f.header).targetsActive, 1);
        EXPECT_FLOAT_EQ(float(shot.velocity[0]), c.vxAfter) << c.name;
    }
}

} // namespace

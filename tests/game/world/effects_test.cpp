/*
 * Checks the spawners that place flashes in the projectile pool and the sideways motion of world
 * objects. Each spawner takes a record from the free list and puts it on the active list, so the
 * tests read the results through the header's two list heads. The motion test needs no lists: it
 * moves a single local object under a given surface mode and compares its x position and velocity.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/world/effects.h"
#include "game/world/image_layout_world.h"
#include "tests/game/world/world_fixture.h"

namespace {

using vell::GuestAddr;
using world_test::WorldFixture;

TEST(EffectSpawners, PlaceFlashesFromTheProjectilePool)
{
    struct Case {
        std::string name;
        // Plain function pointers suffice because the lambdas capture nothing; they hide that the
        // last spawner takes two colours more than the others.
        void (*spawn)(WorldVec);
        int32_t type;
        int32_t sizeShift;
        int32_t life;
        int32_t step;
        uint32_t colourA;
        uint32_t colourB;
        float y; // y of the flash for a spawn at y 0.25
    };
    // The life and step columns are indices into img::EffectLife and img::EffectPhaseStep, not
    // frame counts. G6 takes its colours from the caller, and a third argument of 1 places its
    // flash at y 1.0 instead of the 0.25 passed in.
    const Case cases[] = {
        {"G1", [](WorldVec p) { World_SpawnPoolG1(p, 3, 0); }, 1, 5, 0, 0, 0xFF00FFFF, 0x0000FF00,
         0.25f},
        {"G2", [](WorldVec p) { World_SpawnPoolG2(p, 3, 0); }, 1, 7, 1, 0, 0xFFFFFFFF, 0xFF0000F0,
         0.25f},
        {"G3", [](WorldVec p) { World_SpawnPoolG3(p, 3, 0); }, 1, 7, 2, 0, 0x0000FFFF, 0xFF000000,
         0.25f},
        {"G4", [](WorldVec p) { World_SpawnPoolG4(p, 3, 0); }, 1, 9, 3, 1, 0xFFFFFFFF, 0x70FF10FF,
         0.25f},
        {"G5", [](WorldVec p) { World_SpawnPoolG5(p, 3, 0); }, 4, 7, 4, 1, 0x7000002F, 0xFFFF00FF,
         0.25f},
        {"G6", [](WorldVec p) { World_SpawnPoolG6(p, 3, 0, 0x11223344, 0x55667788); }, 1, 7, 5, 2,
         0x11223344, 0x55667788, 0.25f},
        {"G6 at unit y", [](WorldVec p) { World_SpawnPoolG6(p, 3, 1, 0x11223344, 0x55667788); }, 1,
         7, 5, 2, 0x11223344, 0x55667788, 1.0f},
    };
    for (const Case& c : cases) {
        // A fresh world for each case keeps the active list empty, so the one record found
        // afterwards is the flash just spawned.
        WorldFixture f;
        GuestAddr header = f.SmallWorld(2);
        // A record keeps what it held from its last use except the flash's fields.
        WorldObject& first = *World_Object(f.Header(header).projectilesFree);
        // The two marks are expected to end differently: the hit flag must be cleared to 0, while
        // the frame count must still read 77.
        first.hitFlag = 1;
        first.frameCount = 77;
        c.spawn({0.5f, 0.25f, 0.125f});
        auto active = f.List(f.Header(header).projectilesActive);
        ASSERT_EQ(active.size(), 1u) << c.name;
        const WorldObject& o = *active[0];
        // Comparing addresses shows that the spawner took the head of the free list.
        EXPECT_EQ(&o, &first) << c.name;
        EXPECT_EQ(o.type, c.type) << c.name;
        EXPECT_EQ(o.trailPoints, c.sizeShift) << c.name;
        EXPECT_EQ(float(o.lifeFrames), img::EffectLife[uint32_t(c.life)]) << c.name;
        EXPECT_EQ(float(o.colourPhaseStep), img::EffectPhaseStep[uint32_t(c.step)]) << c.name;
        EXPECT_EQ(uint32_t(o.colourA), c.colourA) << c.name;
        EXPECT_EQ(uint32_t(o.colourB), c.colourB) << c.name;
        EXPECT_EQ(o.life, 1) << c.name;
        EXPECT_EQ(o.variant, 3) << c.name;
        EXPECT_EQ(o.hitFlag, 0) << c.name;
        EXPECT_EQ(o.frameCount, 77) << c.name;
        // Only the G6 flashes are marked as lying on the surface, with either value of their third
        // argument.
        EXPECT_EQ(o.onSurface, c.name.starts_with("G6") ? 1 : 0) << c.name;
        EXPECT_EQ(float(o.position[1]), c.y) << c.name;
        EXPECT_EQ(float(o.colourPhase), img::RestValue()) << c.name;
    }
}

TEST(EffectSpawners, ExhaustedPoolOrNoWorldChangesNothing)
{
    WorldFixture f;
    GuestAddr header = f.SmallWorld(2);
    // The pool has two records, so the third spawn finds the free list empty and must leave both
    // lists as they are.
    for (int i = 0; i < 3; ++i)
        World_SpawnPoolG2({0.1f, 0.2f, 0.0f}, 10, 1);
    EXPECT_EQ(f.List(f.Header(header).projectilesActive).size(), 2u);
    EXPECT_EQ(f.Header(header).projectilesFree, 0u);

    f.state[gs::WorldHeaderPtr] = 0;
    World_SpawnPoolG1({0.1f, 0.2f, 0.0f}, 10, 1); // no world: nothing to place it in
    EXPECT_EQ(f.List(f.Header(header).projectilesActive).size(), 2u);
}

TEST(MoveObject, WrapsOrBouncesByTheSurfaceMode)
{
    struct Case {
        int32_t mode;
        float x, y, vx;
        float expectX, expectVx;
    };
    // A wrap keeps the velocity and shifts x by one unit: 0.95 + 0.1 gives 1.05, which becomes
    // 0.05. A bounce leaves x where it was and reverses the velocity, so 0.95 stays 0.95 and 0.1
    // becomes -0.1. The wrapped results are written as sums because rounding near 1 can leave them
    // slightly off a plain 0.05f.
    const Case cases[] = {
        {3, 0.95f, 0.5f, 0.1f, 0.95f + 0.1f - 1.0f, 0.1f},   // wraps past unit
        {3, 0.05f, 0.5f, -0.1f, 0.05f - 0.1f + 1.0f, -0.1f}, // wraps below zero
        {0, 0.95f, 0.5f, 0.1f, 0.95f, -0.1f},                // bounces at the right edge
        {0, 0.05f, 0.5f, -0.1f, 0.05f, 0.1f},                // bounces at zero
        {0, 0.5f, 0.5f, 0.1f, 0.6f, 0.1f},                   // plain step
        {1, 0.95f, 0.0f, 0.1f, 0.95f + 0.1f - 1.0f, 0.1f},   // mode 1 wraps at y <= 0
        {1, 0.95f, 0.5f, 0.1f, 0.95f, -0.1f},                // and bounces above
        {2, 0.95f, 0.9f, 0.1f, 0.95f + 0.1f - 1.0f, 0.1f},   // mode 2 wraps beyond its line
        {2, 0.95f, 0.1f, 0.1f, 0.95f, -0.1f},
    };
    for (const Case& c : cases) {
        WorldFixture f;
        f.state[gs::SurfaceMode] = c.mode;
        WorldObject o{};
        o.position[0] = c.x;
        o.position[1] = c.y;
        // The y velocity stays zero, so y keeps the value that modes 1 and 2 use to choose between
        // wrapping and bouncing.
        o.velocity[0] = c.vx;
        World_MoveObject(o);
        EXPECT_FLOAT_EQ(float(o.position[0]), c.expectX) << c.mode << " " << c.x << " " << c.vx;
        EXPECT_FLOAT_EQ(float(o.velocity[0]), c.expectVx) << c.mode << " " << c.x << " " << c.vx;
    }
}

} // namespace

/*
 * Builds worlds on a fixture and checks what set-up, tear-down and single frame steps do to the
 * lists, the globals and the game state. Tests that need objects in a running world first run one
 * step, which registers the world and starts a level, then move records from a free list to an
 * active one with `Take`, fill in their fields and step again. State carries over from step to
 * step, so the table tests make a new fixture for each case. The particle update is the exception:
 * it is called directly on a record outside any pool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/core/front_end_context.h"
#include "game/core/game_mem.h"
#include "game/core/game_state.h"
#include "game/core/player_avatar.h"
#include "game/core/surface_grid.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/world/image_layout_world.h"
#include "game/world/level_script.h"
#include "game/world/world_frame.h"
#include "tests/game/world/frame_fixture.h"
#include "tests/support/exhausted_heap.h"

namespace {

using vell::GuestAddr;
using world_test::FrameFixture;

TEST(WorldSetup, ThreadsEveryPoolIntoItsFreeList)
{
    FrameFixture f;
    World_Setup(f.world);
    struct Pool {
        vell::be<uint32_t> WorldHeader::*list;
        size_t capacity;
    };
    const Pool pools[] = {{&WorldHeader::shotsFree, 400},      {&WorldHeader::particlesFree, 4000},
                          {&WorldHeader::targetsFree, 400},    {&WorldHeader::incomingFree, 800},
                          {&WorldHeader::markersFree, 50},     {&WorldHeader::bonusesFree, 8},
                          {&WorldHeader::projectilesFree, 100}};
    // The length is found by following the `next` links from the head, so a chain that breaks
    // early shows up as a size below the capacity.
    for (const Pool& p : pools)
        EXPECT_EQ(f.List(f.H().*p.list).size(), p.capacity);
    EXPECT_EQ(f.H().shotsActive, 0u);
    EXPECT_EQ(f.H().reserved28, 0u);
    EXPECT_NE(f.H().scratchBlock, 0u);
    // The element's private words match the free list heads only while nothing has been taken:
    // after set-up the head is still the first record of its pool.
    EXPECT_EQ(uint32_t(f.World().Private[1]), uint32_t(f.H().shotsFree));
    EXPECT_EQ(uint32_t(f.World().Private[2]), uint32_t(f.H().particlesFree));
    EXPECT_EQ(f.state[gs::WorldHeaderPtr], f.HeaderAddr());
    EXPECT_EQ(f.World().SetupState, 0);

    // A second set-up discards the first world: objects of every list return.
    f.Take(&WorldHeader::shotsFree, &WorldHeader::shotsActive);
    // Set-up runs again without a destroy in between. The free list must hold 400 shots, not 399,
    // so the one taken above is back.
    World_Setup(f.world);
    EXPECT_EQ(f.H().shotsActive, 0u);
    EXPECT_EQ(f.List(f.H().shotsFree).size(), 400u);

    Element14_Destroy(f.world);
    EXPECT_EQ(uint32_t(f.World().Private[0]), 0u);
    EXPECT_EQ(f.state[gs::WorldHeaderPtr], 0u);
    EXPECT_EQ(f.state[gs::RegisteredType14Element], 0u);
    // Destroying an element that holds no world frees nothing.
    Element14_Destroy(f.world);
    EXPECT_EQ(f.state[gs::ErrorCode], 0);
}

// A world is complete or absent: when a block cannot be allocated the set-up
// records the error with the size it asked for, frees the blocks it already
// took (the header goes back to its pool) and leaves the element with no world.
TEST(WorldSetup, AFailedAllocationLeavesNoWorldAndFreesWhatItTook)
{
    FrameFixture f;
    World_Setup(f.world);
    // The address is kept so that the end of the failed set-up can be checked: a header that went
    // back to its pool is handed out again at this same address.
    const GuestAddr header = f.HeaderAddr();
    ASSERT_NE(header, 0u);
    // The first world must go before the heap is exhausted. Its header then lies in the pool, so
    // the next set-up can still get one and fails only later, at the particles.
    Element14_Destroy(f.world);
    {
        // The heap stays exhausted until this object leaves the block, so the checks inside run
        // under the shortage and the set-up after it has memory again.
        vell::test::ExhaustedHeap exhausted(f.memory);
        World_Setup(f.world);
        EXPECT_EQ(f.state[gs::ErrorCode], 1);
        EXPECT_EQ(f.state[gs::ErrorDetail], int32_t(world::kParticleCapacity * sizeof(WorldObject)))
            << "the particle pool, the first block the heap cannot give";
        for (int32_t slot = 0; slot < 3; ++slot)
            EXPECT_EQ(uint32_t(f.World().Private[slot]), 0u) << slot;
        EXPECT_EQ(f.state[gs::WorldHeaderPtr], 0u);
        EXPECT_EQ(f.World().SetupState, 0) << "no set-up is asked for again every frame";
        // The header and the shots the failed set-up took went back: the
        // header to its pool, the shots' block to the heap.
        EXPECT_EQ(GameMem_Alloc(int32_t(sizeof(WorldHeader))), header);
        // The heap is still exhausted here, so a block of this size can only be the one that the
        // failed set-up gave back.
        EXPECT_NE(GameMem_Alloc(int32_t(world::kShotCapacity * sizeof(WorldObject))), 0u);
    }
    // With memory again a set-up makes the whole world.
    f.state[gs::ErrorCode] = 0;
    World_Setup(f.world);
    EXPECT_NE(f.HeaderAddr(), 0u);
    EXPECT_EQ(f.List(f.H().particlesFree).size(), 4000u);
    // The code was cleared by hand before this set-up, because the 1 left by the failure would
    // otherwise hide whether the new set-up recorded an error.
    EXPECT_EQ(f.state[gs::ErrorCode], 0);
}

TEST(WorldFrame, LevelNumbersAndTables)
{
    struct Case {
        const char* name;
        int32_t timer;
        int32_t level;
        uint32_t script; // level table entry played
        bool timed;
        int32_t levelAfter;
    };
    // A timer of 0 selects the timed table and -1 the untimed one. A new timed game plays entry 1
    // and leaves the number at 2. Level 120 also falls back to the first script of its mode, but
    // the number afterwards is 1 in both modes.
    const Case cases[] = {
        {"timed after a new game", 0, 0, 1, true, 2},
        {"untimed after a new game", -1, 0, 0, false, 1},
        {"timed level 3", 0, 3, 3, true, 4},
        {"timed past the table", 0, 120, 1, true, 1},
        {"untimed past the table", -1, 120, 0, false, 1},
    };
    for (const Case& c : cases) {
        FrameFixture f;
        f.state[gs::LevelTimer] = c.timer;
        f.state[gs::LevelNumber] = c.level;
        f.Run();
        uint32_t expected =
            c.timed ? img::LevelTableTimed[c.script] : img::LevelTableUntimed[c.script];
        EXPECT_EQ(uint32_t(World_Globals().levelScriptPointer), expected) << c.name;
        EXPECT_EQ(f.state[gs::LevelNumber], c.levelAfter) << c.name;
        if (c.timed) {
            // The time is looked up with the level number as it was before the step, with 0 read
            // as 1. For level 120 that is time entry 120, although the script played is entry 1.
            int32_t timeEntry = c.level == 0 ? 1 : c.level;
            EXPECT_EQ(f.state[gs::LevelTimer], img::LevelTimeTable[uint32_t(timeEntry)] * 640)
                << c.name;
        }
        EXPECT_EQ(World_Globals().liveTargetLimit, -15) << c.name;
        EXPECT_EQ(f.state[gs::LevelIntroPending], 0) << c.name; // the rewind ran in the same step
    }
}

TEST(WorldFrame, NewGameRequestRestartsTheWorld)
{
    FrameFixture f;
    f.Run();
    // A level of 5 shows that the request overrides the number: without the restart the step could
    // not end on level 1.
    f.state[gs::LevelNumber] = 5;
    f.state[gs::NewGameRequest] = 1;
    // The flag and the pickup count are given values other than 0 first, so that finding 0
    // afterwards proves the restart cleared them.
    World_Globals().bonusPickupFlag = 1;
    f.state[gs::PickupCount] = 4;
    f.Run();
    EXPECT_EQ(f.state[gs::NewGameRequest], 2);
    EXPECT_EQ(World_Globals().bonusPickupFlag, 0) << "a new level starts without a special taken";
    EXPECT_EQ(f.state[gs::PickupCount], 0) << "and without a pickup collected";
    EXPECT_EQ(f.state[gs::GameStartMode], 2);
    EXPECT_EQ(f.state[gs::LevelNumber], 1); // untimed: level 0 played, then raised
}

TEST(WorldFrame, DestroyedTargetsAreScoredAsQuickKillsWhenYoung)
{
    struct Case {
        const char* name;
        int32_t type; // 12 and up: no behaviour of its own
        int32_t frameCount;
        int32_t health;
        int32_t killRequest;
        float chargeRise; // in units of word c
        int32_t quickKills;
        bool dying;
        int32_t liveAfter;
    };
    // Frame 49 is the last that counts as quick: it gives three units of charge, while frame 50
    // gives one. A kill request works even with health left. Health -12345 takes the target off
    // the list and lowers the live count, but brings no charge.
    const Case cases[] = {
        {"young", 12, 49, 0, 0, 3.0f, 1, true, 4},
        {"old", 12, 50, 0, 0, 1.0f, 0, true, 4},
        {"type 8 never quick", 8, 10, 0, 0, 1.0f, 0, true, 4},
        {"kill request", 12, 60, 5, 1, 1.0f, 0, true, 4},
        {"alive", 12, 60, 3, 0, 0.0f, 0, false, 5},
        {"silent removal", 12, 10, -12345, 0, 0.0f, 0, false, 4},
    };
    for (const Case& c : cases) {
        FrameFixture f;
        f.Run();
        // The count is set by hand and does not match the single target taken. A target that
        // leaves must lower it by exactly one, from 5 to 4.
        World_Globals().liveTargetCount = 5;
        WorldObject& t = f.Take(&WorldHeader::targetsFree, &WorldHeader::targetsActive);
        t.type = c.type;
        t.frameCount = c.frameCount;
        t.health = c.health;
        t.killRequest = c.killRequest;
        t.hitFlag = 0;
        t.subState = 0;
        if (c.type == 8) {
            // Mid-field, so the drifting type 8 does not turn into a diver this step.
            t.position[1] = 0.5f;
            t.contactPosition[1] = 0.5f;
        }
        f.Avatar()->power = 0.0f;
        // The charge unit comes from the live spawn record and is read before the step that uses
        // it.
        const float wordC = float(World_LiveSpawnRecord()->I('c'));
        f.Run();
        // The power started at 0, so it equals the rise itself, capped at the maximum because
        // three units may go beyond it.
        EXPECT_FLOAT_EQ(float(f.Avatar()->power),
                        std::min(c.chargeRise * wordC, img::ChargeMaximum()))
            << c.name;
        EXPECT_EQ(f.state[gs::QuickKills], c.quickKills) << c.name;
        // The list must be empty for a dying target and also for the silent removal, which is not
        // marked as dying but has health below 0. Only the "alive" case keeps its target.
        EXPECT_EQ(f.H().targetsActive != 0u, !c.dying && c.health > 0) << c.name;
        EXPECT_EQ(World_Globals().liveTargetCount, c.liveAfter) << c.name;
        if (c.quickKills > 0) {
            EXPECT_EQ(t.type, 1) << c.name;
        }
    }
}

TEST(WorldFrame, ShotsHitTargetsAndBecomeAfterImages)
{
    FrameFixture f;
    f.Run();
    WorldObject& target = f.Take(&WorldHeader::targetsFree, &WorldHeader::targetsActive);
    target.health = 1;
    target.hitFlag = 0;
    target.type = 12; // no behaviour of its own: the step's frame alone
    // An age of 100 is past the limit for a quick kill, so that bonus stays out of this test.
    target.frameCount = 100;
    target.killRequest = 0;
    target.contactPosition[0] = 0.5f;
    target.contactPosition[1] = 0.5f;
    // Two shots on the target: only the first hits (the target then carries the hit).
    for (int i = 0; i < 2; ++i) {
        WorldObject& s = f.Take(&WorldHeader::shotsFree, &WorldHeader::shotsActive);
        s.subSteps = 0;
        s.subState = 0;
        s.hitFlag = 0;
        s.position[0] = 0.5f;
        s.position[1] = 0.5f;
        s.motionMode = 7; // never leaves by itself
    }
    f.Avatar()->chargeCount = 3;
    f.Run();
    EXPECT_EQ(f.List(f.H().shotsSpent).size(), 1u);
    EXPECT_EQ(f.List(f.H().shotsActive).size(), 1u);
    // The reference stays usable in the steps that follow, because moving a record between lists
    // only changes its links and not its address.
    WorldObject& spent = *f.List(f.H().shotsSpent)[0];
    EXPECT_EQ(spent.variant, 10);
    EXPECT_EQ(spent.trailPoints, 3);
    EXPECT_EQ(uint32_t(spent.colourA), 0x8000FF80u);
    EXPECT_EQ(spent.life, 2); // spent with life 1, aged once in the same step
    EXPECT_EQ(float(f.state[gs::GameValues][0]), img::UnitValue());
    // One hit raises the count by one, from 3 to 4. The second shot adds nothing, as it is still
    // in flight.
    EXPECT_EQ(f.Avatar()->chargeCount, 4);

    // The after-image is released in the step that would take its life to 33.
    f.Run(30);
    // Life was 2 after the hit, so 30 more steps bring it to 32, the highest value an after-image
    // reaches. The next step releases it.
    EXPECT_EQ(f.List(f.H().shotsSpent).size(), 1u);
    EXPECT_EQ(spent.life, 32);
    f.Run();
    EXPECT_EQ(f.H().shotsSpent, 0u);
}

TEST(WorldFrame, NoTargetsMeansNoProjectileHitsEither)
{
    FrameFixture f;
    f.Run();
    WorldObject& p = f.Take(&WorldHeader::projectilesFree, &WorldHeader::projectilesActive);
    p.type = 2;
    p.hitFlag = 0;
    // The projectile and the shot are put at the same point, so they would meet if hits were
    // looked for. With no target in the world, the shot is not spent and the projectile carries no
    // hit.
    p.position[0] = 0.5f;
    p.position[1] = 0.5f;
    p.velocity[1] = 0.0f;
    WorldObject& s = f.Take(&WorldHeader::shotsFree, &WorldHeader::shotsActive);
    s.position[0] = 0.5f;
    s.position[1] = 0.5f;
    s.motionMode = 7;
    s.subSteps = 0;
    s.subState = 0;
    s.hitFlag = 0;
    f.Run();
    EXPECT_EQ(f.H().shotsSpent, 0u);
    EXPECT_EQ(p.hitFlag, 0);
}

TEST(WorldFrame, ParticlesAgeAndMove)
{
    struct Case {
        int32_t life;
        int32_t subSteps;
        bool released;
        float x;
    };
    // With life 1 the particle is released before it moves. With no sub-steps it stays in place
    // but lives on. With two, it moves by its velocity and then gains the acceleration, so 0.1 +
    // 0.2 gives 0.3; accelerating first would give 0.5.
    const Case cases[] = {{1, 2, true, 0.0f}, {5, 0, false, 0.0f}, {5, 2, false, 0.3f}};
    for (const Case& c : cases) {
        WorldObject p{};
        p.life = c.life;
        p.subSteps = c.subSteps;
        p.velocity[0] = 0.1f;
        p.acceleration[0] = 0.1f;
        p.damping = 1.0f;
        world_test::WorldFixture f;
        EXPECT_EQ(World_UpdateParticle(p) == 1, c.released);
        EXPECT_FLOAT_EQ(float(p.position[0]), c.x);
        EXPECT_EQ(p.trailIndex, c.released ? 0 : c.subSteps);
    }
}

TEST(WorldFrame, PausedWorldOnlyCountsTheMultiplierTimer)
{
    FrameFixture f;
    f.Run();
    WorldObject& p = f.Take(&WorldHeader::particlesFree, &WorldHeader::particlesActive);
    p.life = 10;
    // One sub-step with no acceleration and a damping of 1 makes a running step move the particle
    // by exactly 0.1, so any movement during the pause would show.
    p.subSteps = 1;
    p.velocity[0] = 0.1f;
    p.damping = 1.0f;
    p.position[0] = 0.0f;
    for (auto& a : p.acceleration)
        a = 0.0f;
    f.state[gs::WorldPaused] = 1;
    f.state[gs::MultiplierTimer] = 1.0f;
    f.Run();
    EXPECT_EQ(float(p.position[0]), 0.0f);
    EXPECT_EQ(p.life, 10);
    EXPECT_FLOAT_EQ(float(f.state[gs::MultiplierTimer]), 1.0f - img::MultiplierTimerStep());
    f.state[gs::WorldPaused] = 0;
    // The running step puts the lane level straight back to 1.0 from 0.25, with no gradual rise
    // over several frames.
    World_Globals().laneLevels[3] = 0.25f;
    f.Run();
    EXPECT_FLOAT_EQ(float(p.position[0]), 0.1f);
    EXPECT_EQ(float(World_Globals().laneLevels[3]), 1.0f);
}

TEST(WorldFrame, ReadinessNeedsEveryElementOrTheIdleWorld)
{
    FrameFixture f;
    EXPECT_EQ(Game_WorldElementsReady(), 0); // the world element is not registered yet
    f.Run();
    EXPECT_EQ(Game_WorldElementsReady(), 1);
    f.state[gs::RegisteredType13Element] = 0;
    EXPECT_EQ(Game_WorldElementsReady(), 0);
    // The type 13 element is still missing here, so the 1 that follows comes from the override
    // alone.
    FrontEnd_Context()->worldReadyOverride = 2;
    EXPECT_EQ(Game_WorldElementsReady(), 1);
}

} // namespace

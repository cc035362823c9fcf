/*
 * Follows incoming objects from their release through circling and launch to landing as targets.
 * Release() writes the lane bounds into a letter's parameters and spawns an object; Step() counts
 * the launch countdown down and updates each incoming object once. Serial numbers given at release
 * set the launch order and also decide when the level's scripted events apply. The tests therefore
 * share the world globals: the spawn serial, the target limit and count, the countdown and the
 * event list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/core/front_end_context.h"
#include "game/services/player_view.h"
#include "game/world/image_layout_world.h"
#include "game/world/incoming.h"
#include "game/world/level_script.h"
#include "tests/game/world/world_fixture.h"

namespace {

using vell::GuestAddr;

struct IncomingFixture : world_test::WorldFixture {
    IncomingFixture()
    {
        FrontEnd_Context()->speedOption = 1.0f;
        FrontEnd_Context()->speedRatio = 1.0f;
        FrontEnd_Context()->selectedLevelLocked = 0;
        state[gs::GamePhase] = 0;
        Player_ResetView();
        // Eight records to a pool, a size that the exhaustion test relies on.
        header = SmallWorld(8);
        World_Globals().liveTargetLimit = 15;
        // Filler in each entry means that no event applies until a test writes its own.
        for (auto& entry : World_Globals().levelEventList)
            entry = world::kEventFiller;
    }

    // Releases one object of a letter whose block has the given lane bounds.
    GuestAddr Release(int32_t letter, int32_t boundA = 0, int32_t boundB = 0)
    {
        // The bounds stay in the globals after the call, as do the letter's other parameters,
        // which a test may set beforehand.
        WorldGlobals& g = World_Globals();
        g.letterParams[letter][0] = boundA;
        g.letterParams[letter][1] = boundB;
        World_SpawnIncoming(header, -1, letter, WorldBlock::AddressOf(g.letterParams[letter]));
        // The newest object is at the head of the list. With the pool exhausted nothing is added,
        // and this is an object released earlier.
        return Header(header).incomingActive;
    }

    // One world step of the incoming objects, with the script's countdown.
    void Step()
    {
        WorldGlobals& g = World_Globals();
        // Counting down before the updates lets an object launch in the same step in which the
        // wait runs out.
        if (g.launchCountdown > 0)
            g.launchCountdown -= 1;
        g.updatedObjectCount = 0;
        for (GuestAddr o = Header(header).incomingActive; o != 0;) {
            // The link is read first because an update can move the object to another list when it
            // lands, which changes its next.
            GuestAddr next = World_Object(o)->next;
            World_UpdateIncoming(o, 0, 0);
            o = next;
        }
    }

    GuestAddr header = 0;
};

TEST(IncomingObjects, ReleaseSetsUpACirclingObject)
{
    IncomingFixture f;
    WorldGlobals& g = World_Globals();
    // The object takes the current serial, 5, as its subState, and the counter moves on to 6.
    g.spawnSerial = 5;
    // Release() overwrites only entries 0 and 1, so this one survives. The object keeps one byte
    // of each parameter, hence 0x34.
    g.letterParams[3][2] = 0x1234;
    GuestAddr o = f.Release(3, 2, 6);
    const WorldObject& obj = *World_Object(o);
    EXPECT_EQ(obj.subState, 5);
    EXPECT_EQ(g.spawnSerial, 6);
    EXPECT_EQ(obj.type, 3);
    EXPECT_EQ(obj.variant, 3);
    EXPECT_EQ(obj.trailPoints, 2);
    EXPECT_EQ(obj.flightFrames, 0);
    EXPECT_EQ(obj.letterParams[0], 2);
    EXPECT_EQ(obj.letterParams[1], 6);
    EXPECT_EQ(obj.letterParams[2], 0x34);
    EXPECT_GE(float(obj.position[0]), 0.0f);
    EXPECT_LT(float(obj.position[0]), 1.0f);
    EXPECT_GE(double(float(obj.position[1])), img::IncomingYOffset() - 1e-6);
    for (const auto& entry : obj.trail)
        EXPECT_EQ(float(entry[1]), float(obj.position[1]));

    // An exhausted pool releases nothing and keeps the serials without gaps.
    for (int i = 0; i < 10; ++i)
        f.Release(0);
    EXPECT_EQ(f.List(f.Header(f.header).incomingActive).size(), 8u);
    // One object was already out, so seven of the ten releases succeed and the serial goes from 6
    // to 13. Failed releases must not use one up, because launches wait for each serial in turn.
    EXPECT_EQ(g.spawnSerial, 13);
}

TEST(IncomingObjects, LaunchInReleaseOrderPacedByTheCountdown)
{
    IncomingFixture f;
    std::vector<GuestAddr> objects = {f.Release(0), f.Release(0), f.Release(0)};
    // Zero means not launched yet, which works because steps are counted from 1.
    std::vector<int> launchedAt(3, 0);
    for (int step = 1; step <= 20; ++step) {
        f.Step();
        for (int i = 0; i < 3; ++i)
            if (launchedAt[i] == 0 && World_Object(objects[i])->markMode == 1)
                launchedAt[i] = step;
    }
    const int n = World_LiveSpawnRecord()->I('n');
    // The first launch needs no wait, and each one restarts a countdown of n steps. The loop's 20
    // steps must cover 1 + 2 * n.
    EXPECT_EQ(launchedAt, (std::vector<int>{1, 1 + n, 1 + 2 * n}));
    EXPECT_EQ(World_Globals().liveTargetCount, 3);
}

TEST(IncomingObjects, LaunchesWaitForTheLimitPhaseAndHold)
{
    struct Case {
        const char* name;
        int32_t limit;
        int32_t liveTargets;
        int32_t phase;
        int32_t hold;
        bool launches;
    };
    // A count equal to the limit still launches, so 15 against 15 passes and 16 does not. A limit
    // of -15 therefore holds everything back even with no targets.
    const Case cases[] = {
        {"level start", -15, 0, 0, 0, false},       {"limit reached", 15, 16, 0, 0, false},
        {"count at the limit", 15, 15, 0, 0, true}, {"phase 1", 15, 0, 1, 0, false},
        {"front-end hold", 15, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        IncomingFixture f;
        World_Globals().liveTargetLimit = c.limit;
        World_Globals().liveTargetCount = c.liveTargets;
        f.state[gs::GamePhase] = c.phase;
        FrontEnd_Context()->selectedLevelLocked = c.hold;
        GuestAddr o = f.Release(0);
        for (int step = 0; step < 5; ++step)
            f.Step();
        EXPECT_EQ(World_Object(o)->markMode == 1, c.launches) << c.name;
        // An object that may not launch is still updated and counted in each step.
        EXPECT_EQ(World_Globals().updatedObjectCount, 1) << c.name;
    }
}

TEST(IncomingObjects, EventsApplyWhenTheirSerialLaunches)
{
    IncomingFixture f;
    WorldGlobals& g = World_Globals();
    SpawnRecord committed = *World_LiveSpawnRecord();
    committed.SetI('l', 42);
    committed.SetI('n', 1);
    // Slot 0 holds the record that the commit event will make live; its 42 and 1 are easy to
    // recognise afterwards.
    g.spawnSlotTable[0] = committed;
    for (auto& e : g.levelEventList)
        e = world::kEventFiller;
    // The low half of an entry is the serial it waits for, and entries stand in serial order
    // because a single cursor walks the list. For the limit event the top byte, 3, is the new
    // limit.
    g.levelEventList[0] = 0x03010001; // limit 3 at serial 1
    g.levelEventList[1] = 0x00000002; // commit at serial 2
    g.levelEventList[2] = 0x00020002; // mark at serial 2
    f.state[gs::ScriptMark] = -1;
    f.Release(0);
    f.Release(0);
    f.Release(0);

    f.Step(); // serial 0 launches
    EXPECT_EQ(g.liveTargetLimit, 15);
    for (int i = 0; i < 6; ++i)
        f.Step(); // serial 1 launches after the default countdown
    EXPECT_EQ(g.liveTargetLimit, 3);
    EXPECT_EQ(g.eventCursor, 1);
    EXPECT_EQ(f.state[gs::ScriptMark], -1);
    for (int i = 0; i < 6; ++i)
        f.Step(); // serial 2
    // Both entries for serial 2 apply at the same launch, which takes the cursor from 1 to 3.
    EXPECT_EQ(g.eventCursor, 3);
    EXPECT_EQ(g.activeSlot, 1);
    // The commit also loads the bonus countdown from the new record's 'l'.
    EXPECT_EQ(g.bonusCountdown, 42);
    EXPECT_EQ(World_LiveSpawnRecord()->I('n'), 1);
    EXPECT_EQ(f.state[gs::ScriptMark], 0);
}

TEST(IncomingObjects, FlightPaintsTheLaneAndLandsAsATarget)
{
    IncomingFixture f;
    GuestAddr o = f.Release(0, 5, 5);
    f.Step();
    WorldObject& obj = *World_Object(o);
    ASSERT_EQ(obj.markMode, 1);
    // Equal bounds leave no choice: bound 5 is lane index 4, since bounds count from 1 and lanes
    // from 0.
    const float landingX = float(img::LaneWidth() * (img::LaneOffset() + 4.0));
    EXPECT_FLOAT_EQ(float(obj.destination[0]), landingX);
    EXPECT_EQ(float(obj.destination[1]), img::UnitValue());
    // Read just after the launch, when it holds the length of the flight; that many further steps
    // must bring the object down.
    int32_t frames = obj.flightFrames;
    ASSERT_GT(frames, 1);
    // The launch placed a flash in the projectile pool.
    EXPECT_EQ(f.List(f.Header(f.header).projectilesActive).size(), 1u);

    for (int32_t i = 0; i < frames; ++i)
        f.Step();
    EXPECT_EQ(f.Header(f.header).incomingActive, 0u);
    auto targets = f.List(f.Header(f.header).targetsActive);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0]->onSurface, 1);
    EXPECT_EQ(targets[0]->type, 0); // letter A
    EXPECT_NEAR(float(targets[0]->position[1]), img::UnitValue(), 1e-6);
    // The mark is in the entry of the same lane index, 4, that gave the landing position.
    EXPECT_NE(f.state[gs::LaneMarksA][4], 0u);
}

TEST(IncomingObjects, RandomLaneStaysBetweenTheBounds)
{
    struct Case {
        uint8_t a, b;
        int lowest, highest;
    };
    // With different bounds the higher one is left out: 2 and 6 give indices 1 to 4, in either
    // order, and 1 and 16 give 0 to 14. Equal bounds give their own lane.
    const Case cases[] = {{5, 5, 4, 4}, {2, 6, 1, 4}, {6, 2, 1, 4}, {1, 16, 0, 14}};
    for (const Case& c : cases) {
        IncomingFixture f;
        uint8_t params[16] = {c.a, c.b};
        int seenLow = 99, seenHigh = -1;
        // Enough draws to expect both ends of the widest range, 15 lanes, to turn up.
        for (int i = 0; i < 200; ++i) {
            float x = World_RandomLaneX(params);
            // Undoes x = width * (offset + lane); rounding to the nearest integer absorbs the
            // float error.
            int lane = int(std::lround((double(x) / img::LaneWidth()) - img::LaneOffset()));
            seenLow = std::min(seenLow, lane);
            seenHigh = std::max(seenHigh, lane);
        }
        EXPECT_EQ(seenLow, c.lowest) << int(c.a) << "," << int(c.b);
        EXPECT_EQ(seenHigh, c.highest) << int(c.a) << "," << int(c.b);
    }
}

TEST(IncomingObjects, CirclingWrapsAtTheUnit)
{
    struct Case {
        float x, vx;
        bool nearZero;
    };
    // 0.999 + 0.004 passes 1 and comes back as 0.003, while 0.001 - 0.004 falls below 0 and comes
    // back as 0.997.
    const Case cases[] = {{0.999f, 0.004f, true}, {0.001f, -0.004f, false}};
    for (const Case& c : cases) {
        IncomingFixture f;
        World_Globals().liveTargetLimit = -15; // no launch
        GuestAddr o = f.Release(0);
        // Set after the release, which chooses a position and velocity of its own.
        World_Object(o)->position[0] = c.x;
        World_Object(o)->velocity[0] = c.vx;
        f.Step();
        float x = World_Object(o)->position[0];
        if (c.nearZero)
            EXPECT_NEAR(x, 0.003f, 1e-5);
        else
            EXPECT_NEAR(x, 0.997f, 1e-5);
    }
}

} // namespace

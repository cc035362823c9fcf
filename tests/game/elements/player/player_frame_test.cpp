/*
 * Plays frames of the player, or calls the steering function alone, and checks what is left in the
 * player record, the world's shot lists and the shared game state. There are two starting points:
 * PlayerFixture keeps the set-up frame in view, with its first shots and spawn protection, while
 * PlayingPlayer plays that frame beforehand, then ends the protection and holds back the guns.
 * Record fields can be written only once the set-up has made the record, whereas inputs and shared
 * state may be prepared earlier. Expected values are taken from the layout constants where
 * possible.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/game_mem.h"
#include "game/services/trail.h"
#include "game/world/world_globals.h"
#include "tests/game/elements/player/player_fixture.h"

namespace player_test {
namespace {

namespace k = img::player_layout;

// A player in play: set up, spawn protection over.
struct PlayingPlayer : PlayerFixture {
    // The Run has to come first, since it creates the record and writes these fields itself.
    // Countdowns of 100 keep both weapons silent in tests that last only a few frames.
    explicit PlayingPlayer(int32_t layout = 0x0008) : PlayerFixture(layout)
    {
        Run();
        P().spawnProtection = 0;
        P().slotCountdown[0] = 100;
        P().slotCountdown[1] = 100;
    }
    // Gives the guest address that Trail_Create takes; 52 is the byte distance from one trail slot
    // to the next.
    GuestAddr TrailAddr(int i)
    {
        return RecordAddr() + uint32_t(offsetof(PlayerAvatar, trails)) + 52u * uint32_t(i);
    }
};

TEST(PlayerSteering, TheStickMovesSlotZeroAndTheEdgesClampOrWrap)
{
    PlayingPlayer f;
    f.state[gs::SurfaceMode] = 0; // clamped everywhere
    f.Stick(1.0f);
    f.Run();
    // Full stick moves the slot by the steering scale a step.
    EXPECT_FLOAT_EQ(float(f.P().slotPosition[0].x), 0.5f + float(k::SteerScale()));
    f.Run(60);
    EXPECT_EQ(float(f.P().slotPosition[0].x), k::NarrowWrapPeriod());
    EXPECT_EQ(float(f.P().slotVelocity[0].x), 0.0f);
    f.Stick(-1.0f);
    f.Run(120);
    EXPECT_EQ(float(f.P().slotPosition[0].x), 0.0f);
    EXPECT_EQ(float(f.P().slotVelocity[0].x), 0.0f);
    // The published slot position follows.
    EXPECT_EQ(float(f.state[gs::PlayerSlotPositions][0]), 0.0f);
}

TEST(PlayerSteering, AStepLandingOnThePeriodWrapsToTheBaseValue)
{
    PlayingPlayer f;
    // 63/64 + 1/64 is exactly 1 in binary floating point, so the step lands on the period itself
    // and shows that equality already wraps to 0.
    f.P().slotPosition[0].x = 0.984375f; // mode 3 wraps at the unit value
    // A steering scale of 1/64 makes full stick one step of exactly 1/64.
    f.memory.write<double>(k::SteerScale.addr, 0.015625);
    f.Stick(1.0f);
    // Slot 0's position is at the start of the record and its velocity at 0x30, which is 48 bytes
    // or four positions of three floats.
    const GuestAddr slot = f.RecordAddr(), velocity = f.RecordAddr() + 0x30;
    EXPECT_EQ(Element13_MovePlayer(slot, velocity, 0, 0), 0.015625f);
    EXPECT_EQ(float(f.P().slotPosition[0].x), 0.0f);
}

TEST(PlayerSteering, DeadZoneKnockBackAndLockLeaveTheSlotInPlace)
{
    PlayingPlayer f;
    f.Stick(0.005f); // inside the dead zone
    f.Run();
    EXPECT_EQ(float(f.P().slotPosition[0].x), 0.5f);

    f.Stick(1.0f);
    f.P().knockBack[0] = 0.05f;
    f.Run();
    EXPECT_EQ(float(f.P().slotPosition[0].x), 0.5f);
    f.Run(10); // the knock-back decays to the base value, then steering resumes
    EXPECT_GT(float(f.P().slotPosition[0].x), 0.5f);

    const float x = f.P().slotPosition[0].x;
    f.state[gs::PlayerLock] = 1;
    f.Run();
    EXPECT_EQ(float(f.P().slotPosition[0].x), x);

    // Outside the steering window the stick does nothing either.
    f.state[gs::PlayerLock] = 0;
    f.P().transitionOffset = 1.5f;
    EXPECT_EQ(Element13_MovePlayer(f.RecordAddr(), f.RecordAddr() + 0x30, 0, 0), 0.0f);
    EXPECT_EQ(float(f.P().slotPosition[0].x), x);
}

TEST(PlayerPlacement, LaneMarksAndGlowStayInsideTheirTables)
{
    PlayingPlayer f;
    f.Run();
    // Displayed x: the formation target 0.53 of slot x 0.5 (the gauge is full).
    EXPECT_NEAR(float(f.P().displayed.x), 0.53f, 1e-5f);
    EXPECT_EQ(int32_t(f.state[gs::LaneMarksA][8]), -1);
    EXPECT_EQ(int32_t(f.state[gs::LaneMarksB][8]), -1);

    // Lane 15 near the right edge: glow 16 lights, 17 would be past the row.
    f.P().slotPosition[0].x = 0.99f;
    // This cell comes directly after the last one of row 0, so clearing it first exposes a glow
    // written past the end of the row.
    f.P().laneGlow[1][0] = 0.0f;
    f.Run();
    EXPECT_EQ(float(f.P().laneGlow[0][16]), 1.0f);
    EXPECT_EQ(float(f.P().laneGlow[1][0]), 0.0f);
}

TEST(PlayerShots, TheFirstFrameFiresTheGunPairAndTheCentreShot)
{
    // The plain fixture is used because PlayingPlayer would already have fired and changed the
    // countdowns.
    PlayerFixture f;
    f.Run();
    EXPECT_EQ(f.Count(f.Header(f.header).shotsActive), 3);
    EXPECT_EQ(f.Count(f.Header(f.header).projectilesActive), 2); // two muzzle objects
    int guns = 0, centre = 0;
    for (WorldObject* shot : f.List(f.Header(f.header).shotsActive)) {
        EXPECT_EQ(float(shot->velocity[1]), k::ShotSpeedFactor());
        EXPECT_EQ(int32_t(shot->type), 1);
        EXPECT_EQ(float(shot->trail[15][1]), float(shot->position[1]));
        if (shot->subState > 0) {
            ++guns;
            EXPECT_EQ(int32_t(shot->motionMode), 1);
            EXPECT_EQ(int32_t(shot->frameCount), 20);
            // An ordinary comparison treats -0 and 0 as equal, so the sign bit is tested instead.
            EXPECT_TRUE(std::signbit(float(shot->velocity[0]))); // centred stick: -0
            EXPECT_EQ(int32_t(shot->splitsLeft), 0);
        } else {
            ++centre;
            EXPECT_EQ(int32_t(shot->motionMode), 0);
        }
    }
    EXPECT_EQ(guns, 2);
    EXPECT_EQ(centre, 1);
    // Reloaded: (firing delay x slope + interval), the gun pair's from the power.
    EXPECT_EQ(int32_t(f.P().slotCountdown[1]), 8);
    EXPECT_EQ(int32_t(f.P().slotCountdown[0]), 6);
}

TEST(PlayerShots, GatesOfTheGunPairAndTheCentreShot)
{
    struct Case {
        const char* name;
        bool atLimit, noPower, boost, emptyPool;
        int shots, muzzles, gunCountdown, centreCountdown;
    };
    // The countdowns reload even when nothing is fired, as the shot limit and empty pool rows
    // show. Without power the guns stay silent and wait 16 frames instead of 8, while the centre
    // shot still fires. Boost turns 8 into 4 and 6 into 3.
    const Case cases[] = {
        {"shot limit", true, false, false, false, 0, 0, 8, 6},
        {"no power", false, true, false, false, 1, 0, 16, 6},
        {"boost halves", false, false, true, false, 3, 2, 4, 3},
        {"empty pool", false, false, false, true, 0, 0, 8, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerFixture g;
        // 120 equals the live shot limit written by the set-up, so reaching the limit is already
        // enough to block both weapons.
        if (c.atLimit)
            g.state[gs::InGameFrameValuePrevious] = 120;
        if (c.boost)
            g.state[gs::FireBoost] = 1;
        if (c.emptyPool)
            g.Header(g.header).shotsFree = 0u;
        g.Run(); // set-up and the first firing frame
        // The set-up writes the starting power, so it can be lowered only afterwards. Zeroing the
        // countdowns makes the second frame fire, and emptying the lists leaves only that frame's
        // objects to count.
        if (c.noPower) {
            g.P().power = 0.0f;
            g.P().slotCountdown[0] = 0;
            g.P().slotCountdown[1] = 0;
            g.Header(g.header).shotsActive = 0u;
            g.Header(g.header).projectilesActive = 0u;
            g.Run();
        }
        EXPECT_EQ(g.Count(g.Header(g.header).shotsActive), c.shots);
        EXPECT_EQ(g.Count(g.Header(g.header).projectilesActive), c.muzzles);
        EXPECT_EQ(int32_t(g.P().slotCountdown[1]), c.gunCountdown);
        EXPECT_EQ(int32_t(g.P().slotCountdown[0]), c.centreCountdown);
    }
}

TEST(PlayerShots, BoostHalvesAnOddIntervalBeforeTheSpeedOption)
{
    PlayingPlayer f;
    f.state[gs::FireBoost] = 1;
    // Halving in integers gives 7 / 2 = 3, and the speed option of 1 then leaves it unchanged.
    f.P().centreShotInterval = 7;
    f.P().slotCountdown[0] = 0;
    f.Run();
    EXPECT_EQ(int32_t(f.P().slotCountdown[0]), 3);
}

TEST(PlayerFrame, LosingTheLastLifeSetsTheGameOverDelay)
{
    struct Case {
        int32_t lives, hudText;
        int32_t livesAfter;
        bool respawned, gameOver;
    };
    // With one life left, losing it takes the lives to 0 and sets the death countdown to 200. With
    // the tutorial state at 0 the last life is kept and the player respawns, as it also does when
    // going from 3 lives to 2.
    const Case cases[] = {{1, -1, 0, false, true}, {1, 0, 1, true, false}, {3, -1, 2, true, false}};
    for (const Case& c : cases) {
        PlayingPlayer f;
        f.state[gs::Lives] = c.lives;
        f.state[gs::TutorialState] = c.hudText;
        // A marker value: a respawn refills the count to 15, so any other result means that no
        // respawn took place.
        f.P().chargeCount = 3;
        f.P().deathCountdown = 0;
        f.P().downTimer = 2.0f;
        f.Run();
        EXPECT_EQ(int32_t(f.state[gs::Lives]), c.livesAfter);
        EXPECT_EQ(int32_t(f.P().chargeCount) == 15, c.respawned);
        EXPECT_EQ(int32_t(f.P().deathCountdown) == 200, c.gameOver);
    }
}

TEST(PlayerFrame, NoSurfacePausedWorldOrPhaseThreeStopsTheFrameAfterTheSetUp)
{
    for (int which = 0; which < 3; ++which) {
        PlayerFixture f;
        if (which == 0)
            f.state[gs::SurfaceRecordPtr] = 0u;
        if (which == 1)
            f.state[gs::WorldPaused] = 1;
        if (which == 2)
            f.state[gs::GamePhase] = 3;
        f.Stick(1.0f);
        f.Run(2);
        // The three conditions stop play but not the set-up, and the record must exist before its
        // fields are read below.
        ASSERT_NE(f.RecordAddr(), 0u);
        EXPECT_EQ(float(f.P().slotPosition[0].x), 0.5f);
        EXPECT_EQ(f.Count(f.Header(f.header).shotsActive), 0);
    }
}

TEST(PlayerFrame, SlotKindsOtherThanZeroNeitherSteerNorFire)
{
    PlayerFixture f(0x0004); // kind 1
    f.Stick(1.0f);
    f.Run(3);
    EXPECT_EQ(f.Count(f.Header(f.header).shotsActive), 0);
    EXPECT_EQ(float(f.P().slotPosition[0].x), 0.0f);
    EXPECT_EQ(float(f.P().formationGauge), 1.0f); // the placement and the gauge still run
}

TEST(PlayerCharge, ChargesAreSpentOneByOneWhileTrailZeroExists)
{
    PlayingPlayer f;
    f.state[gs::PlayerButtons][0] = 0x1000u; // action 0 pressed: an edge
    f.Run();
    EXPECT_EQ(int32_t(f.P().chargeState), 0); // no trail 0 yet: forced idle
    Trail_Create(f.TrailAddr(0), 6, f.RecordAddr());
    Trail_Create(f.TrailAddr(3), 16, f.RecordAddr());
    f.state[gs::PlayerButtons][0] = 0u;
    f.Run();
    EXPECT_EQ(int32_t(f.P().chargeState), 1);
    int frames = 0;
    // The cap of 40 frames ends the loop if no charge is spent, and the range check after it then
    // fails.
    while (f.P().chargeCount == 15 && frames < 40)
        f.Run(), ++frames;
    EXPECT_GE(frames, 18);
    EXPECT_LE(frames, 21);
    EXPECT_EQ(int32_t(f.P().chargeCount), 14);
    f.P().chargeCount = 1;
    // Just short of 1, the timer completes within the next frame and spends the last charge, which
    // moves the state to -1.
    f.P().chargeTimer = 0.99f;
    f.Run();
    EXPECT_EQ(int32_t(f.P().chargeCount), 0);
    EXPECT_EQ(int32_t(f.P().chargeState), -1);
}

// The world draw pass draws the lane charge dots by the amount in the record;
// the frame sets it to the charge it leaves, whatever the record held.
TEST(PlayerCharge, TheLaneChargeDotsShowTheChargeTheFrameLeaves)
{
    struct Case {
        const char* name;
        float charge;
        float low, high; // the amount after one frame
    };
    // The ranges allow for a decay of up to 0.5 in the frame, so 2.5 may end anywhere from 2.0 to
    // 2.5. A charge of -2 is raised to 0.
    const Case cases[] = {
        {"at rest", 0.0f, 0.0f, 0.0f},
        {"below rest: held at rest", -2.0f, 0.0f, 0.0f},
        {"charged: after the frame's decay", 2.5f, 2.0f, 2.5f},
        {"full", 4.0f, 3.5f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayingPlayer f;
        f.P().power = c.charge;
        f.P().dotsAmount = 1.0e6f; // what the record held before
        f.Run();
        EXPECT_EQ(float(f.P().dotsAmount), float(f.P().power));
        EXPECT_GE(float(f.P().dotsAmount), c.low);
        EXPECT_LE(float(f.P().dotsAmount), c.high);
    }
}

TEST(PlayerSpecial, TheSpecialSpendsOneRaisesThePowerAndSignalsTheWorld)
{
    PlayingPlayer f;
    const GuestAddr level = f.memory.heap().alloc(32, 4);
    f.memory.write<int32_t>(level + 0x14, 1);
    f.state[gs::SpawnTemplate] = level;
    // Cleared first, so the 1 read after the frame can only have been set by it.
    World_Globals().specialUsedThisLevel = 0;
    f.P().specialCount = 1;
    f.P().power = 1.0f;
    f.state[gs::PlayerButtons][0] = 0x2000u; // action 1 held
    f.Run();
    EXPECT_EQ(int32_t(World_Globals().specialUsedThisLevel), 1);
    EXPECT_EQ(int32_t(f.P().specialCount), 0);
    EXPECT_EQ(int32_t(f.P().specialActive), 1);
    EXPECT_EQ(int32_t(f.P().specialTimer), 119);
    EXPECT_GT(float(f.P().power), 1.0f);

    // With no special left the action does nothing and the gauge falls.
    PlayingPlayer g;
    g.state[gs::PlayerButtons][0] = 0x2000u;
    g.Run();
    EXPECT_EQ(int32_t(g.P().specialActive), 0);
    // The gauge can fall here because PlayingPlayer has ended the spawn protection, which would
    // otherwise hold it at 1.
    EXPECT_LT(float(g.P().formationGauge), 1.0f);
}

TEST(PlayerSpecial, SpawnProtectionHoldsTheGaugeUp)
{
    PlayerFixture f;
    f.Run(5);
    EXPECT_EQ(float(f.P().formationGauge), 1.0f);
    // The set-up frame counts as well, so five runs take the protection from 120 to 115.
    EXPECT_EQ(int32_t(f.P().spawnProtection), 120 - 5);
}

} // namespace
} // namespace player_test

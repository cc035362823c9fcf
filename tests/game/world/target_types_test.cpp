/*
 * Puts single targets into a play world, steps them through World_UpdateTarget and checks what
 * each type does to itself, to the player and to the world's lists. Tests set the fields that
 * select a behaviour, such as type, mode, subState and hitFlag, and do not play up to it. A
 * target's end shows in its health, as 0 or kSilentRemoval, so it can still be read and stepped
 * afterwards. The last tests cover what the updates build on: the setup by letter, the lane snaps
 * and the contact helpers.
 */
#include <gtest/gtest.h>

#include "game/core/front_end_context.h"
#include "game/world/image_layout_world.h"
#include "game/world/target_init.h"
#include "game/world/target_update.h"
#include "tests/game/world/play_fixture.h"

namespace {

using world_test::PlayFixture;

// The update works on guest addresses, so the object and the header are translated here.
void Step(PlayFixture& f, WorldObject& t)
{
    World_UpdateTarget(f.Addr(t), f.HeaderAddr());
}

TEST(PointTakingTargets, ACrawlerTakesAFreePointAndCarriesItOff)
{
    PlayFixture f;
    WorldObject& t = f.Target(1, 4.2f / 16.0f, 0.0f); // snaps onto point 0
    Step(f, t);
    // Taking the point changes several words in one step: the crawler becomes a type 3 carrier,
    // subState keeps the index of its point, knockHold marks that point as held and the speed
    // turns towards the far edge.
    EXPECT_EQ(t.type, 3);
    EXPECT_EQ(t.subState, 0);
    EXPECT_EQ(int32_t(f.Avatar()->knockHold[0]), 1);
    EXPECT_FLOAT_EQ(float(t.velocity[1]), img::CarrySpeed());
    EXPECT_EQ(World_Globals().updatedObjectCount, 0); // a crawler keeps no level open

    // Each step the carrier adds its speed to the point's pull, until the far edge.
    t.position[1] = 0.995f;
    Step(f, t);
    // After two steps the pull holds a single CarrySpeed, so the step that takes the point does
    // not pull yet.
    EXPECT_FLOAT_EQ(float(f.Avatar()->knockBack[0]), img::CarrySpeed());
    // The step ran over the far edge. The position is held at exactly 1, the carrier becomes type
    // 4, and the player is lost with hit state 1, where a strike gives 2.
    EXPECT_EQ(t.type, 4);
    EXPECT_FLOAT_EQ(float(t.position[1]), 1.0f);
    EXPECT_EQ(f.state[gs::PlayerHitState], 1);
    EXPECT_EQ(World_Globals().playerHitThisLevel, 1);
    EXPECT_FLOAT_EQ(float(f.Avatar()->downRate), img::LostSpin());
    Step(f, t); // a type 4 dies at its next step
    EXPECT_EQ(t.health, 0);
}

TEST(PointTakingTargets, WhatKeepsACrawlerFromTakingAPoint)
{
    struct Case {
        const char* name;
        float charge, guard, pull;
        int32_t typeAfter;
        int32_t healthAfter;
    };
    // The crawler stands where it took the point in the test above, and each row changes one word
    // of the player's record. The type stays 1 in all three. Health tells them apart: the first
    // row uses the crawler up as a token, the others leave it at 5.
    const Case cases[] = {
        {"full charge: taken as a token instead", 1.0f, 0.0f, 0.0f, 1, 0},
        {"guns held in formation", 0.0f, 0.5f, 0.0f, 1, 5},
        {"the point is already pulled", 0.0f, 0.0f, 0.2f, 1, 5},
    };
    for (const Case& c : cases) {
        PlayFixture f;
        f.Avatar()->power = c.charge;
        f.Avatar()->formationGauge = c.guard;
        f.Avatar()->knockBack[0] = c.pull;
        WorldObject& t = f.Target(1, 4.2f / 16.0f, 0.0f);
        Step(f, t);
        EXPECT_EQ(t.type, c.typeAfter) << c.name;
        EXPECT_EQ(t.health, c.healthAfter) << c.name;
        EXPECT_EQ(f.state[gs::PlayerHitState], 0) << c.name;
    }
}

TEST(PointTakingTargets, CarriersEndWithThePlayerOrWhenShot)
{
    {
        PlayFixture f; // invulnerable: the carrier still dies, the player is not lost
        World_Globals().playerInvulnerable = 1;
        // 0.999 plus a speed of 0.01 passes 1, so this single step reaches the far edge.
        WorldObject& t = f.Target(3, 0.3f, 0.999f);
        t.velocity[1] = 0.01f;
        Step(f, t);
        EXPECT_EQ(t.type, 4);
        EXPECT_EQ(f.state[gs::PlayerHitState], 0);
    }
    {
        PlayFixture f; // shot down: the point is let go in the same step, the carrier still moves
        WorldObject& t = f.Target(3, 0.3f, 0.5f);
        t.velocity[1] = 0.01f;
        t.health = 1;
        t.hitFlag = 1;
        f.Avatar()->knockHold[0] = 1;
        Step(f, t);
        EXPECT_EQ(t.health, 0);
        EXPECT_EQ(int32_t(f.Avatar()->knockHold[0]), 0);
        // The move from 0.5 by 0.01 is still made in the step that takes the last health.
        EXPECT_FLOAT_EQ(float(t.position[1]), 0.51f);
    }
    {
        PlayFixture f; // the player was struck by something else
        f.state[gs::PlayerHitState] = 2;
        WorldObject& t = f.Target(3, 0.3f, 0.5f);
        Step(f, t);
        EXPECT_EQ(t.health, 0);
        // The test did not set this flag; the update raises it together with clearing the health.
        EXPECT_EQ(t.hitFlag, 1);
    }
}

TEST(SpikingTargets, PushedOverTheFarEdgeTheyPayByAge)
{
    struct Case {
        const char* name;
        int32_t frameCount;
        int32_t score;
    };
    // Both targets die the same way and differ only in frameCount, from which the reward is worked
    // out.
    const Case cases[] = {{"quick kill", 0, 1000}, {"late kill", 400, 50}};
    for (const Case& c : cases) {
        PlayFixture f;
        f.Live().SetF('a', 0.1f);
        f.Live().SetF('m', 0.0f);
        // The target starts 0.05 short of the far edge, and the push of the hit carries it over.
        // Its y is then held at exactly 1.
        WorldObject& t = f.Target(2, 0.5f, 0.95f);
        t.frameCount = c.frameCount;
        t.hitFlag = 1;
        Step(f, t);
        EXPECT_EQ(t.health, 0) << c.name;
        EXPECT_FLOAT_EQ(float(t.position[1]), 1.0f) << c.name;
        EXPECT_EQ(f.state[gs::Score], c.score) << c.name;
    }
}

TEST(SpikingTargets, HitsBelowTheEdgeRewardAndStartTheCountdown)
{
    struct Case {
        const char* name;
        int32_t variant, mode, countdown;
        int32_t score;
        int32_t countdownAfter; // after the step's own count
    };
    // The first row shows that a hit alone pays nothing. variantFlag earns 100 points, and mode 1
    // starts a countdown of 100, which the same step lowers to 99. With a countdown running, the
    // last row gets neither the 100 points nor a new start: 50 just becomes 49.
    const Case cases[] = {
        {"plain", 0, 0, 0, 0, 0},
        {"first of the level", 1, 0, 0, 100, 0},
        {"restarting", 0, 1, 0, 0, 99},
        {"countdown running: no reward", 1, 1, 50, 0, 49},
    };
    for (const Case& c : cases) {
        PlayFixture f;
        f.Live().SetF('a', 0.1f);
        f.Live().SetF('m', 0.0f);
        f.Live().SetF('o', 0.0f);
        WorldObject& t = f.Target(2, 0.1f, 0.5f);
        t.variantFlag = c.variant;
        t.mode = c.mode;
        t.countdown = c.countdown;
        t.health = 1;
        t.hitFlag = 1;
        Step(f, t);
        // Health goes from 1 back up to 5, so hits below the edge do not wear this type down; it
        // has to be pushed over the far edge.
        EXPECT_EQ(t.health, 5) << c.name;
        EXPECT_EQ(t.type, 2) << c.name;
        EXPECT_EQ(f.state[gs::Score], c.score) << c.name;
        EXPECT_EQ(t.countdown, c.countdownAfter) << c.name;
        EXPECT_GE(World_Globals().worldLineCount, 2) << c.name; // the charge bar
    }
}

TEST(SpikingTargets, ChargedTheyBecomeFireballsUnlessCountingDown)
{
    // Both rows start at y 0.1 with a charge of 0.6, above the live 0.5, and both are lifted to
    // 0.2. The countdown alone decides whether the type changes.
    for (int32_t countdown : {0, 10}) {
        PlayFixture f;
        f.Live().SetF('m', 0.2f);
        f.Live().SetF('o', 0.5f);
        WorldObject& t = f.Target(2, 0.1f, 0.1f);
        t.charge = 0.6f;
        t.countdown = countdown;
        Step(f, t);
        EXPECT_EQ(t.type, countdown == 0 ? 5 : 2) << countdown;
        EXPECT_FLOAT_EQ(float(t.position[1]), 0.2f) << countdown;
    }
    PlayFixture f; // a fireball ignores hits and leaves below its mark
    WorldObject& t = f.Target(5, 0.1f, 0.5f);
    t.health = 1;
    t.hitFlag = 1;
    Step(f, t);
    EXPECT_EQ(t.health, 1);
    t.position[1] = img::FireballRemove() - 0.5f;
    Step(f, t);
    // Leaving is marked by its own health value and not by 0, which stands for a destroyed target,
    // so the two ends can be told apart.
    EXPECT_EQ(t.health, world::kSilentRemoval);
}

TEST(SpikingTargets, AReachIntoThePlayersLaneStrikesIt)
{
    PlayFixture f;
    f.Live().SetF('m', 0.0f);
    f.Live().SetF('o', 0.0f);
    WorldObject& t = f.Target(2, 0.5f, 0.0f); // in the player's lane, at its y
    Step(f, t);
    EXPECT_EQ(t.type, 6);
    EXPECT_EQ(f.state[gs::PlayerHitState], 2);
    Step(f, t);
    // Once it has struck, the target is kept at health 10 and stays until the PlayerRestart word
    // is set.
    EXPECT_EQ(t.health, 10);
    f.state[gs::PlayerRestart] = 1;
    Step(f, t);
    EXPECT_EQ(t.health, world::kSilentRemoval);
}

TEST(SplittingTargets, EveryHitThrowsAPairAndTheLastHitKills)
{
    struct Case {
        const char* name;
        int32_t mode;
        float x;
        int32_t life;
        float right, left; // destinations of the pair
    };
    const float w = 1.0f / 16.0f;
    // In lanes, 15.2 + 3 is 18.2, which is 2.2 past the end: reflected it becomes 16 - 2.2 = 13.8,
    // wrapped it becomes 2.2. The left partner at 12.2 needs neither.
    const Case cases[] = {
        {"pair three lanes out", 0, 0.5f, 2, 11 * w, 5 * w},
        {"reflected at the edge", 0, 15.2f * w, 2, (16.0f - 2.2f) * w, 12.2f * w},
        {"wrapped where the surface closes", 3, 15.2f * w, 2, 2.2f * w, 12.2f * w},
    };
    for (const Case& c : cases) {
        PlayFixture f;
        f.state[gs::SurfaceMode] = c.mode;
        WorldObject& t = f.Target(7, c.x, 0.5f);
        t.splitsLeft = 2;
        t.life = c.life;
        t.countdown = 1; // letter B
        t.hitFlag = 1;
        Step(f, t);
        EXPECT_EQ(t.health, 0) << c.name;
        EXPECT_EQ(t.hitFlag, 1) << c.name;
        auto thrown = f.List(f.H().incomingActive);
        ASSERT_EQ(thrown.size(), 2u) << c.name;
        // The newest object stands first in the list, so the one thrown first, to the right, is at
        // index 1.
        EXPECT_NEAR(float(thrown[1]->destination[0]), c.right, 1e-5) << c.name; // thrown first
        EXPECT_NEAR(float(thrown[0]->destination[0]), c.left, 1e-5) << c.name;
        for (WorldObject* d : thrown) {
            EXPECT_EQ(d->type, 1) << c.name;
            EXPECT_GE(d->flightFrames, 1) << c.name;
            EXPECT_EQ(d->subState, -1) << c.name; // outside the launch queue
        }
        // The live count already equals the pair while both are still in flight.
        EXPECT_EQ(World_Globals().liveTargetCount, 2) << c.name;
    }
    PlayFixture f; // with three splits left the first hit only turns it back
    WorldObject& t = f.Target(7, 0.5f, 0.5f);
    t.splitsLeft = 3;
    t.velocity[1] = 0.01f;
    t.hitFlag = 1;
    Step(f, t);
    // Health is refilled to 10, the hit is counted in life, and the speed of 0.01 turns negative,
    // so the target heads back towards the near edge.
    EXPECT_EQ(t.health, 10);
    EXPECT_EQ(t.life, 1);
    EXPECT_LT(float(t.velocity[1]), 0.0f);
}

TEST(HuntingTargets, DriftingHitsThrowBackOrDestroyAtTheEdge)
{
    PlayFixture f;
    f.Live().SetF('a', 0.1f);
    WorldObject& t = f.Target(8, 0.5f, 0.5f);
    t.floatA = 1.0f;
    t.hitFlag = 1;
    Step(f, t);
    // The hit does not destroy a drifting hunter. It leaves health at 1 and subState at 0, and
    // floatA, the strength of the push, loses one step's decay in the same update.
    EXPECT_EQ(t.health, 1);
    EXPECT_EQ(t.subState, 0);
    EXPECT_FLOAT_EQ(float(t.floatA), 1.0f - img::HunterPushDecay());

    // The same hit nearer to the edge pushes the hunter over it, and that is what destroys it.
    WorldObject& top = f.Target(8, 0.5f, 0.95f);
    top.floatA = 1.0f;
    top.hitFlag = 1;
    Step(f, top);
    EXPECT_EQ(top.health, 0);
    EXPECT_FLOAT_EQ(float(top.position[1]), 1.0f);

    WorldObject& diver = f.Target(8, 0.9f, 0.1f);
    // In subState 2, the dive, a hit destroys at once, even at 0.1 and far from the edge where the
    // drifting hunter had to be pushed out. The age is set to 1000 as well.
    diver.subState = 2;
    diver.hitFlag = 1;
    Step(f, diver);
    EXPECT_EQ(diver.health, 0);
    EXPECT_EQ(diver.frameCount, 1000);
}

TEST(HuntingTargets, ADiverTouchingAPointStrikesAndReturns)
{
    PlayFixture f;
    // The point lies three and a half lanes from the player's own x of 0.5, so touching a point is
    // enough to strike the player.
    WorldObject& t = f.Target(8, 11.5f / 16.0f, 0.0f); // on point 1
    t.subState = 2;
    Step(f, t);
    EXPECT_EQ(f.state[gs::PlayerHitState], 2);
    // The diver survives the strike and goes on from subState 2 to 1, its way back.
    EXPECT_EQ(t.subState, 1);
}

TEST(FiringTargets, LeaversFireOnlyWithAnInterval)
{
    // An interval of 0 still fires and a negative one does not, so the sign makes the difference
    // and a test for zero would be wrong. The timer is already at 0 in both rows, so a shot is
    // due.
    for (int32_t interval : {-1, 0}) {
        PlayFixture f;
        WorldObject& t = f.Target(9, 0.1f, 0.5f);
        t.mode = 2;
        t.fireInterval = interval;
        t.fireTimer = 0;
        t.velocity[1] = -0.001f;
        Step(f, t);
        EXPECT_EQ(f.H().projectilesActive != 0u, interval >= 0) << interval;
    }
    PlayFixture f; // a hit flashes the screen even when it destroys
    WorldObject& t = f.Target(9, 0.1f, 0.5f);
    t.health = 1;
    t.hitFlag = 1;
    Step(f, t);
    EXPECT_FLOAT_EQ(float(f.state[gs::GameValues][3]), 1.0f);
    // The destroyed target is given health again by hand, so that the removal below LeaveLimit can
    // be checked on the same object.
    t.health = 5;
    t.position[1] = img::LeaveLimit() - 0.1f;
    t.mode = 3;
    Step(f, t);
    EXPECT_EQ(t.health, world::kSilentRemoval);
}

TEST(BouncingTargets, BounceAtTheEdgesAndLaunchAtTheNearOne)
{
    struct Case {
        const char* name;
        float y, vy;
        int32_t countdown;
        float floatC;
        float yAfter;
        size_t projectiles;
    };
    // 0.99 + 0.02 is past 1, and the target goes back to the 0.99 it came from and not to the
    // edge. 0.01 - 0.02 is below 0 and is held at 0. A floatC of 0.5 runs out within the step and
    // launches, while 5 does not unless countdown, the launch switch, is set.
    const Case cases[] = {
        {"past the far edge: put back", 0.99f, 0.02f, 0, 5.0f, 0.99f, 0},
        {"near edge, timer running", 0.01f, -0.02f, 0, 5.0f, 0.0f, 0},
        {"near edge, launch switch", 0.01f, -0.02f, 1, 5.0f, 0.0f, 2},
        {"near edge, timer out", 0.01f, -0.02f, 0, 0.5f, 0.0f, 2},
    };
    for (const Case& c : cases) {
        PlayFixture f;
        WorldObject& t = f.Target(10, 0.5f, c.y);
        t.velocity[1] = c.vy;
        t.countdown = c.countdown;
        t.floatC = c.floatC;
        Step(f, t);
        EXPECT_FLOAT_EQ(float(t.position[1]), c.yAfter) << c.name;
        // The speed changes its sign but not its size, at either edge and whether or not anything
        // is launched.
        EXPECT_FLOAT_EQ(float(t.velocity[1]), -c.vy) << c.name;
        // A launch makes two projectiles and the flashes of their starts.
        const size_t active = f.List(f.H().projectilesActive).size();
        if (c.projectiles == 0) {
            EXPECT_EQ(active, 0u) << c.name;
        } else {
            EXPECT_GE(active, c.projectiles) << c.name;
        }
    }
}

TEST(GateTargets, HitsNeverDestroyAndTheParkFlagParks)
{
    PlayFixture f;
    WorldObject& t = f.Target(11, 0.5f, 0.5f);
    t.health = 1;
    t.hitFlag = 1;
    t.floatB = 0.01f;
    t.floatC = 1.0f;
    Step(f, t);
    // A hit on the last point of health leads back to 5, so the gate cannot be shot down.
    EXPECT_EQ(t.health, 5);
    EXPECT_EQ(t.mode, 0);
    t.floatC = 0.0f; // charged: it arms
    Step(f, t);
    EXPECT_EQ(t.mode, 1);
    // Like a crawler, a gate is left out of the count that keeps a level open.
    EXPECT_EQ(World_Globals().updatedObjectCount, 0);
    f.Avatar()->worldParkFlag = 1;
    Step(f, t);
    // The park flag overrides the armed mode reached one step before.
    EXPECT_EQ(t.mode, 999);

    PlayFixture firing; // firing strikes a player in its column, also after the level end
    WorldObject& g = firing.Target(11, 0.5f, 0.5f);
    g.mode = 2;
    g.countdown = 10;
    // World_ColumnHitsPlayer answers 0 while this word is set, unless it is told to ignore it. The
    // strike below shows that a firing gate does ignore it.
    firing.Avatar()->levelEndWord = 1;
    Step(firing, g);
    EXPECT_EQ(firing.state[gs::PlayerHitState], 2);
}

TEST(TargetInit, EachLetterGivesItsType)
{
    struct Case {
        char letter;
        int32_t type, mode, variant;
    };
    const Case cases[] = {{'B', 2, 0, 0x70008}, {'C', 7, 0, 0x20004},  {'D', 0, 1, 4},
                          {'E', 8, 0, 0x4000A}, {'F', 8, 1, 0x4000A},  {'G', 9, 0, 11},
                          {'H', 7, 0, 0x20008}, {'I', 9, 0, 11},       {'J', 10, 0, 12},
                          {'K', 10, 0, 12},     {'L', 11, 0, 0x6000D}, {'M', 11, 0, 0x6000D},
                          {'N', 2, 1, 0x70008}, {'P', 15, 0, 0}};
    for (const Case& c : cases) {
        PlayFixture f;
        f.Live().SetF('u', 4.0f);
        WorldObject& t = f.Take(&WorldHeader::targetsFree, &WorldHeader::targetsActive);
        // The letter travels in the type field until the setup replaces it with the real type: 'C'
        // goes in as 2 and comes out as 7. A second setup of the same object would read that 7 as
        // a letter.
        t.type = c.letter - 'A';
        t.health = 1;
        // An unlikely value, so that a variant the setup failed to write would show.
        t.variant = 12345;
        World_Store(t.position, {0.5f, 0.5f, 0.0f});
        const uint8_t params[16] = {};
        World_InitTarget(t, params);
        EXPECT_EQ(t.type, c.type) << c.letter;
        EXPECT_EQ(t.mode, c.mode) << c.letter;
        EXPECT_EQ(t.variant, c.variant) << c.letter;
        EXPECT_EQ(t.onSurface, 1) << c.letter;
        switch (c.letter) {
        case 'C':
            EXPECT_EQ(t.splitsLeft, 4);
            break;
        case 'F':
            EXPECT_EQ(t.fireTimer, t.countdown);
            EXPECT_GT(t.fireTimer, 0);
            break;
        case 'G':
            EXPECT_EQ(t.fireInterval, -1);
            break;
        case 'I':
            EXPECT_EQ(t.fireTimer, 50);
            EXPECT_EQ(t.fireInterval, 30);
            break;
        case 'J':
        case 'K':
            EXPECT_EQ(t.countdown, c.letter == 'K' ? 1 : 0);
            break;
        case 'L':
        case 'M':
            EXPECT_EQ(t.variantFlag, c.letter == 'M' ? 1 : 0);
            EXPECT_EQ(t.health, 5);
            break;
        default:
            break;
        }
    }
    // Only the first B or N of a level is the first one.
    PlayFixture f;
    for (int32_t first : {1, 0}) {
        WorldObject& t = f.Take(&WorldHeader::targetsFree, &WorldHeader::targetsActive);
        // 13 is the index of letter N. Both objects are set up in the same world, because the flag
        // depends on what that world has released before: 1 for the first, 0 for the second.
        t.type = 13;
        const uint8_t params[16] = {};
        World_InitTarget(t, params);
        EXPECT_EQ(t.variantFlag, first);
    }
    FrontEnd_Context()->startBonus = 1; // the variant: letter G fires too
    WorldObject& g = f.Take(&WorldHeader::targetsFree, &WorldHeader::targetsActive);
    g.type = 6;
    const uint8_t params[16] = {};
    World_InitTarget(g, params);
    // Without startBonus letter G comes out with the interval -1 and does not fire; with it the
    // timer is 50 and the interval 10.
    EXPECT_EQ(g.fireTimer, 50);
    EXPECT_EQ(g.fireInterval, 10);
}

TEST(TargetInit, LaneSnapsWithTheirTiltBand)
{
    world_test::WorldFixture f;
    const float w = 1.0f / 16.0f;
    struct Case {
        float x;
        float tilted, spin, plain;
    };
    // Counted in lanes, centres lie at half numbers. 8.16 snaps to its own centre 8.5, but 8.8
    // already goes to the next one, 9.5. Between them lies a band where the result slides from one
    // to the other: 8.5 is its middle and gives 9.0. 15.84 heads for 16.5, which the tilted snap
    // wraps to 0.5 and the plain one leaves beyond the surface.
    const Case cases[] = {
        {8.16f * w, 8.5f * w, 0.0f, 8.5f * w},   // low part of the lane
        {8.8f * w, 9.5f * w, 0.0f, 9.5f * w},    // high part
        {8.5f * w, 9.0f * w, 0.25f, 9.0f * w},   // in the band: half-way, half the tilt
        {15.84f * w, 0.5f * w, 0.0f, 16.5f * w}, // past the end: only the tilted snap wraps
    };
    for (const Case& c : cases) {
        WorldObject o{};
        o.position[0] = c.x;
        EXPECT_NEAR(World_SnapToLaneTilt(o), c.tilted, 1e-5) << c.x;
        // The tilted snap returns the x and also writes the tilt into the object's spin.
        EXPECT_NEAR(float(o.spin), c.spin, 1e-5) << c.x;
        EXPECT_NEAR(World_SnapToLane(o), c.plain, 1e-5) << c.x;
    }
}

TEST(TargetUpdate, PlayerHelpers)
{
    PlayFixture f;
    f.Avatar()->displayed = {0.9f, 0.5f, 0.0f};
    WorldObject o{};
    World_Store(o.position, {0.1f, 0.5f, 0.0f});
    World_Store(o.contactPosition, {0.1f, 0.5f, 0.0f});
    f.state[gs::SurfaceMode] = 0;
    // The distance is 0.9 - 0.1 = 0.8 on an open surface. On one that closes, the way across the
    // seam is shorter, 1 - 0.8 = 0.2, and for the same reason the direction below changes from 1
    // to -1.
    EXPECT_NEAR(World_ObjectNearPlayer(o), 0.8f, 1e-6);
    EXPECT_FLOAT_EQ(World_ObjectPlayerOffset(o), 1.0f);
    f.state[gs::SurfaceMode] = 3;
    EXPECT_NEAR(World_ObjectNearPlayer(o), 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(World_ObjectPlayerOffset(o), -1.0f);

    // The column test: the player's own column, a point's column, nothing else;
    // the end flag counts only when not ignored.
    f.Avatar()->displayed = {0.5f, 0.5f, 0.0f};
    World_Store(o.contactPosition, {0.5f, 0.2f, 0.0f});
    EXPECT_EQ(World_ColumnHitsPlayer(o, 0), 1);
    // 0.28 is beside the player's left point at 4.5 / 16 = 0.28125, so it counts although it is
    // far from the player's own column at 0.5.
    World_Store(o.contactPosition, {0.28f, 0.2f, 0.0f});
    EXPECT_EQ(World_ColumnHitsPlayer(o, 0), 1);
    World_Store(o.contactPosition, {0.1f, 0.2f, 0.0f});
    EXPECT_EQ(World_ColumnHitsPlayer(o, 0), 0);
    World_Store(o.contactPosition, {0.5f, 0.2f, 0.0f});
    f.Avatar()->levelEndWord = 1;
    EXPECT_EQ(World_ColumnHitsPlayer(o, 0), 0);
    EXPECT_EQ(World_ColumnHitsPlayer(o, 1), 1);
    f.Avatar()->levelEndWord = 0;

    // A point is taken only while free and unguarded, and its x becomes the contact x.
    World_Store(o.contactPosition, {0.73f, 0.0f, 0.0f});
    EXPECT_EQ(World_TouchPlayerPoint(o), 1);
    EXPECT_EQ(o.subState, 1);
    EXPECT_FLOAT_EQ(float(o.contactPosition[0]), 11.5f / 16.0f);
    // A pull on the point, even a small one, makes it unavailable to others.
    f.Avatar()->knockBack[1] = 0.1f;
    EXPECT_EQ(World_TouchPlayerPoint(o), 0);

    // The helpers have to test the player's address before they read its record.
    f.state[gs::PlayerAvatarPtr] = 0; // no player: nothing touches, nothing is in the column
    EXPECT_EQ(World_TouchPlayerPoint(o), 0);
    EXPECT_EQ(World_ColumnHitsPlayer(o, 1), 0);
}

} // namespace

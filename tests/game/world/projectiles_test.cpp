/*
 * Places projectiles and targets by hand in a play world, runs one update or one spawn helper on
 * them and reads the outcome back. Inputs go in through the object's fields, the player's record,
 * the state words and the live values. Results come out of the same places and out of the world's
 * lists, where a shot that has ended is missing from the active one. The second half checks the
 * target side that launches such shots: lane offsets, throws and firing.
 */
#include <gtest/gtest.h>

#include "game/core/front_end_context.h"
#include "game/world/image_layout_world.h"
#include "game/world/projectiles.h"
#include "game/world/target_spawns.h"
#include "platform/crt/crt.h"
#include "tests/game/world/play_fixture.h"

namespace {

using world_test::PlayFixture;

struct ProjectileFixture : PlayFixture {
    WorldObject& Projectile(int32_t type, float x, float y, float vx, float vy)
    {
        // The object comes from the world's own pool and not from the stack, so the update can
        // release it through the lists and Active can notice that.
        WorldObject& p = Take(&WorldHeader::projectilesFree, &WorldHeader::projectilesActive);
        p.type = type;
        World_Store(p.position, {x, y, 0.0f});
        World_Store(p.contactPosition, {x, y, 0.0f});
        World_Store(p.velocity, {vx, vy, 0.0f});
        // For shots this count is also their worth in points, so tests that check a score set it
        // to a value of their own.
        p.frameCount = 1;
        return p;
    }
    void Step(WorldObject& p) { World_UpdateProjectile(Addr(p), HeaderAddr()); }
    // Compares addresses and not contents, so a shot that has been rewritten into a flash still
    // counts as the same active object.
    bool Active(const WorldObject& p)
    {
        for (WorldObject* o : List(H().projectilesActive))
            if (o == &p)
                return true;
        return false;
    }
};

TEST(Projectiles, FlashesAgeAndLeave)
{
    ProjectileFixture f;
    WorldObject& p = f.Projectile(1, 0.5f, 0.5f, 0, 0);
    // The first step raises life to 2, still under the 2.5 of lifeFrames. The next one takes it
    // past that, and the flash is released.
    p.life = 1;
    p.lifeFrames = 2.5f;
    p.colourPhaseStep = 0.25f;
    f.Step(p);
    EXPECT_TRUE(f.Active(p));
    EXPECT_EQ(p.life, 2);
    EXPECT_FLOAT_EQ(float(p.colourPhase), 0.25f);
    f.Step(p);
    EXPECT_FALSE(f.Active(p));
}

TEST(Projectiles, StraightShotsBurstOrHitThePlayer)
{
    {
        ProjectileFixture f; // past its limit it bursts, even touching the player
        WorldObject& p = f.Projectile(2, 0.5f, 0.0f, 0, float(img::ProjectileStruckLift()) + 0.01f);
        // The player stands exactly where the shot will be after this step. A contact test made
        // before the speed limit would therefore set the hit state that is expected to stay 0.
        f.Avatar()->displayed = {0.5f, float(p.position[1]) + float(p.velocity[1]), 0.0f};
        f.Step(p);
        EXPECT_FALSE(f.Active(p));
        EXPECT_EQ(f.state[gs::PlayerHitState], 0);
    }
    {
        ProjectileFixture f; // a hit pays its points and leaves a white flash of 7
        // One step of -0.01 brings the shot from y 0.01 down to 0, where the player is.
        WorldObject& p = f.Projectile(2, 0.5f, 0.01f, 0, -0.01f);
        p.frameCount = 40;
        f.Step(p);
        EXPECT_TRUE(f.Active(p));
        EXPECT_EQ(f.state[gs::PlayerHitState], 2);
        EXPECT_EQ(f.state[gs::Score], 40);
        // The object is not released on a hit. It is turned into a type 1 flash in place, which is
        // why it is still active and from now on ages like the one in the first test.
        EXPECT_EQ(p.type, 1);
        EXPECT_EQ(p.trailPoints, 7);
        EXPECT_EQ(uint32_t(p.colourA), 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(float(p.colourPhase), 0.0f);
    }
    {
        ProjectileFixture f; // a crossing shot bursts at once while the player is guarded
        // The shot is well away from the player, so its end comes from chargeState and not from a
        // contact.
        WorldObject& p = f.Projectile(3, 0.2f, 0.5f, 0.01f, 0);
        f.Avatar()->chargeState = 1;
        f.Step(p);
        EXPECT_FALSE(f.Active(p));
    }
}

TEST(Projectiles, PulledShotsAreCaughtWhileTheLevelEnds)
{
    {
        ProjectileFixture f; // below the player: caught at any distance
        f.Avatar()->transitionOffset = 0.5f;
        f.Avatar()->displayed = {0.5f, 0.6f, 0.0f};
        WorldObject& p = f.Projectile(0, 0.1f, 0.2f, 0, 0.01f);
        p.frameCount = 77;
        f.Step(p);
        EXPECT_FALSE(f.Active(p));
        // The catch pays the count as it stood before the step, 77 and not 78.
        EXPECT_EQ(f.state[gs::Score], 77);
        EXPECT_EQ(f.state[gs::PullFlag], 1);
        EXPECT_EQ(World_Globals().catchCount, 1);
    }
    {
        ProjectileFixture f; // without progress nothing pulls: vx keeps its value
        WorldObject& p = f.Projectile(0, 0.1f, 0.5f, 0.003f, 0.0f);
        f.Step(p);
        EXPECT_TRUE(f.Active(p));
        EXPECT_FLOAT_EQ(float(p.velocity[0]), 0.003f);
        EXPECT_NEAR(float(p.position[0]), 0.103f, 1e-6);
        // Below the unit line a step adds one to the count, against ten above it.
        EXPECT_EQ(p.frameCount, 2);
    }
    {
        ProjectileFixture f; // the twenty-first catch of an untimed level is an event
        f.state[gs::LevelTimer] = -1;
        f.Avatar()->transitionOffset = 0.5f;
        f.Avatar()->displayed = {0.5f, 0.9f, 0.0f};
        // Twenty catches are already on the books, so the catch made by this single step is number
        // 21.
        World_Globals().catchCount = 20;
        WorldObject& p = f.Projectile(0, 0.1f, 0.2f, 0, 0.0f);
        f.Step(p);
        EXPECT_NE(uint32_t(phases::Phase_Globals().announcedEvents) & (1u << 4), 0u);
    }
}

TEST(Projectiles, PulledShotsCountTheirPointsAndAnswerShots)
{
    ProjectileFixture f;
    f.Live().SetF('q', 0.0f);
    WorldObject& p = f.Projectile(0, 0.1f, 1.5f, 0, 0.0f);
    p.countdown = 1;
    for (int i = 0; i < 30; ++i)
        f.Step(p);
    // The shot starts at y 1.5, and thirty steps at ten points each bring the count from 1 to 301.
    EXPECT_EQ(p.frameCount, 1 + 300); // ten a step above the unit line

    struct Case {
        float vy;
        float vyAfter;
    };
    // A struck shot that was falling gets the pull gain as its new speed, with nothing left of its
    // -0.01. One that was already rising keeps its 0.001 and gains the lift on top.
    const Case cases[] = {{-0.01f, img::PullGain()},
                          {0.001f, float(0.001 + img::ProjectileStruckLift())}};
    for (const Case& c : cases) {
        ProjectileFixture g;
        g.Live().SetF('q', 0.0f);
        g.Live().SetI('d', 1);
        WorldObject& s = g.Projectile(0, 0.1f, 0.5f, 0, c.vy);
        s.countdown = 1;
        s.hitFlag = 1;
        g.Avatar()->power = 0.0f;
        g.Step(s);
        EXPECT_FLOAT_EQ(float(s.velocity[1]), c.vyAfter) << c.vy;
        // The hit is used up by the step that answers it; a flag left standing would be answered
        // again in the next one.
        EXPECT_EQ(s.hitFlag, 0) << c.vy;
        EXPECT_GT(float(g.Avatar()->power), 0.0f) << c.vy;
    }
}

TEST(TargetSpawns, LaneOffsetsReflectOrWrap)
{
    PlayFixture f;
    const float w = 1.0f / 16.0f;
    struct Case {
        int32_t mode;
        float x, y;
        int32_t lanes;
        float expected;
    };
    // The surface is sixteen lanes wide. Lane 15 plus 3 is 18: reflected it becomes 16 - 2 = 14,
    // wrapped it becomes 18 - 16 = 2. Lane 1 minus 3 is -2 and reflects to 2. Mode 0 reflects and
    // mode 3 wraps, while modes 1 and 2 decide by y: mode 1 wraps at 0 and not at 0.5, mode 2 at
    // 0.9 and not at 0.5.
    const Case cases[] = {
        {0, 8 * w, 0.5f, 3, 11 * w}, {0, 15 * w, 0.5f, 3, 14 * w}, {0, 1 * w, 0.5f, -3, 2 * w},
        {3, 15 * w, 0.5f, 3, 2 * w}, {1, 15 * w, 0.0f, 3, 2 * w},  {1, 15 * w, 0.5f, 3, 14 * w},
        {2, 15 * w, 0.9f, 3, 2 * w}, {2, 15 * w, 0.5f, 3, 14 * w},
    };
    for (const Case& c : cases) {
        f.state[gs::SurfaceMode] = c.mode;
        WorldObject o{};
        World_Store(o.position, {c.x, c.y, 0.0f});
        EXPECT_NEAR(World_LaneOffsetX(o, c.lanes), c.expected, 1e-5)
            << c.mode << " " << c.x << " " << c.lanes;
    }
}

TEST(TargetSpawns, ThrowsHeadForTheChargeHeight)
{
    struct Case {
        int32_t letter;
        float charge, m;
        float y;
    };
    // Without power, letter 1 heads for 0.3 and letter 0 for the near edge at 0, with the same
    // live value. A power of 100 ends at exactly 1, so the height is held to the far edge.
    const Case cases[] = {{1, 0.0f, 0.3f, 0.3f}, {0, 0.0f, 0.3f, 0.0f}, {1, 100.0f, 0.3f, 1.0f}};
    for (const Case& c : cases) {
        PlayFixture f;
        f.Avatar()->power = c.charge;
        f.Live().SetF('m', c.m);
        WorldObject& t = f.Target(7, 0.5f, 0.5f);
        World_SpawnPoolD(t, c.letter, 1);
        auto thrown = f.List(f.H().incomingActive);
        ASSERT_EQ(thrown.size(), 1u);
        EXPECT_FLOAT_EQ(float(thrown[0]->destination[1]), c.y) << c.letter << " " << c.charge;
        EXPECT_EQ(thrown[0]->markMode, 2);
        EXPECT_GE(thrown[0]->flightFrames, 1); // every throw lands
        EXPECT_EQ(thrown[0]->subState, -1);
    }
}

TEST(TargetSpawns, FireChanceAndLaunchVariants)
{
    PlayFixture f;
    f.Live().SetI('g', 0);
    f.Live().SetF('p', 0.01f);
    WorldObject& t = f.Target(0, 0.5f, 0.5f);
    // A small chance could pass a single call unnoticed, so the draw is repeated two hundred
    // times.
    for (int i = 0; i < 200; ++i)
        World_TargetFireChance(t, f.HeaderAddr(), 1, 0);
    EXPECT_EQ(f.H().projectilesActive, 0u); // chance 0 without the variant

    WorldObject& low = f.Target(0, 0.5f, 0.1f); // below the lowest firing y: no draw at all
    // The first value after seed 5 is noted and the generator is set back. If the call under test
    // drew a number, the rand after it would return the second value instead.
    crt::srand(5);
    const int32_t next = crt::rand();
    crt::srand(5);
    World_TargetFireChance(low, f.HeaderAddr(), 1, 0);
    EXPECT_EQ(crt::rand(), next);

    struct Case {
        int32_t variant;
        int32_t type;
        float vx, vy;
    };
    // The speed is 0.01 in each row; the variant picks its direction and the type: up, down or
    // sideways. The colour phase starts out equal to the vertical speed, so it is 0 for the
    // sideways shot.
    const Case cases[] = {{0, 0, 0.0f, 0.01f}, {2, 2, 0.0f, -0.01f}, {3, 3, -0.01f, 0.0f}};
    for (const Case& c : cases) {
        PlayFixture g;
        g.Live().SetF('p', 0.01f);
        WorldObject& s = g.Target(9, 0.5f, 0.5f);
        World_TargetFire(s, g.HeaderAddr(), 1, c.variant);
        // A launch also puts a flash into the active list, so the shot is looked up by its
        // variant.
        WorldObject* q = nullptr;
        for (WorldObject* o : g.List(g.H().projectilesActive))
            if (o->variant == 6)
                q = o;
        ASSERT_NE(q, nullptr) << c.variant;
        EXPECT_EQ(q->type, c.type) << c.variant;
        EXPECT_FLOAT_EQ(float(q->velocity[0]), c.vx) << c.variant;
        EXPECT_FLOAT_EQ(float(q->velocity[1]), c.vy) << c.variant;
        EXPECT_FLOAT_EQ(float(q->colourPhase), c.vy) << c.variant;
    }
    PlayFixture g; // aimed at the player; without one it falls straight
    g.Live().SetF('p', 0.01f);
    WorldObject& s = g.Target(8, 0.5f, 0.5f);
    World_TargetFire(s, g.HeaderAddr(), 1, 1);
    WorldObject* aimed = g.List(g.H().projectilesActive).back();
    // The target shares the player's x of 0.5, so the aim has no sideways part and points straight
    // down.
    EXPECT_LT(float(aimed->velocity[1]), 0.0f);
    EXPECT_NEAR(float(aimed->velocity[0]), 0.0f, 1e-6);
}

} // namespace

/*
 * Checks what destroyed targets and collected pickups do to the score, lives and other counters,
 * and how two player queries choose their answers. The bonus tests set globals and state fields,
 * call the bonus code directly instead of running frames, then read the same state and the active
 * lists back. BonusFixture supplies the surface data that World_UpdateBonus needs and a pickup
 * placed for collection. The test that collects many pickups hands each used record back to the
 * free list itself.
 */
#include <gtest/gtest.h>

#include "game/world/bonuses.h"
#include "game/world/image_layout_world.h"
#include "game/world/player_queries.h"
#include "tests/game/world/play_fixture.h"

namespace {

using world_test::PlayFixture;

struct BonusFixture : PlayFixture {
    // Private[1] must hold the vertex block and Private[0] the surface record, since Destroy()
    // passes both on to World_UpdateBonus.
    GuestAddr vertices() { return memory.as<Element>(surface)->Private[1]; }
    GuestAddr record() { return memory.as<Element>(surface)->Private[0]; }
    void Destroy(WorldObject& t) { World_UpdateBonus(Addr(t), vertices(), record(), HeaderAddr()); }
    // A pickup travelling at the player, collected by the next frame.
    GuestAddr PickupAtPlayer()
    {
        World_SpawnBonus({0.5f, 0.0f, 0.0f}, 0);
        // A spawn puts its record at the front of the active list, so the head is the pickup to
        // place.
        GuestAddr b = H().bonusesActive;
        WorldObject& o = *World_Object(b);
        World_Store(o.position, {0.5f, 0.5f, 0.0f});
        World_Store(o.contactPosition, {0.5f, 0.0f, 0.0f});
        o.velocity[1] = 0.0f;
        return b;
    }
};

TEST(Bonuses, DestroyedTargetsPayCountDownAndLeaveMarkers)
{
    BonusFixture f;
    // At 1, a single destroyed target is enough to release a pickup. The live record's 'l' then
    // goes from 4 to 12, and the countdown restarts from that 12.
    World_Globals().bonusCountdown = 1;
    f.Live().SetI('l', 4);
    WorldObject& t = f.Target(0, 0.5f, 0.5f);
    f.Destroy(t);
    EXPECT_EQ(f.state[gs::Score], img::TargetScoreTable[0]);
    EXPECT_EQ(f.List(f.H().bonusesActive).size(), 1u);
    EXPECT_EQ(f.Live().I('l'), 12);
    EXPECT_EQ(World_Globals().bonusCountdown, 12);
    ASSERT_EQ(f.List(f.H().markersActive).size(), 1u);
    EXPECT_EQ(f.List(f.H().markersActive)[0]->type, 0);

    // A type that pays nothing changes nothing; types outside the table pay nothing.
    for (int32_t type : {5, 11, 12, 25, -3}) {
        // The expected values are those the first target left behind, so a payment, countdown step
        // or marker from one of these types would show.
        WorldObject& free = f.Target(type, 0.5f, 0.5f);
        f.Destroy(free);
        EXPECT_EQ(f.state[gs::Score], img::TargetScoreTable[0]) << type;
        EXPECT_EQ(World_Globals().bonusCountdown, 12) << type;
        EXPECT_EQ(f.List(f.H().markersActive).size(), 1u) << type;
    }
}

TEST(Bonuses, PickupsRaiseLevelThenLifeThenHomingThenPay)
{
    BonusFixture f;
    f.state[gs::Lives] = 3;
    f.state[gs::HomingShots] = 0;
    f.state[gs::GameStartMode] = 4;
    World_Globals().bonusPickupFlag = 0;
    f.state[gs::PickupCount] = 0;
    for (int32_t n = 1; n <= 5; ++n) {
        GuestAddr b = f.PickupAtPlayer();
        EXPECT_EQ(World_CollectPickup(b), 0) << n;
        EXPECT_EQ(f.state[gs::PickupCount], n) << "the level's pickups, for its tally";
        EXPECT_EQ(World_Globals().bonusPickupFlag, 1) << "a special was taken; the tally says so";
        EXPECT_EQ(World_Object(b)->type, 1) << n;
        EXPECT_EQ(int32_t(f.Avatar()->specialCount), n) << n;
        EXPECT_EQ(World_Globals().trailResetIndex, n - 1) << n;
        EXPECT_EQ(World_Globals().trailResetFrames, 120) << n;
        // The pool holds eight pickups and this test takes nine, so each record goes back to the
        // free list before the next spawn.
        f.Take(&WorldHeader::bonusesActive, &WorldHeader::bonusesFree);
    }
    EXPECT_EQ(f.state[gs::Score], 0);
    struct Step {
        int32_t lives, homing, startMode, bonusCount, score;
    };
    // Pickups six to nine, starting from 3 lives: the sixth adds a life, the seventh a homing
    // shot, and both pay 1000. The eighth lowers the start mode from 4 to 3 and raises the bonus
    // count to 1 for 2000 more. The ninth finds the start mode at 3, leaves it there and pays
    // 3000, which makes 7000.
    const Step steps[] = {
        {4, 0, 4, 0, 1000}, {4, 1, 4, 0, 2000}, {4, 1, 3, 1, 4000}, {4, 1, 3, 2, 7000}};
    for (const Step& s : steps) {
        GuestAddr b = f.PickupAtPlayer();
        World_CollectPickup(b);
        f.Take(&WorldHeader::bonusesActive, &WorldHeader::bonusesFree);
        EXPECT_EQ(f.state[gs::Lives], s.lives);
        EXPECT_EQ(f.state[gs::HomingShots], s.homing);
        EXPECT_EQ(f.state[gs::GameStartMode], s.startMode);
        EXPECT_EQ(World_Globals().bonusScoreCount, s.bonusCount);
        EXPECT_EQ(f.state[gs::Score], s.score);
    }
    EXPECT_EQ(World_Globals().pickupStreak, 9);
    EXPECT_EQ(f.state[gs::PickupCount], 9) << "every pickup taken counts";
}

TEST(Bonuses, PickupsMissedOrUntouchable)
{
    BonusFixture f;
    World_Globals().pickupStreak = 7;
    f.state[gs::PlayerHitState] = 2; // struck: the pickup keeps travelling
    GuestAddr b = f.PickupAtPlayer();
    EXPECT_EQ(World_CollectPickup(b), 0);
    EXPECT_EQ(World_Object(b)->type, 0);
    // A return of 0 means the pickup is still in play and 1 that it is finished. Losing it just
    // under the floor also breaks the streak of 7.
    World_Object(b)->position[1] = img::BonusFloor() - 0.01f; // lost below the floor
    EXPECT_EQ(World_CollectPickup(b), 1);
    EXPECT_EQ(World_Globals().pickupStreak, 0);
    EXPECT_EQ(f.state[gs::PickupCount], 0) << "neither an untouchable nor a lost pickup counts";

    // The twentieth in a row on an untimed level is an event.
    f.state[gs::PlayerHitState] = 0;
    f.state[gs::LevelTimer] = -1;
    // One short of the event, so the next pickup taken is the twentieth and sets bit 7 of the
    // announced events.
    World_Globals().pickupStreak = 19;
    World_CollectPickup(f.PickupAtPlayer());
    EXPECT_NE(uint32_t(phases::Phase_Globals().announcedEvents) & (1u << 7), 0u);

    // No ninth pickup.
    for (int i = 0; i < 12; ++i)
        World_SpawnBonus({0.5f, 0.0f, 0.0f}, 0);
    // Pickups from the steps above are still listed, and the spawns stop having an effect once
    // eight are active.
    EXPECT_EQ(f.List(f.H().bonusesActive).size(), 8u);
    // A collected one fades out for 64 frames.
    GuestAddr c = f.H().bonusesActive;
    World_Object(c)->type = 1;
    // Starts the fade two frames before its end: the first call leaves one frame, the second uses
    // it up and returns 1.
    World_Object(c)->life = 2;
    EXPECT_EQ(World_CollectPickup(c), 0);
    EXPECT_EQ(World_CollectPickup(c), 1);
}

TEST(PlayerQueries, SurfaceModeTest)
{
    PlayFixture f;
    const float y2 = float(img::Mode2Threshold());
    struct Case {
        int32_t mode;
        float v;
        int32_t result;
    };
    // Mode 1 accepts v at or below 0, so 0.01 just misses. Mode 2 accepts its threshold itself,
    // and mode 3 accepts 0.5. Modes 0, 4 and -1 answer 0 even for values that mode 1 or 2 would
    // accept.
    const Case cases[] = {{0, 0.0f, 0}, {1, 0.0f, 1}, {1, 0.01f, 0}, {1, -1.0f, 1}, {2, y2, 1},
                          {2, 0.5f, 0}, {3, 0.5f, 1}, {4, 0.0f, 0},  {-1, y2, 0}};
    for (const Case& c : cases) {
        f.state[gs::SurfaceMode] = c.mode;
        EXPECT_EQ(World_SurfaceModeTest(c.v), c.result) << c.mode << " " << c.v;
    }
}

TEST(PlayerQueries, FindNearPlayer)
{
    PlayFixture f;
    f.Avatar()->displayed = {0.5f, 0.5f, 0.0f};
    const float d = img::SteerDistance();
    struct Obj {
        int32_t type;
        float x, y, z;
        int32_t hit;
    };
    struct Case {
        const char* name;
        std::vector<Obj> objects; // list order
        int found;                // index, -1 none
    };
    // The player stands at (0.5, 0.5). The tie uses 0.625 and 0.375 because both lie exactly 0.125
    // away in binary floating point. Type 3 wins from (0.9, 0.9) although an object sits right on
    // the player, but not once its hit flag is set.
    const std::vector<Case> cases = {
        {"nearest wins", {{0, 0.6f, 0.5f, 0, 0}, {0, 0.55f, 0.5f, 0, 0}}, 1},
        {"ties keep the earlier", {{0, 0.625f, 0.5f, 0, 0}, {0, 0.375f, 0.5f, 0, 0}}, 0},
        {"z does not count", {{0, 0.625f, 0.5f, 5, 0}, {0, 0.375f, 0.5f, 0, 0}}, 0},
        {"at the limit: never", {{0, 0.5f + d, 0.5f, 0, 0}}, -1},
        {"type 3 at once",
         {{0, 0.51f, 0.5f, 0, 0}, {3, 0.9f, 0.9f, 0, 0}, {0, 0.5f, 0.5f, 0, 0}},
         1},
        {"hit and gates skipped",
         {{3, 0.5f, 0.5f, 0, 1}, {11, 0.5f, 0.5f, 0, 0}, {0, 0.6f, 0.5f, 0, 0}},
         2},
    };
    for (const Case& c : cases) {
        std::vector<GuestAddr> addrs;
        for (const Obj& o : c.objects) {
            GuestAddr a = f.memory.heap().alloc(sizeof(WorldObject), 16);
            WorldObject& w = *World_Object(a);
            w = WorldObject{};
            w.type = o.type;
            w.hitFlag = o.hit;
            World_Store(w.contactPosition, {o.x, o.y, float(o.z)});
            // Linking at the tail keeps the list in the table's order, which decides ties and
            // which the found index refers to.
            if (!addrs.empty())
                World_Object(addrs.back())->next = a;
            addrs.push_back(a);
        }
        GuestAddr found = World_FindNearPlayer(addrs[0], 1);
        EXPECT_EQ(found, c.found < 0 ? 0u : addrs[size_t(c.found)]) << c.name;
    }
    EXPECT_EQ(World_FindNearPlayer(0, 1), 0u);
    f.state[gs::PlayerAvatarPtr] = 0;
    GuestAddr a = f.memory.heap().alloc(sizeof(WorldObject), 16);
    *World_Object(a) = WorldObject{};
    EXPECT_EQ(World_FindNearPlayer(a, 0), 0u);
}

} // namespace

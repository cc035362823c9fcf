/*
 * Checks when an object touches the player and when that touch counts as a hit. Each case builds a
 * fresh PlayerFixture, changes at most one gate, places an object with At() and compares the
 * return values. The contact test also writes to the object's subState which of the player's two
 * points was touched.
 */
#include <gtest/gtest.h>

#include "game/core/player_avatar.h"
#include "game/world/effects.h"
#include "game/world/image_layout_world.h"
#include "tests/game/world/world_fixture.h"

namespace {

using vell::GuestAddr;

// A published player at (0.5, 0.5, 0) whose two points sit at x 0.4 and 0.6.
struct PlayerFixture : world_test::WorldFixture {
    PlayerFixture()
    {
        avatar = memory.heap().alloc(sizeof(PlayerAvatar), 16);
        PlayerAvatar& p = *memory.as<PlayerAvatar>(avatar);
        p = PlayerAvatar{};
        p.displayed.x = 0.5f;
        p.displayed.y = 0.5f;
        p.gunPosition[0].x = 0.4f;
        p.gunPosition[0].y = 0.5f;
        p.gunPosition[1].x = 0.6f;
        p.gunPosition[1].y = 0.5f;
        // The contact code finds the player through this field; with it at 0 both tests answer 0.
        state[gs::PlayerAvatarPtr] = avatar;
    }
    PlayerAvatar& P() { return *memory.as<PlayerAvatar>(avatar); }
    GuestAddr avatar = 0;
};

WorldObject At(float x, float y)
{
    WorldObject o{};
    o.contactPosition[0] = x;
    o.contactPosition[1] = y;
    // Neither point index, so a 9 left afterwards shows that no point was recorded.
    o.subState = 9;
    return o;
}

TEST(PlayerContact, PlayerFirstThenItsPoints)
{
    world_test::WorldFixture image;
    const float ex = float(img::ContactExtentX());
    struct Case {
        const char* name;
        float x, y;
        int32_t contact;
        int32_t subState;
    };
    // At x 0.6 or 0.4 the object is 0.1 from the player's centre and misses it, so a point
    // decides. Exactly one extent away is already outside.
    const Case cases[] = {
        {"on the player", 0.5f, 0.5f, 1, 9},   {"an x extent away", 0.5f + ex, 0.5f, 0, 9},
        {"on point 1 only", 0.6f, 0.5f, 1, 1}, {"on point 0 only", 0.4f, 0.5f, 1, 0},
        {"far away", 0.1f, 0.1f, 0, 9},
    };
    for (const Case& c : cases) {
        PlayerFixture f;
        WorldObject o = At(c.x, c.y);
        EXPECT_EQ(World_CheckPlayerContact(o, 1), c.contact) << c.name;
        EXPECT_EQ(o.subState, c.subState) << c.name;
    }
}

TEST(PlayerContact, GatesOfBothTests)
{
    struct Case {
        const char* name;
        void (*set)(PlayerFixture&);
        int32_t contact;
        int32_t hit;
    };
    // Phase 3 blocks the contact test but not the hit test, while the level end and the touch
    // guard block only the hit. An existing player hit state blocks both.
    const Case cases[] = {
        {"open", [](PlayerFixture&) {}, 1, 1},
        {"no player", [](PlayerFixture& f) { f.state[gs::PlayerAvatarPtr] = 0; }, 0, 0},
        {"phase 3", [](PlayerFixture& f) { f.state[gs::GamePhase] = 3; }, 0, 1},
        {"hit state", [](PlayerFixture& f) { f.state[gs::PlayerHitState] = 1; }, 0, 0},
        {"level cleared", [](PlayerFixture& f) { f.P().levelEndWord = 1; }, 1, 0},
        {"touch guard", [](PlayerFixture& f) { f.P().spawnProtection = 5; }, 1, 0},
    };
    for (const Case& c : cases) {
        PlayerFixture f;
        c.set(f);
        WorldObject o = At(0.5f, 0.5f);
        EXPECT_EQ(World_CheckPlayerContact(o, 1), c.contact) << c.name;
        EXPECT_EQ(World_CheckPlayerHit(o), c.hit) << c.name;
    }
    // The end flag counts for the contact test only when the caller asks.
    PlayerFixture f;
    f.P().levelEndWord = 1;
    WorldObject o = At(0.5f, 0.5f);
    // With 0 as second argument the end flag blocks the contact that the "level cleared" case,
    // passing 1, lets through.
    EXPECT_EQ(World_CheckPlayerContact(o, 0), 0);
}

} // namespace

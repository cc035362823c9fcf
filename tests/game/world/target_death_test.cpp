/*
 * Follows a killed target from the active list through its dying updates. World_KillTarget moves
 * it to the dying list, lowers the live count and picks mode 0, fading in place, or mode 1, flying
 * as debris; World_UpdateDyingTarget then returns 0 until the target may be released. Debris
 * passes through the fade too, once its flight is over.
 */
#include <gtest/gtest.h>

#include "game/world/image_layout_world.h"
#include "game/world/target_death.h"
#include "platform/crt/crt.h"
#include "tests/game/world/world_fixture.h"

namespace {

using vell::GuestAddr;

struct DeathFixture : world_test::WorldFixture {
    DeathFixture()
    {
        header = SmallWorld(4);
        target = Header(header).targetsFree;
        // The target is put into the active list first, because the kill takes it from there.
        World_ListMove(target, World_HeadAddress(header, &WorldHeader::targetsFree),
                       World_HeadAddress(header, &WorldHeader::targetsActive));
        World_Globals().liveTargetCount = 3;
        state[gs::FrameCounter] = 1;
    }
    WorldObject& T() { return *World_Object(target); }
    GuestAddr header = 0;
    GuestAddr target = 0;
};

TEST(TargetDeath, FarTargetsFadeInPlace)
{
    DeathFixture f;
    f.T().position[1] = 0.9f;
    World_KillTarget(f.target, f.header, 0, 0);
    EXPECT_EQ(f.Header(f.header).targetsDying, f.target);
    EXPECT_EQ(World_Globals().liveTargetCount, 2);
    EXPECT_EQ(f.T().mode, 0);
    int steps = 0;
    // The step that releases the target ends the loop uncounted, hence the + 1 below. The bound of
    // 100 keeps a target that is never released from hanging the test.
    while (World_UpdateDyingTarget(f.target) == 0 && steps < 100)
        ++steps;
    EXPECT_EQ(steps + 1, 33); // released in the step its life becomes 33
}

TEST(TargetDeath, NearOrRequestedDeathsFlyAsDebrisThenFade)
{
    struct Case {
        const char* name;
        float y;
        int32_t killRequest;
    };
    const Case cases[] = {{"near", 0.1f, 0}, {"requested", 0.9f, 1}};
    for (const Case& c : cases) {
        DeathFixture f;
        f.T().position[1] = c.y;
        f.T().killRequest = c.killRequest;
        // Seeding twice with the same value reveals the draw the kill will make. Its low five bits
        // are added to 64, so a flight lasts 64 to 95 updates, well within the loop's bound of
        // 200.
        crt::srand(3);
        int32_t r = crt::rand();
        crt::srand(3);
        World_KillTarget(f.target, f.header, 0, 0);
        EXPECT_EQ(f.T().mode, 1) << c.name;
        EXPECT_EQ(f.T().type, 1) << c.name;
        EXPECT_EQ(f.T().killRequest, 0) << c.name;
        const int32_t flight = 64 + (r & 31);
        EXPECT_EQ(f.T().life, flight) << c.name;
        int32_t updates = 0;
        while (f.T().mode == 1 && updates < 200) {
            EXPECT_EQ(World_UpdateDyingTarget(f.target), 0);
            ++updates;
        }
        EXPECT_EQ(updates, flight) << c.name;
        int32_t fading = 0;
        while (World_UpdateDyingTarget(f.target) == 0 && fading < 100)
            ++fading;
        EXPECT_EQ(fading + 1, 33) << c.name;
    }
}

} // namespace

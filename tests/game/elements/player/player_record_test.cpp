/*
 * Follows the player record through its life: the set-up allocates and fills it, a reset or
 * repeated set-up replaces it, and destroy gives it back. Its address is held both in the element
 * and in the shared state, and the tests require the two to agree or to be cleared together. Two
 * tests dirty a block and free it before the first frame, so that the set-up's allocation takes it
 * over and an unwritten field can be told from one set to zero.
 */
#include <gtest/gtest.h>

#include "game/core/game_mem.h"
#include "tests/game/elements/player/player_fixture.h"

namespace player_test {
namespace {

namespace k = img::player_layout;

struct LayoutCase {
    int32_t layout;
    int32_t kinds[4];
    int32_t variants[4]; // -9: not written
};

TEST(PlayerRecord, SlotLayoutFromIntParameterZero)
{
    // Each hex digit, lowest first, describes one slot: bits 1, 2, 4 and 8 give kinds 3, 2, 1 and
    // 0, and a digit of 0 gives -1. So 0x000E, with bits 2, 4 and 8 set, makes slot 0 kind 2.
    const LayoutCase cases[] = {
        {0x0000, {-1, -1, -1, -1}, {-9, -9, -9, -9}},
        {0x8421, {3, 2, 1, 0}, {1, 0, 1, 0}},
        {0x0011, {3, 3, -1, -1}, {1, 3, -9, -9}},
        {0x000E, {2, -1, -1, -1}, {0, -9, -9, -9}}, // the lowest set bit wins
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.layout);
        PlayerFixture f(c.layout);
        // Relies on the allocator handing this block back when the set-up asks for the same size.
        GuestAddr block = GameMem_Alloc(int32_t(sizeof(PlayerAvatar)));
        // A used block: the fields the initialisation does not write keep what was there.
        std::memset(f.memory.translate(block), 0xEE, sizeof(PlayerAvatar));
        GameMem_Free(block);
        f.Run();
        PlayerAvatar& p = f.P();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(int32_t(p.slotKind[i]), c.kinds[i]) << i;
            if (c.variants[i] != -9) {
                EXPECT_EQ(int32_t(p.slotVariant[i]), c.variants[i]) << i;
            }
            EXPECT_EQ(float(p.slotPosition[i].z), 0.0f);
        }
        if (c.kinds[0] == -1) {
            EXPECT_EQ(uint32_t(f.memory.read<uint32_t>(f.RecordAddr())),
                      0xEEEEEEEEu); // slot 0 x untouched
        }
    }
}

TEST(PlayerRecord, InitialisationPublishesTheRecordAndClearsAllFortyFlags)
{
    PlayerFixture f(0x8421);
    GuestAddr block = GameMem_Alloc(int32_t(sizeof(PlayerAvatar)));
    // Filled with 0xFF, a word reads as -1, so a flag or trail address that the set-up failed to
    // clear is caught below.
    std::memset(f.memory.translate(block), 0xFF, sizeof(PlayerAvatar));
    GameMem_Free(block);
    f.state[gs::PlayerLock] = 1;
    f.state[gs::Multiplier] = 7;
    f.Run();
    PlayerAvatar& p = f.P();
    EXPECT_EQ(uint32_t(f.state[gs::RegisteredType13Element]), f.player);
    EXPECT_EQ(uint32_t(f.state[gs::PlayerAvatarPtr]), f.RecordAddr());
    EXPECT_EQ(int32_t(f.Element_().SetupState), 0);
    EXPECT_EQ(int32_t(f.state[gs::PlayerLock]), 0);
    EXPECT_EQ(int32_t(f.state[gs::PlayerInitFlag]), 1);
    EXPECT_EQ(int32_t(f.state[gs::Multiplier]), 1);
    for (uint32_t i = 0; i < kPlayerFlagCount; ++i) {
        EXPECT_EQ(int32_t(p.drawFlags[i]), 0) << i;
        EXPECT_EQ(int32_t(p.clearedWords[i]), 0) << i;
    }
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(int32_t(p.drawFlagsA[i]) | int32_t(p.drawFlagsB[i]), 0);
    for (const PlayerTrailSlot& trail : p.trails)
        EXPECT_EQ(uint32_t(trail.points), 0u);
    EXPECT_EQ(int32_t(p.chargeCount), 15);
    EXPECT_EQ(int32_t(p.spawnProtection), 119); // the set-up frame already played
    EXPECT_EQ(int32_t(p.liveShotLimit), 120);
    EXPECT_EQ(int32_t(p.trailFeedMask), 3);
    EXPECT_EQ(float(p.formationGauge), 1.0f);
    EXPECT_EQ(float(p.power), k::InitialPower());
    EXPECT_EQ(float(p.dotsAmount), float(p.power)) << "the lane charge dots start with the charge";
    EXPECT_EQ(float(p.transitionOffset), 0.0f); // no reset request: no pre-roll
    for (uint32_t j = 0; j < kPlayerLaneGlowCount; ++j)
        EXPECT_EQ(float(p.laneGlow[3][j]), 0.0f); // rows the player does not use start dark
}

TEST(PlayerRecord, AResetRequestRecreatesTheRecordEveryFrameAndPreRollsTheArrival)
{
    PlayerFixture f;
    f.state[gs::FadeDone] = 1;
    f.Run();
    PlayerAvatar& p = f.P();
    const float threshold = k::ArrivalThreshold();
    EXPECT_LE(float(p.transitionOffset), threshold);
    // One step earlier the offset was still above the threshold, so the pre-roll stops at the
    // first step that reaches it.
    EXPECT_GT(float(p.transitionOffset) + float(p.transitionSpeed), threshold);
    p.chargeCount = 3;
    f.Run();
    EXPECT_EQ(int32_t(f.P().chargeCount), 15);
    EXPECT_EQ(uint32_t(f.state[gs::PlayerAvatarPtr]), f.RecordAddr());

    // Phase 3 skips the pre-roll.
    f.state[gs::GamePhase] = 3;
    f.Run();
    EXPECT_EQ(float(f.P().transitionOffset), 0.0f);
}

TEST(PlayerRecord, ThePreRollEndsWhateverTheConstants)
{
    PlayerFixture f;
    f.state[gs::FadeDone] = 1;
    // The steps no longer approach the threshold, so something else has to end the loop; that the
    // test finishes at all is part of the check.
    f.Poke(k::TransitionAccel, -0.001f); // moves the offset away from the threshold
    f.Run();
    EXPECT_GT(float(f.P().transitionOffset), k::ArrivalThreshold());
}

TEST(PlayerRecord, AFailedReallocationLeavesNoFreedRecordRegistered)
{
    PlayerFixture f;
    f.Run();
    ASSERT_NE(f.RecordAddr(), 0u);
    // The next allocation fails: the pools are re-created while an error stands.
    f.state[gs::PoolCreateFlag] = 1u;
    f.state[gs::ErrorCode] = 99;
    // State 2 asks for the set-up again on an element that already has a record. The old record is
    // gone by the time the new allocation fails, so its address must be cleared in the element and
    // in the shared state.
    f.Element_().SetupState = 2;
    f.Run();
    f.state[gs::ErrorCode] = 0;
    EXPECT_EQ(f.RecordAddr(), 0u);
    EXPECT_EQ(uint32_t(f.state[gs::PlayerAvatarPtr]), 0u);
    EXPECT_EQ(uint32_t(f.state[gs::RegisteredType13Element]), 0u);
    EXPECT_EQ(int32_t(f.Element_().SetupState), 2); // tried again next frame
    f.Run();
    EXPECT_NE(f.RecordAddr(), 0u);
    EXPECT_EQ(uint32_t(f.state[gs::PlayerAvatarPtr]), f.RecordAddr());
}

TEST(PlayerRecord, DestroyFreesTrailsAndRecordOnceAndClearsTheRegistrations)
{
    PlayerFixture f;
    f.Run();
    // Blocks of 6 and 30 points at 24 bytes a point give destroy real trail memory to free.
    f.P().trails[0].points = GameMem_Alloc(6 * 24);
    f.P().trails[8].points = GameMem_Alloc(30 * 24);
    ElementType_Handlers(13).destroy(f.player);
    EXPECT_EQ(f.RecordAddr(), 0u);
    EXPECT_EQ(uint32_t(f.state[gs::PlayerAvatarPtr]), 0u);
    EXPECT_EQ(uint32_t(f.state[gs::RegisteredType13Element]), 0u);
    // The second call finds the addresses already zeroed, so it has nothing to free and must raise
    // no error.
    ElementType_Handlers(13).destroy(f.player);
    EXPECT_EQ(int32_t(f.state[gs::ErrorCode]), 0); // nothing freed twice
}

} // namespace
} // namespace player_test

/*
 * Checks the front-end context, a record at a fixed image address, after the state reset has
 * filled it with defaults. The tests read it both as raw guest words at byte offsets and through
 * the struct that FrontEnd_Context returns, so the two views have to agree. GameStateFixture
 * already runs the creation and the reset; the last test takes these steps by hand to vary an
 * argument.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/core/front_end_context.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_core.h"
#include "platform/sys/sys_time.h"
#include "tests/support/game_state_fixture.h"

namespace {

using vell::test::GameStateFixture;

TEST(FrontEndContext, DefaultsAtTheirOffsets)
{
    GameStateFixture game;
    const vell::GuestAddr base = img::FrontEndContextAddr;
    struct Case {
        uint32_t offset;
        int32_t expected;
        const char* field;
    };
    // Offsets are bytes from the start of the record. Neighbours pin down where an array ends:
    // ControllerPresent holds 1 from 1708 to 1708 + 4 * 3 = 1720, while the words at 1704 and 1724
    // must be 0.
    const Case cases[] = {
        {0, 0, "SigninStates[0]"},
        {12, 0, "SigninStates[3]"},
        {20, 0, "GuideVisible"},
        {152, 0, "13th award entry"},
        {156, 0, "award count"},
        {168, 0, "ActiveUser"},
        {172, 0, "MusicCommand"},
        {188, 0, "WorldReadyOverride"},
        {200, 0, "best total score 0"},
        {200 + 4 * 99, 0, "best total score 99"},
        {712, 8, "highest level"},
        {716, 10, "+516 of the profile"},
        {720, 5, "volume option"},
        {724, 0, "action 0"},
        {728, 5, "action 1"},
        {732, 4, "action 2"},
        {736, 0, "stick swap"},
        {812, 0, "fade bypass"},
        {816, -1, "+816"},
        {820, -1, "PresenceContextValue"},
        {824, -1, "+824"},
        {828, 1, "PresencePropertyValue"},
        {1704, 0, "+1704"},
        {1708, 1, "ControllerPresent[0]"},
        {1720, 1, "ControllerPresent[3]"},
        {1724, 0, "vertical stick 0"},
        {1788, 0, "+1788"},
        {1796, 0, "results panel flag"},
        {1820, 0, "ContextSendState"},
        {1824, 0, "PropertySendState"},
        {1856, 0, "SignedOutFlags[3]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game.memory.read<int32_t>(base + c.offset), c.expected)
            << c.field << " at +" << c.offset;
}

TEST(FrontEndContext, DefaultsOverwriteWhatTheRecordHeld)
{
    vell::test::GameStateFixture game;
    FrontEndContext* context = FrontEnd_Context();
    ASSERT_NE(context, nullptr);
    std::memset(context, 0x77, sizeof *context);
    GameState_ResetDefaults(game.block);
    EXPECT_EQ(context->activeUser, 0);
    EXPECT_EQ(context->controllerPresent[2], 1);
    EXPECT_EQ(context->profile.bestTotalScore[127], 0);
    // Words the reset does not write keep their value.
    EXPECT_EQ(context->requestInFlight, 0x77777777);
    // The fill pattern is a finite float, not a NaN, so comparing with == works here.
    EXPECT_EQ(context->speedOption.get(), std::bit_cast<float>(0x77777777u));
    EXPECT_EQ(context->profile.unwritten540, 0x77777777);
}

TEST(FrontEndContext, PresenceStampsLieFarEnoughInThePast)
{
    // The two readings bracket the reset inside the fixture. Unsigned differences from the first
    // one keep the range check valid even if the tick count wraps.
    uint32_t before = Sys_GetTickCount();
    GameStateFixture game;
    uint32_t after = Sys_GetTickCount();
    FrontEndContext* context = FrontEnd_Context();
    // A send right after start-up is older than the 20,000 ms throttle.
    for (uint32_t stamp : {context->contextSentTime.get(), context->propertySentTime.get()}) {
        // The stamp is the tick count of the reset minus 22,000 ms.
        EXPECT_LE(uint32_t(stamp + 22000 - before), after - before);
        // With a reset at tick 1000 the stamp wraps to 2^32 - 21000, yet the unsigned difference
        // still gives an age of at least 22,000.
        EXPECT_GT(uint32_t(after - stamp), 20000u);
    }
}

TEST(FrontEndContext, LowResCopyFollowsTheCreation)
{
    for (int32_t lowRes : {0, 1}) {
        vell::test::GameFixture game;
        vell::GuestAddr out = game.memory.heap().alloc(4);
        vell::GuestAddr images = game.memory.heap().alloc(8);
        // The flag is handed over only here. GameState_ResetDefaults gets nothing but the block,
        // so the creation has to keep the value where the reset can find it.
        ASSERT_EQ(GameState_Create(out, 0, 0, 2, images, lowRes), S_OK);
        vell::GuestAddr block = game.memory.read<uint32_t>(out);
        game.memory.write<uint32_t>(img::g_GameState, block);
        GameState_ResetDefaults(block);
        EXPECT_EQ(FrontEnd_Context()->lowResCopy, lowRes);
    }
}

} // namespace

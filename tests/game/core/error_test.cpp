/*
 * Checks the error slot of the published state block, the code, text and detail that Game_SetError
 * fills. Each test sets up guest memory, reports errors with messages given by guest address and
 * reads the slot back. The rule under test is that the first non-zero code closes the slot, while
 * reports with code 0 still write text and detail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/core/error.h"
#include "game/core/game_state.h"
#include "game/core/image_layout.h"
#include "tests/support/game_state_fixture.h"

namespace {

using vell::test::GameStateFixture;

std::string ErrorTextOf(GameStateFixture& game)
{
    // The limit of 300 lies above the 255 characters the slot keeps, so the reader does not hide a
    // missing cut.
    return game.TextAt(game.state.addressOf(gs::ErrorText), 300);
}

TEST(ErrorSlot, FirstNonZeroCodeWins)
{
    const std::string longText(300, 'e');
    struct Step {
        int32_t code;
        const char* text;
        int32_t detail;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int32_t code;
        std::string text;
        int32_t detail;
    };
    const Case cases[] = {
        {"later report ignored", {{1, "pool", 5}, {32, "free", 0}}, 1, "pool", 5},
        {"code 0 leaves the slot open", {{0, "status", 7}, {128, "scene", 0}}, 128, "scene", 0},
        {"code 0 alone keeps text and detail", {{0, "status", 7}}, 0, "status", 7},
        {"null message", {{4, nullptr, 0}}, 4, "", 0},
        {"null message after code 0 text", {{0, "status", 1}, {2, nullptr, 9}}, 2, "", 9},
        {"message cut at 255", {{8, longText.c_str(), 3}}, 8, std::string(255, 'e'), 3},
        {"second failure keeps message and detail",
         {{512, "vs", 1}, {0, "later", 2}, {2, nullptr, 3}},
         512,
         "vs",
         1},
    };
    for (const Case& c : cases) {
        // A fresh state per row is needed because a non-zero code sticks: code 1 from the first
        // row would block the reports of the later ones.
        GameStateFixture game;
        for (const Step& s : c.steps)
            Game_SetError(s.code, game.Text(s.text), s.detail);
        EXPECT_EQ(game.state[gs::ErrorCode], c.code) << c.name;
        EXPECT_EQ(ErrorTextOf(game), c.text) << c.name;
        EXPECT_EQ(game.state[gs::ErrorDetail], c.detail) << c.name;
    }
}

TEST(ErrorSlot, LongMessageLeavesTheFieldAfterTheTextUntouched)
{
    GameStateFixture game;
    // The detail word follows the text field directly: a message that is not cut
    // at 255 characters would run into it.
    const std::string longText(400, 'x');
    Game_SetError(1, game.Text(longText.c_str()), 0x12345678);
    EXPECT_EQ(game.state[gs::ErrorText][255], 0);
    EXPECT_EQ(game.state[gs::ErrorDetail], 0x12345678);
}

TEST(ErrorSlot, MessageInUnreadableMemoryEndsWhereMemoryEnds)
{
    GameStateFixture game;
    // A text at the very end of a committed heap block, running into pages that
    // were never committed.
    vell::GuestAddr page = 0x7FFFF000;
    ASSERT_TRUE(game.memory.commit(page, 0x1000));
    std::memset(game.memory.translate(page), 'a', 0x1000);
    // The message starts at 0x7FFFFFFD, so three 'a' bytes remain up to 0x7FFFFFFF and no
    // terminator follows. The copy has to end at the first unreadable byte.
    Game_SetError(1, page + 0x1000 - 3, 0);
    EXPECT_EQ(ErrorTextOf(game), "aaa");
}

TEST(ErrorSlot, NothingIsRecordedWithoutAPublishedState)
{
    vell::test::GameFixture game;
    Game_SetError(1, game.Text("early"), 1); // must not touch guest address 0 or crash
    EXPECT_FALSE(Game_State());
}

} // namespace

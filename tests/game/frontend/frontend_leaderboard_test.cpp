// The leaderboards: reads by rank, around the player and of the player's
// list, the rows kept, paging, board and view changes and the player card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/pad_buttons.h"
#include "game/frontend/frontend_online.h"
#include "platform/crt/crt.h"
#include "platform/online/online_store.h"
#include "tests/game/frontend/frontend_fixture.h"

namespace vell::test {
namespace {

using pad::kA;
using pad::kB;
using pad::kDown;
using pad::kLeftShoulder;
using pad::kRightShoulder;
using pad::kUp;
using pad::kX;
using pad::kY;
// Screen numbers: the board itself, the wait for its rows, and the wait that comes first when the
// player's list is opened.
constexpr int32_t kBoard = 5, kRowsWait = 9, kListWait = 20;

// Offers two sources of rows: Seed and Read go through the real services, while FakeRows builds a
// results buffer in guest memory by hand. The member o is a reference to the front end's online
// state, so what a test assigns there is what the next frame sees.
struct BoardFixture : FrontEndFixture {
    BoardFixture() : o(fe::Online())
    {
        g.screen = 0;
        g.returnScreen = 0;
    }
    // Scores on a board (view id) for players 1000.. with the given ratings; the
    // own player's score when own > 0.
    void Seed(uint32_t view, const std::vector<int64_t>& ratings, int64_t own = 0)
    {
        std::vector<online::BoardWrite> writes;
        for (size_t i = 0; i < ratings.size(); ++i)
            writes.push_back({view, 1000 + i, "P" + std::to_string(i), ratings[i], int32_t(i)});
        // The default own of 0 leaves the player without an entry, which the tests of an absent
        // own row rely on.
        if (own > 0)
            writes.push_back({view, sys::GetUser(0).playerId, sys::GetUser(0).name, own, 7});
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(online::ServiceStore()->writeBoards(writes));
    }
    // Reads the current view as the leaderboard screen does and waits for the
    // rows.
    void Read(int32_t view, int32_t startRank = 1)
    {
        // View and start rank go into the globals first, because the call below takes neither as
        // an argument.
        g.leaderboardView = view;
        g.leaderboardStartRank = startRank;
        fe::OpenLeaderboards(context, 0, true);
        FramesUntil(kBoard);
        ASSERT_EQ(g.screen, kBoard);
    }
    // Rows held by the results buffer without a read: n rows of ranks 1..n.
    void FakeRows(int32_t n)
    {
        GuestMemory& m = memory;
        // An 8-byte header, a 16-byte view, then 48 bytes per row and 48 per row for its columns:
        // three rows take 24 + 288 = 312 bytes.
        const uint32_t size = 8 + 16 + uint32_t(n) * (48 + 48);
        const GuestAddr buffer = crt::malloc(size);
        m.writeBytes(buffer, std::vector<uint8_t>(size, 0));
        m.write<uint32_t>(buffer, 1);
        // The header holds the view count and the view's address. The view holds its id, two
        // counts and, at +12, the address of the rows; the tests below change the count at +8.
        m.write<uint32_t>(buffer + 4, buffer + 8);
        const GuestAddr rows = buffer + 24;
        m.write<uint32_t>(buffer + 8, 3);
        m.write<uint32_t>(buffer + 12, uint32_t(n));
        m.write<uint32_t>(buffer + 16, uint32_t(n));
        m.write<uint32_t>(buffer + 20, rows);
        for (int32_t i = 0; i < n; ++i) {
            const GuestAddr row = rows + 48 * uint32_t(i);
            // Column blocks follow the last row: with three rows, row 1 has its columns at rows +
            // 144 + 48.
            const GuestAddr columns = rows + 48 * uint32_t(n) + 48 * uint32_t(i);
            m.write<uint64_t>(row, 500 + uint64_t(i));
            m.write<uint32_t>(row + 8, uint32_t(i + 1));
            // Ratings stay above 0 for the small n used here, since a rating of 0 would get the
            // row removed when a read is collected.
            m.write<int64_t>(row + 16, 1000 - i);
            m.write<uint32_t>(row + 40, 2);
            m.write<uint32_t>(row + 44, columns);
        }
        o.statsResults = buffer;
        // Has to match the allocation: the size is what can expose a row count larger than the
        // buffer holds.
        o.statsResultsSize = size;
        o.rowCount = n;
        o.firstRow = 0;
        o.selectedRow = 0;
        g.screen = kBoard;
    }
    // Follows header, view and rows to the rank at +8 of row i. Nothing is checked, so i must lie
    // below the count of rows held.
    uint32_t RankAt(int32_t i)
    {
        const GuestAddr view = memory.read<uint32_t>(uint32_t(o.statsResults) + 4);
        return memory.read<uint32_t>(memory.read<uint32_t>(view + 12) + 48 * uint32_t(i) + 8);
    }

    fe::OnlineGlobals& o;
};

TEST(FrontEndLeaderboard, TheMainMenuOpensThePlayersListWithTheOwnRowSelected)
{
    BoardFixture f;
    // The other local profiles have no scores; the player has one on board 0.
    f.Seed(3, {}, 4200);
    // Entry 1 of the main menu opens the leaderboards.
    f.g.cursor = 1;
    f.Frame(kA);
    EXPECT_EQ(f.g.screen, kListWait);
    f.FramesUntil(kBoard);
    ASSERT_EQ(f.g.screen, kBoard);
    // The list counts players, the rows only those with a score, so the two differ here.
    EXPECT_EQ(f.o.listCount, 3);
    EXPECT_EQ(f.o.rowCount, 1) << "players without a score are filtered out";
    EXPECT_EQ(f.o.selectedRow, 0);
    EXPECT_EQ(f.o.firstRow, 0);
    EXPECT_EQ(f.g.onlineBusy, 0);
    // Back returns to the main menu on view 2 with entry 1 still selected.
    f.Frame(kB);
    EXPECT_EQ(f.g.screen, 0);
    EXPECT_EQ(f.g.cursor, 1);
    EXPECT_EQ(f.g.leaderboardView, 2);
}

TEST(FrontEndLeaderboard, EmptyBoardsShowNoRows)
{
    BoardFixture f;
    // By rank, around the player and the player's list, so that each kind of read meets an empty
    // board.
    for (int32_t view : {0, 1, 2}) {
        SCOPED_TRACE(view);
        f.Read(view);
        EXPECT_EQ(f.o.rowCount, 0);
        EXPECT_EQ(f.o.firstRow, 0);
        // Paging and accept do nothing without rows; the screen stays.
        f.Frame(kA);
        f.Frame(kRightShoulder);
        EXPECT_EQ(f.g.screen, kBoard);
    }
}

TEST(FrontEndLeaderboard, AroundThePlayerWithFewRowsSelectsTheOwnRow)
{
    {
        BoardFixture f;
        // Sorted as 9000, 500, 10, the own score has rank 2: row index 1, and a start rank of 2.
        f.Seed(3, {9000, 10}, 500);
        f.Read(1);
        ASSERT_EQ(f.o.rowCount, 3);
        EXPECT_EQ(f.o.selectedRow, 1) << "the own row, selected as it is first drawn";
        EXPECT_EQ(f.g.leaderboardStartRank, 2);
        f.Frame();
        EXPECT_EQ(f.o.selectedRow, 1);
    }
    {
        // Without an own entry nothing is selected and accept opens nothing.
        BoardFixture f;
        f.Seed(3, {9000, 10});
        f.Read(1);
        f.Frame(kA);
        // Selection -1 stands for no row, and accept must not use it as an index.
        EXPECT_EQ(f.o.selectedRow, -1);
        EXPECT_EQ(f.g.screen, kBoard);
    }
}

TEST(FrontEndLeaderboard, PagingByRankReadsTheNextAndTheLastPage)
{
    BoardFixture f;
    std::vector<int64_t> ratings;
    for (int i = 0; i < 25; ++i)
        ratings.push_back(10000 - 100 * i);
    // Ratings fall from 10000 to 7600, so player i has rank i + 1 and the pages start at ranks 1,
    // 11 and 21.
    f.Seed(3, ratings);
    f.Read(0);
    ASSERT_EQ(f.o.rowCount, 10);
    struct Case {
        uint32_t button;
        int32_t start, rows;
    };
    const Case cases[] = {
        {kRightShoulder, 11, 10}, {kRightShoulder, 21, 5},
        {kRightShoulder, 1, 10}, // past the end back to rank 1
        {kLeftShoulder, 21, 5},  // from the first page to the last
        {kLeftShoulder, 11, 10},
    };
    // Each case continues from the page the previous one left, so their order matters.
    for (const Case& c : cases) {
        f.Frame(c.button);
        EXPECT_EQ(f.g.screen, kRowsWait);
        f.FramesUntil(kBoard);
        EXPECT_EQ(f.g.leaderboardStartRank, c.start);
        EXPECT_EQ(f.g.leaderboardView, 0);
        EXPECT_EQ(f.o.rowCount, c.rows);
        EXPECT_EQ(f.RankAt(0), uint32_t(c.start));
    }
    // Paging around the player switches to rank order.
    f.Read(1);
    f.Frame(kRightShoulder);
    f.FramesUntil(kBoard);
    EXPECT_EQ(f.g.leaderboardView, 0);
}

TEST(FrontEndLeaderboard, PagingThePlayersListAndMovingTheSelection)
{
    BoardFixture f;
    // In view 2 paging moves through rows already held, so the screen never leaves the board and
    // no services are needed.
    f.g.leaderboardView = 2;
    f.FakeRows(25);
    struct Case {
        uint32_t button;
        int32_t first, selected;
    };
    // Up and down wrap within the page: on the last page, rows 20 to 24, up from 20 gives 24 and
    // down returns to 20. Paging selects the new page's first row.
    const Case cases[] = {
        {kUp, 0, 9},
        {kDown, 0, 0},
        {kRightShoulder, 10, 10},
        {kRightShoulder, 20, 20},
        {kUp, 20, 24},
        {kDown, 20, 20},
        {kRightShoulder, 0, 0},
        {kLeftShoulder, 20, 20},
        {kLeftShoulder, 10, 10},
    };
    for (const Case& c : cases) {
        f.Frame(c.button);
        EXPECT_EQ(f.o.firstRow, c.first) << c.button;
        EXPECT_EQ(f.o.selectedRow, c.selected) << c.button;
        EXPECT_EQ(f.g.screen, kBoard);
    }
    // Twenty rows: paging forward from the last full page reaches an empty
    // page, where accept opens nothing.
    f.FakeRows(20);
    // 10 + 10 equals the row count and is still accepted, whereas 30 against 25 rows wrapped to 0
    // above.
    f.o.firstRow = 10;
    f.o.selectedRow = 10;
    f.Frame(kRightShoulder);
    EXPECT_EQ(f.o.firstRow, 20);
    f.Frame(kA);
    EXPECT_EQ(f.g.screen, kBoard);
}

TEST(FrontEndLeaderboard, XCyclesViewsYCyclesBoards)
{
    BoardFixture f;
    f.Read(0);
    const int32_t views[] = {1, 2, 0};
    for (int32_t view : views) {
        f.Frame(kX);
        f.FramesUntil(kBoard);
        EXPECT_EQ(f.g.leaderboardView, view);
        // With an own entry, view 1 would move the start rank to the player's rank; these boards
        // are empty, so it stays 1.
        EXPECT_EQ(f.g.leaderboardStartRank, 1);
    }
    const int32_t boards[] = {1, 2, 0};
    // Board 0 reads view id 3, which is why the other tests seed view 3.
    const uint32_t viewIds[] = {1, 2, 3};
    for (int k = 0; k < 3; ++k) {
        // Planted so that the reset to rank 1 is visible after the change of board.
        f.g.leaderboardStartRank = 11;
        f.Frame(kY);
        f.FramesUntil(kBoard);
        EXPECT_EQ(f.o.board, boards[k]);
        EXPECT_EQ(f.o.statsSpec.viewId, viewIds[k]);
        EXPECT_EQ(f.g.leaderboardStartRank, 1);
    }
}

TEST(FrontEndLeaderboard, ThePlayerCardOpensAndReturns)
{
    BoardFixture f;
    f.g.leaderboardView = 0;
    f.FakeRows(3);
    f.o.selectedRow = 1;
    f.Frame(kA);
    // The card passes through two screens: 13 until the guide shows, 12 while it is open, then
    // back to the board. The test plays the guide by setting guideVisible itself.
    EXPECT_EQ(f.g.screen, 13);
    EXPECT_EQ(f.o.guideOpened, 1);
    f.context.guideVisible = 1;
    f.Frame(kB);
    EXPECT_EQ(f.g.screen, 12) << "no input while the card is open";
    f.context.guideVisible = 0;
    f.Frame();
    EXPECT_EQ(f.g.screen, kBoard);
    EXPECT_EQ(f.o.guideOpened, 0);
}

TEST(FrontEndLeaderboard, ReadsThatFailAndRowsThatDoNotCount)
{
    {
        SCOPED_TRACE("no enumeration: back to the menu on view 2");
        BoardFixture f;
        f.BreakServices();
        f.g.leaderboardView = 0;
        fe::OpenLeaderboards(f.context, 0, true);
        // No frame runs in between: the failed open itself has to restore the menu and leave no
        // request or handle behind.
        EXPECT_EQ(f.g.screen, 0);
        EXPECT_EQ(f.g.leaderboardView, 2);
        EXPECT_EQ(f.g.requestInFlight, 0);
        EXPECT_EQ(uint32_t(f.g.enumHandle), fe::kNoHandle);
        // From the pause menu the read falls back to the pause menu.
        f.g.returnScreen = 25;
        f.g.screen = 25;
        f.g.leaderboardView = 0;
        f.g.cursor = 3;
        f.Frame(kA);
        EXPECT_EQ(f.g.screen, 25);
    }
    {
        SCOPED_TRACE("rows with rank 0 or rating 0, consecutive and last, are removed");
        BoardFixture f;
        f.FakeRows(6);
        const GuestAddr view = f.memory.read<uint32_t>(uint32_t(f.o.statsResults) + 4);
        const GuestAddr rows = f.memory.read<uint32_t>(view + 12);
        // Row 1 loses its rank, rows 2 and 5 their rating, which leaves ranks 1, 4 and 5.
        f.memory.write<uint32_t>(rows + 48 * 1 + 8, 0);
        f.memory.write<int64_t>(rows + 48 * 2 + 16, 0);
        f.memory.write<int64_t>(rows + 48 * 5 + 16, 0);
        // Poses as a read in flight, so the next frame collects the hand-made buffer as its
        // result.
        f.g.screen = kRowsWait;
        f.g.requestInFlight = 1;
        f.Frame();
        EXPECT_EQ(f.g.screen, kBoard);
        ASSERT_EQ(f.o.rowCount, 3);
        // The count inside the buffer must shrink along with rowCount, as the kept rows are moved
        // together there.
        EXPECT_EQ(f.memory.read<uint32_t>(view + 8), 3u);
        EXPECT_EQ(f.RankAt(0), 1u);
        EXPECT_EQ(f.RankAt(1), 4u);
        EXPECT_EQ(f.RankAt(2), 5u);
    }
    {
        SCOPED_TRACE("results that announce more rows than they hold");
        BoardFixture f;
        f.FakeRows(2);
        const GuestAddr view = f.memory.read<uint32_t>(uint32_t(f.o.statsResults) + 4);
        // Only the announced count changes; the buffer still has room for two rows in its 216
        // bytes.
        f.memory.write<uint32_t>(view + 8, 5000);
        f.g.screen = kRowsWait;
        f.g.requestInFlight = 1;
        f.Frame();
        EXPECT_EQ(f.o.rowCount, 2);
        // Clears the header's view count, so the view behind it must not be read although its
        // address is still there.
        f.memory.write<uint32_t>(uint32_t(f.o.statsResults), 0);
        f.g.screen = kRowsWait;
        f.g.requestInFlight = 1;
        f.Frame();
        EXPECT_EQ(f.o.rowCount, 0) << "no view at all";
    }
    {
        SCOPED_TRACE("a failed completion shows box 4");
        BoardFixture f;
        f.g.screen = kListWait;
        f.g.requestInFlight = 1;
        f.g.completion[0] = 0x1D;
        f.g.completion[6] = 0x8007001Du;
        f.Frame();
        EXPECT_EQ(f.g.screen, 999);
        EXPECT_EQ(f.g.messageBox, 4);
    }
}

} // namespace
} // namespace vell::test

/*
 * Checks, through the guest-facing calls, how board rows are read back and how a session's
 * statistics reach the boards. The board tests seed the service store with FillBoard, read it
 * through an enumerator or a direct read by player ids, and let ReadView turn the guest buffer
 * into a View. The session tests go the other way: Step drives a request to its end through a
 * record, and the result is then looked up in the store. Spec, ReadView and Enumerate share one
 * layout by hand (column 2, then column 1, ten rows to a page), so a change to one has to be made
 * in the others.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/online/online.h"
#include "platform/online/online_store.h"
#include "platform/sys/sys_enumerate.h"
#include "platform/sys/sys_handles.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/log/logging.h"
#include "tests/platform/online/full_disk.h"
#include "tests/platform/online/online_fixture.h"

namespace {

using namespace vell;
using test::OnlineFixture;

// Host copy of one 48-byte guest row, filled by ReadView. The rating has no column note because it
// is read from the row itself; column 2 repeats it and is only compared.
struct Row {
    uint64_t id;
    uint32_t rank;
    int64_t rating;
    std::string name;
    int32_t level; // column 1
};

// Host copy of one 16-byte view header and its rows. The total is the size of the whole board, so
// it can exceed the number of rows: a page of 10 from 25 players has total 25.
struct View {
    uint32_t viewId = 0;
    uint32_t total = 0;
    std::vector<Row> rows;
};

// A spec of the view with the columns 2 and 1.
GuestAddr Spec(OnlineFixture& f, uint32_t viewId)
{
    // The 12 bytes are the view id, the number of columns, then one 16-bit id for each column. The
    // order 2, 1 is the order in which the columns come back, and ReadView depends on it.
    const GuestAddr spec = f.Alloc(12);
    f.memory.write<uint32_t>(spec, viewId);
    f.memory.write<uint32_t>(spec + 4, 2);
    f.memory.write<uint16_t>(spec + 8, 2);
    f.memory.write<uint16_t>(spec + 10, 1);
    return spec;
}

// Follows the guest pointers from the buffer: a count of views and a pointer to the headers, then
// from the header to the rows, and from each row to its columns. Its checks do not stop the read,
// so a wrong count or column shows as a failed expectation while the walk goes on.
View ReadView(OnlineFixture& f, GuestAddr buffer, uint32_t index = 0)
{
    View v;
    EXPECT_GT(f.memory.read<uint32_t>(buffer), index);
    const GuestAddr view = f.memory.read<uint32_t>(buffer + 4) + 16 * index;
    v.viewId = f.memory.read<uint32_t>(view);
    v.total = f.memory.read<uint32_t>(view + 4);
    const uint32_t n = f.memory.read<uint32_t>(view + 8);
    const GuestAddr rows = f.memory.read<uint32_t>(view + 12);
    for (uint32_t i = 0; i < n; ++i) {
        const GuestAddr r = rows + 48 * i;
        Row row{f.memory.read<uint64_t>(r), f.memory.read<uint32_t>(r + 8),
                f.memory.read<int64_t>(r + 16), f.memory.readString(r + 24, 16), 0};
        // Each row ends with its column count at 40 and a pointer to its columns at 44. A column
        // takes 24 bytes, with its id at 0 and its value at 16.
        EXPECT_EQ(f.memory.read<uint32_t>(r + 40), 2u);
        const GuestAddr cols = f.memory.read<uint32_t>(r + 44);
        EXPECT_EQ(f.memory.read<uint16_t>(cols), 2u);
        // Column 2 must hold the same 64-bit number as the row's rating. This holds for a player
        // without an entry too, where both are 0.
        EXPECT_EQ(f.memory.read<int64_t>(cols + 16), row.rating);
        EXPECT_EQ(f.memory.read<uint16_t>(cols + 24), 1u);
        // The second column starts 24 bytes on and its value is 16 into it, so the level is read
        // at offset 40, as 32 bits where the rating takes 64.
        row.level = f.memory.read<int32_t>(cols + 24 + 16);
        v.rows.push_back(row);
    }
    return v;
}

// Opens an enumerator with create and reads it once through a record.
View Enumerate(OnlineFixture& f, const std::function<uint32_t(GuestAddr, GuestAddr)>& create,
               uint32_t* status = nullptr)
{
    const GuestAddr size = f.Alloc(4), handle = f.Alloc(4);
    EXPECT_EQ(create(size, handle), 0u);
    const uint32_t bytes = f.memory.read<uint32_t>(size);
    // The size is that of a full page, whatever the board holds: 8 + 16 + 10 * 96 = 984 bytes.
    // Callers must therefore ask for ten rows of one view with Spec's two columns, even where
    // fewer rows will come back.
    EXPECT_EQ(bytes, 8u + 16 + 10 * (48 + 2 * 24));
    const GuestAddr buffer = f.Alloc(bytes);
    const GuestAddr record = f.Record();
    EXPECT_EQ(Sys_Enumerate(f.memory.read<uint32_t>(handle), buffer, bytes, 0, record),
              sys::kErrorIoPending);
    // The request is still pending here, so it has to be finished before the record's status, its
    // count or the buffer are read.
    f.Finish(record);
    if (status)
        *status = f.Status(record);
    View v = ReadView(f, buffer);
    // The count in the record and the one in the view header must agree, also for an empty page,
    // where both are 0.
    EXPECT_EQ(f.Count(record), v.rows.size());
    EXPECT_EQ(Sys_CloseHandle(f.memory.read<uint32_t>(handle)), 1u);
    return v;
}

// Puts n players on view 1: player k (1-based) has rating 1000 * k, except
// that players 4 and 5 tie (player 4 written first).
void FillBoard(uint32_t n)
{
    // Ids are 100 + k, so with n = 25 player 125 is first with 25000. Twenty players are above
    // 4000, which puts 104 at rank 21 and 105 at rank 22.
    std::vector<online::BoardWrite> writes;
    for (uint32_t k = 1; k <= n; ++k)
        writes.push_back(
            {1, 100 + k, "P" + std::to_string(k), int64_t(k == 5 ? 4000 : 1000 * k), int32_t(k)});
    // One call for each player fixes the order in which the store gets them, and the tie between 4
    // and 5 is decided by that order. A failed write ends only this helper; the calling test runs
    // on with a shorter board.
    for (const auto& w : writes)
        ASSERT_TRUE(online::ServiceStore()->writeBoards({w}));
}

std::vector<uint32_t> Ranks(const View& v)
{
    std::vector<uint32_t> out;
    for (const Row& r : v.rows)
        out.push_back(r.rank);
    return out;
}

TEST(OnlineBoards, RowsByRankArePagedInRatingOrderWithTiesToTheEarlier)
{
    OnlineFixture f;
    FillBoard(25);
    const View first = Enumerate(f, [&](GuestAddr size, GuestAddr handle) {
        return Online_CreateStatsEnumeratorByRank(0, 1, 10, 1, Spec(f, 1), size, handle);
    });
    EXPECT_EQ(first.viewId, 1u);
    EXPECT_EQ(first.total, 25u);
    ASSERT_EQ(first.rows.size(), 10u);
    EXPECT_EQ(first.rows[0].id, 125u);
    EXPECT_EQ(first.rows[0].rating, 25000);
    EXPECT_EQ(first.rows[0].name, "P25");
    EXPECT_EQ(first.rows[0].level, 25);
    EXPECT_EQ(Ranks(first), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // Starting at rank 21 of 25 leaves five rows for a page of ten, and it is also where the tied
    // pair begins.
    const View last = Enumerate(f, [&](GuestAddr size, GuestAddr handle) {
        return Online_CreateStatsEnumeratorByRank(0, 21, 10, 1, Spec(f, 1), size, handle);
    });
    ASSERT_EQ(last.rows.size(), 5u);
    EXPECT_EQ(Ranks(last), (std::vector<uint32_t>{21, 22, 23, 24, 25}));
    // Players 4 and 5 tie at 4000: 4 reached it first and ranks above.
    EXPECT_EQ(last.rows[0].id, 104u);
    EXPECT_EQ(last.rows[1].id, 105u);

    uint32_t status = 0;
    // Rank 40 is past the 25 entries. Creating the enumerator still succeeds; the end of the rows
    // shows only in the status of the read.
    const View beyond = Enumerate(
        f,
        [&](GuestAddr size, GuestAddr handle) {
            return Online_CreateStatsEnumeratorByRank(0, 40, 10, 1, Spec(f, 1), size, handle);
        },
        &status);
    EXPECT_TRUE(beyond.rows.empty());
    EXPECT_EQ(beyond.total, 25u); // the header is written all the same
    EXPECT_EQ(status, sys::kErrorNoMoreItems);
}

TEST(OnlineBoards, RowsAroundAPlayerCentreOnItsRank)
{
    OnlineFixture f;
    FillBoard(25);
    struct Case {
        uint64_t player;
        uint32_t firstRank;
    };
    // The window starts five ranks above the player, 13 - 5 = 8, and is shifted to stay on the
    // board. For rank 25 it would run from 20 to 29, so it moves up to 25 - 10 + 1 = 16 and still
    // gives ten rows.
    const Case cases[] = {
        {113, 8},  // rank 13: ranks 8..17
        {125, 1},  // rank 1: the top
        {101, 16}, // rank 25: the last ten
        {999, 1},  // no entry: the top ten
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        const View v = Enumerate(f, [&](GuestAddr size, GuestAddr handle) {
            return Online_CreateStatsEnumeratorByPlayer(0, c.player, 10, 1, Spec(f, 1), size,
                                                        handle);
        });
        ASSERT_EQ(v.rows.size(), 10u);
        EXPECT_EQ(v.rows[0].rank, c.firstRank);
    }
}

TEST(OnlineBoards, ReadingByPlayerListGivesOneRowPerPlayerInOrder)
{
    OnlineFixture f;
    FillBoard(12);
    // The player list of user 0 is the other local profiles.
    const GuestAddr size = f.Alloc(4), handle = f.Alloc(4);
    ASSERT_EQ(Online_CreatePlayerListEnumerator(0, 0, 100, size, handle), 0u);
    const uint32_t bytes = f.memory.read<uint32_t>(size);
    // Up to 100 entries were asked for, but the size covers just the three that exist: 3 * 196 =
    // 588 bytes.
    ASSERT_EQ(bytes, 3u * 196);
    const GuestAddr list = f.Alloc(bytes);
    const GuestAddr record = f.Record();
    ASSERT_EQ(Sys_Enumerate(f.memory.read<uint32_t>(handle), list, bytes, 0, record),
              sys::kErrorIoPending);
    f.Finish(record);
    ASSERT_EQ(f.Count(record), 3u);
    EXPECT_EQ(f.memory.read<uint64_t>(list), f.PlayerId(1));
    EXPECT_EQ(f.memory.readString(list + 8, 16), "Player 2");
    // A second read finds nothing more.
    ASSERT_EQ(Sys_Enumerate(f.memory.read<uint32_t>(handle), list, bytes, 0, record),
              sys::kErrorIoPending);
    f.Finish(record);
    EXPECT_EQ(f.Status(record), sys::kErrorNoMoreItems);
    EXPECT_EQ(Sys_GetOverlappedExtendedError(record), sys::kHresultNoMoreItems);
    Sys_CloseHandle(f.memory.read<uint32_t>(handle));

    // Player 555 is not on the board, and 112 outranks 107, so neither dropping unknown players
    // nor sorting by rank would pass. With 12 players, 108 to 112 are above 107, which gives it
    // rank 6.
    const uint64_t players[] = {107, 555, 112};
    const GuestAddr ids = f.Alloc(24);
    for (uint32_t i = 0; i < 3; ++i)
        f.memory.write<uint64_t>(ids + 8 * i, players[i]);
    const GuestAddr resultSize = f.Alloc(4);
    // The first call passes no buffer and no record: it answers at once and leaves the needed size
    // in resultSize, here 8 + 16 + 3 * 96 = 312. The second call passes that same word back with a
    // buffer of this size.
    EXPECT_EQ(Online_ReadStats(0, 3, ids, 1, Spec(f, 1), resultSize, 0, 0),
              sys::kErrorInsufficientBuffer);
    const uint32_t need = f.memory.read<uint32_t>(resultSize);
    EXPECT_EQ(need, 8u + 16 + 3 * (48 + 2 * 24));
    const GuestAddr results = f.Alloc(need);
    const GuestAddr r2 = f.Record();
    ASSERT_EQ(Online_ReadStats(0, 3, ids, 1, Spec(f, 1), resultSize, results, r2),
              sys::kErrorIoPending);
    f.Finish(r2);
    const View v = ReadView(f, results);
    ASSERT_EQ(v.rows.size(), 3u);
    EXPECT_EQ(v.rows[0].id, 107u);
    EXPECT_EQ(v.rows[0].rank, 6u);
    EXPECT_EQ(v.rows[1].id, 555u);
    EXPECT_EQ(v.rows[1].rank, 0u); // no entry: rank 0, rating 0
    EXPECT_EQ(v.rows[1].rating, 0);
    EXPECT_EQ(v.rows[2].rank, 1u);
}

// Runs a session step through a record and returns its extended error.
uint32_t Step(OnlineFixture& f, const std::function<uint32_t(GuestAddr)>& call)
{
    const GuestAddr record = f.Record();
    const uint32_t answer = call(record);
    // A call given a record must answer pending even if the operation then fails. The failure is
    // seen only in the extended error, which is valid once the record is finished.
    EXPECT_EQ(answer, sys::kErrorIoPending);
    f.Finish(record);
    return Sys_GetOverlappedExtendedError(record);
}

// A session of user 0 made through a record: its handle.
uint32_t CreateSession(OnlineFixture& f)
{
    const GuestAddr nonce = f.Alloc(8), info = f.Alloc(online::kSessionInfoSize),
                    handleWord = f.Alloc(4);
    EXPECT_EQ(Step(f,
                   [&](GuestAddr r) {
                       return Online_SessionCreate(0x706, 0, 0, 1, nonce, info, r, handleWord);
                   }),
              0u);
    // The handle word is read after Step has finished the record, as the session is made by the
    // request and not by the call that starts it.
    return f.memory.read<uint32_t>(handleWord);
}

// Three views (3, 1, 2), each with the score 123456 and the level 9.
GuestAddr ThreeViews(OnlineFixture& f)
{
    // Two properties of 24 bytes each, with the id at 0, the type at 8 and the value at 16. The
    // type has to match the width written: 64 bits for the score, 32 for the level.
    const GuestAddr props = f.Alloc(48);
    f.memory.write<uint32_t>(props, online::kScoreProperty);
    f.memory.write<uint8_t>(props + 8, online::kPropertyType64);
    f.memory.write<int64_t>(props + 16, 123456);
    f.memory.write<uint32_t>(props + 24, online::kLevelProperty);
    f.memory.write<uint8_t>(props + 32, online::kPropertyType32);
    f.memory.write<int32_t>(props + 40, 9);
    const GuestAddr views = f.Alloc(36);
    // The ids are out of order on purpose of the count: callers pass 2, which takes views 3 and 1
    // and leaves out view 2. The three 12-byte entries point at the same two properties.
    const uint32_t viewIds[] = {3, 1, 2};
    for (uint32_t i = 0; i < 3; ++i) {
        f.memory.write<uint32_t>(views + 12 * i, viewIds[i]);
        f.memory.write<uint32_t>(views + 12 * i + 4, 2);
        f.memory.write<uint32_t>(views + 12 * i + 8, props);
    }
    return views;
}

// Follows a session through its states: writing is refused before the start, accepted after it,
// and held back from the boards until the flush. The empty boards checked between write and flush
// are what tells a held write from one stored at once.
TEST(OnlineSessions, StatisticsReachTheBoardOnlyWhenFlushed)
{
    OnlineFixture f;
    const uint32_t session = CreateSession(f);
    const uint64_t me = f.PlayerId(0);
    const GuestAddr views = ThreeViews(f);
    const GuestAddr users = f.Alloc(40);
    EXPECT_EQ(
        Step(f, [&](GuestAddr r) { return Online_SessionWriteStats(session, me, 2, views, r); }),
        online::kHresultInvalidState); // not started yet
    EXPECT_EQ(Step(f, [&](GuestAddr r) { return Online_SessionJoin(session, 1, users, 0, r); }),
              0u);
    EXPECT_EQ(Step(f, [&](GuestAddr r) { return Online_SessionStart(session, 0, r); }), 0u);
    EXPECT_EQ(
        Step(f, [&](GuestAddr r) { return Online_SessionWriteStats(session, me, 2, views, r); }),
        0u);
    online::OnlineStore* store = online::ServiceStore();
    EXPECT_EQ(store->boardSize(3), 0u);
    EXPECT_EQ(store->boardSize(1), 0u);
    EXPECT_EQ(Step(f, [&](GuestAddr r) { return Online_SessionFlushStats(session, r); }), 0u);
    EXPECT_EQ(store->rankOf(3, me), 1u);
    EXPECT_EQ(store->rankOf(1, me), 1u);
    EXPECT_EQ(store->boardSize(2), 0u); // only two views were written
    const auto rows = store->rowsFrom(3, 1, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rating, 123456);
    EXPECT_EQ(rows[0].level, 9);
    EXPECT_EQ(rows[0].name, "Player 1");

    // The teardown in its order, synchronously; afterwards the session is gone.
    EXPECT_EQ(Online_SessionLeave(session, 1, users, 0), 0u);
    EXPECT_EQ(Online_SessionEnd(session, 0), 0u);
    EXPECT_EQ(Online_SessionDelete(session, 0), 0u);
    // A deleted session refuses to start while its handle is still open. Only after
    // Sys_CloseHandle does a call answer that the handle itself is invalid.
    EXPECT_NE(Online_SessionStart(session, 0, 0), 0u);
    EXPECT_EQ(Sys_CloseHandle(session), 1u);
    EXPECT_EQ(Online_SessionEnd(session, 0), online::kErrorInvalidHandle);
}

// Statistics whose flush meets a full disk: the flush fails and the log says
// so once with the disk's cause, also when the session's end (which tries
// them again) fails as well; with room again by the end, the end keeps them.
TEST(OnlineSessions, StatisticsOnAFullDiskAreLoggedOnceAndTriedAgainAtTheEnd)
{
    struct Case {
        const char* name;
        bool roomByTheEnd;
    };
    const Case cases[] = {{"the end fails too", false}, {"room again by the end", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FullDisk disk; // outlives the services' connection
        OnlineFixture f;
        const uint32_t session = CreateSession(f);
        const GuestAddr users = f.Alloc(40);
        ASSERT_EQ(Step(f, [&](GuestAddr r) { return Online_SessionJoin(session, 1, users, 0, r); }),
                  0u);
        ASSERT_EQ(Step(f, [&](GuestAddr r) { return Online_SessionStart(session, 0, r); }), 0u);
        ASSERT_EQ(Step(f,
                       [&](GuestAddr r) {
                           return Online_SessionWriteStats(session, f.PlayerId(0), 2, ThreeViews(f),
                                                           r);
                       }),
                  0u);
        // The sink is added after the session is set up and its statistics written, so it captures
        // only what the flush and the teardown log.
        InitLoggingEarly();
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        disk.full = true;
        // Failures come back as negative 32-bit results, hence the cast before comparing with 0.
        EXPECT_LT(
            int32_t(Step(f, [&](GuestAddr r) { return Online_SessionFlushStats(session, r); })), 0);
        disk.full = !c.roomByTheEnd;
        // The teardown after a failed flush, synchronously.
        EXPECT_EQ(Online_SessionLeave(session, 1, users, 0), 0u);
        // Leave and delete succeed in both cases; only the end depends on the disk, because it
        // tries the unsaved statistics again.
        EXPECT_EQ(Online_SessionEnd(session, 0) == 0u, c.roomByTheEnd);
        EXPECT_EQ(Online_SessionDelete(session, 0), 0u);
        // Gives the disk room again before the store is read and the fixture is torn down.
        disk.full = false;
        InitLoggingEarly(); // drops the capture sink
        const std::vector<std::string> errors = test::WarningsAndErrors(*sink);
        // One line is expected in both cases. With the disk still full, the flush and the end both
        // fail, yet the second failure adds no line.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Cannot save the statistics of session "), std::string::npos)
            << errors[0];
        EXPECT_NE(errors[0].find(": database or disk is full"), std::string::npos) << errors[0];
        // Rank 0 means the player has no entry on the board, so the statistics were not kept; rank
        // 1 shows that the end saved them.
        EXPECT_EQ(online::ServiceStore()->rankOf(3, f.PlayerId(0)), c.roomByTheEnd ? 1u : 0u);
        Sys_CloseHandle(session);
    }
}

// User 1 is signed in only locally, so the create call is refused at once instead of answering
// pending. That is why it is called directly and not through Step, and why the record's status is
// expected to stay 0.
TEST(OnlineSessions, OnlyAUserSignedInOnlineCreatesASession)
{
    OnlineFixture f;
    ASSERT_TRUE(sys::SetUserSigninState(1, sys::kSignedInLocally));
    const GuestAddr handle = f.Alloc(4);
    const GuestAddr record = f.Record();
    EXPECT_EQ(Online_SessionCreate(0x706, 1, 0, 1, 0, 0, record, handle),
              online::kErrorNotLoggedOn);
    EXPECT_EQ(f.Status(record), 0u);
}

} // namespace

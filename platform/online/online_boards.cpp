// Leaderboards: the enumerations by rank and around a player, the player
// list, and the read of given players' rows, written into the caller's buffer
// in the results layout:
//   {u32 view count, ptr views}
//   view (16 bytes): {u32 view id, u32 total rows, u32 row count, ptr rows}
//   row (48 bytes): {u64 player id, u32 rank, 4 spare, i64 rating,
//                    16-byte name (15 characters and NUL), u32 column count,
//                    ptr columns}
//   column (24 bytes): {u16 column id, 6 spare, u8 type, 7 spare, 8-byte value}
// Column 1 is the level reached (type 1, a 32-bit value in the first four
// value bytes) and column 2 the rating (type 2, 64-bit); other columns are
// empty (type 0). Columns follow the order of the board's column ids.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/online/online.h"
#include "platform/online/online_internal.h"
#include "platform/sys/sys_enumerate.h"
#include "platform/sys/users.h"
#include "runtime/memory/guest_memory.h"

namespace vell::online {

namespace {

using namespace detail;
using sys::RequestOutcome;

// Answers leaderboard queries from the services' store, writing rows into the caller's memory with
// pointers that lead from views to rows to columns. The enumeration calls check their arguments,
// report the buffer size needed and hand out a handle to an object that holds the query; the store
// is read when that object delivers. The direct read instead sizes and fills the buffer through
// one request. Both board paths parse their specs with ReadSpecs and write with WriteResults, and
// ResultsSize must count the same bytes as WriteResults, because callers allocate by it.
constexpr uint32_t kMostColumns = 64;
constexpr uint32_t kSpecSize = 8 + 2 * kMostColumns; // view id, count, 64 column ids
constexpr uint32_t kMostSpecs = 8;
constexpr uint32_t kMostRows = 100;
constexpr uint32_t kMostPlayers = 1000;
constexpr uint32_t kLevelColumn = 1;
constexpr uint32_t kRatingColumn = 2;

// One board asked for and the columns wanted of it, in the caller's order. The list may be empty,
// and the rows then carry a null column pointer.
struct Spec {
    uint32_t viewId = 0;
    std::vector<uint16_t> columns;
};

// Copies the specs out of the caller's memory, so later steps do not depend on it staying
// unchanged. Gives nothing for a count of 0 or above 8, for more than 64 columns, or when a read
// fails.
std::optional<std::vector<Spec>> ReadSpecs(uint32_t count, GuestAddr specs)
{
    if (count == 0 || count > kMostSpecs)
        return std::nullopt;
    GuestMemory& memory = Memory();
    std::vector<Spec> out(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Specs lie at a fixed stride of 136 bytes (8 + 2 * 64) however many columns each one
        // uses, so the second starts at specs + 136 even when the first names two columns.
        const GuestAddr s = specs + kSpecSize * i;
        uint32_t columns = 0;
        if (!memory.read<uint32_t>(s, out[i].viewId) || !memory.read<uint32_t>(s + 4, columns) ||
            columns > kMostColumns)
            return std::nullopt;
        out[i].columns.resize(columns);
        for (uint32_t c = 0; c < columns; ++c)
            if (!memory.read<uint16_t>(s + 8 + 2 * c, out[i].columns[c]))
                return std::nullopt;
    }
    return out;
}

// One view ready to be written. The spec is borrowed, so it must outlive this record; total is the
// size of the whole board, not the number of rows held here.
struct ViewRows {
    const Spec* spec;
    uint32_t total;
    std::vector<BoardRow> rows;
};

uint32_t ViewSize(const Spec& spec, uint32_t rows)
{
    return rows * (kStatsRowSize + kStatsColumnSize * uint32_t(spec.columns.size()));
}

// The bytes needed when every view is full. One view of 10 rows with 2 columns takes 8 + 16 + 10 *
// (48 + 2 * 24) = 984. The limits above keep the sum well inside 32 bits: 8 views of 1000 players
// with 64 columns come to 12,672,136.
uint32_t ResultsSize(const std::vector<Spec>& specs, uint32_t rowsPerView)
{
    uint32_t size = 8 + 16 * uint32_t(specs.size());
    for (const Spec& spec : specs)
        size += ViewSize(spec, rowsPerView);
    return size;
}

// Writes the views into the buffer; false when they do not fit.
bool WriteResults(GuestAddr buffer, uint32_t size, const std::vector<ViewRows>& views)
{
    uint32_t needed = 8 + 16 * uint32_t(views.size());
    for (const ViewRows& v : views)
        needed += ViewSize(*v.spec, uint32_t(v.rows.size()));
    GuestMemory& m = Memory();
    if (needed > size || !m.span(buffer, size).data())
        return false;
    // Zeroing first supplies what the writes below leave out: the spare bytes, the NUL after a
    // name, and type 0 for columns that are neither level nor rating. Only the needed bytes are
    // cleared, so the rest of the buffer stays as it was.
    std::memset(m.span(buffer, needed).data(), 0, needed);
    m.write<uint32_t>(buffer, uint32_t(views.size()));
    m.write<uint32_t>(buffer + 4, buffer + 8);
    // The first free byte after the view headers. Each view takes its block of rows from here,
    // then the columns of those rows, and moves it on.
    GuestAddr at = buffer + 8 + 16 * uint32_t(views.size());
    for (size_t i = 0; i < views.size(); ++i) {
        const ViewRows& v = views[i];
        const GuestAddr view = buffer + 8 + 16 * uint32_t(i);
        const uint32_t n = uint32_t(v.rows.size());
        const uint32_t columns = uint32_t(v.spec->columns.size());
        m.write<uint32_t>(view, v.spec->viewId);
        m.write<uint32_t>(view + 4, v.total);
        m.write<uint32_t>(view + 8, n);
        m.write<uint32_t>(view + 12, n ? at : 0);
        const GuestAddr rows = at;
        // Columns start after the view's last row. With one view of 2 rows and 2 columns, rows lie
        // at buffer + 24, the first row's columns at + 120, the second's at + 168, and the end at
        // + 216 equals needed.
        GuestAddr cols = rows + kStatsRowSize * n;
        for (uint32_t r = 0; r < n; ++r) {
            const BoardRow& row = v.rows[r];
            const GuestAddr p = rows + kStatsRowSize * r;
            m.write<uint64_t>(p, row.playerId);
            m.write<uint32_t>(p + 8, row.rank);
            m.write<int64_t>(p + 16, row.rating);
            // At most 15 bytes are copied into the 16-byte field, so the last one stays the zero
            // set above.
            const std::string name = row.name.substr(0, 15);
            m.writeBytes(p + 24, {reinterpret_cast<const uint8_t*>(name.data()), name.size()});
            m.write<uint32_t>(p + 40, columns);
            m.write<uint32_t>(p + 44, columns ? cols : 0);
            for (uint16_t id : v.spec->columns) {
                m.write<uint16_t>(cols, id);
                if (id == kLevelColumn) {
                    m.write<uint8_t>(cols + 8, kPropertyType32);
                    m.write<int32_t>(cols + 16, row.level);
                } else if (id == kRatingColumn) {
                    m.write<uint8_t>(cols + 8, kPropertyType64);
                    m.write<int64_t>(cols + 16, row.rating);
                }
                cols += kStatsColumnSize;
            }
        }
        at = cols;
    }
    return true;
}

// Holds one board query between its creation and its reads. Either firstRank or playerId picks the
// rows, depending on aroundPlayer.
class StatsEnumerator : public DeliveringEnumerator<StatsEnumerator> {
  public:
    Spec spec;
    bool aroundPlayer = false;
    uint32_t firstRank = 1;
    uint64_t playerId = 0;
    uint32_t rows = 10;
    // Set once the rows have been fetched; later calls write a view with no rows but with the
    // board's current size.
    bool delivered = false;

    // The rows of the enumeration once; an empty view ("no more items")
    // afterwards and for an empty board.
    RequestOutcome Deliver(GuestAddr buffer, uint32_t size)
    {
        // Looked up on each delivery, since the services can be stopped while the handle is still
        // open.
        OnlineStore* store = Store();
        if (!store)
            return Failed(kHresultWriteFault);
        ViewRows view{&spec, store->boardSize(spec.viewId), {}};
        if (!delivered) {
            uint32_t first = firstRank;
            if (aroundPlayer) {
                const uint32_t rank = store->rankOf(spec.viewId, playerId);
                // A window around the player's rank, kept full near the end
                // of the board; the top rows when the player has no entry.
                first = 1;
                if (rank != 0) {
                    // Signed 64-bit, because both terms can fall below 1. With 10 rows on a board
                    // of 100, rank 50 gives min(45, 91) = 45, rank 98 gives min(93, 91) = 91 so
                    // that ranks 91 to 100 fill the window, and rank 2 gives -3, which the next
                    // line raises to 1.
                    const int64_t start =
                        std::min<int64_t>(int64_t(rank) - rows / 2, int64_t(view.total) - rows + 1);
                    first = uint32_t(std::max<int64_t>(1, start));
                }
            }
            view.rows = store->rowsFrom(spec.viewId, first, rows);
            delivered = true;
        }
        // Written even when there are no rows, so the caller finds a valid view with count 0 and a
        // null row pointer beside the "no more items" answer. That takes 24 bytes.
        if (!WriteResults(buffer, size, {view}))
            return Failed(kHresultBufferTooSmall);
        if (view.rows.empty())
            return NoMoreItems();
        return Done(uint32_t(view.rows.size()));
    }
};

// Gives out a list of ids and names copied when the handle was made; a profile that changes
// afterwards does not alter it.
class PlayerListEnumerator : public DeliveringEnumerator<PlayerListEnumerator> {
  public:
    std::vector<std::pair<uint64_t, std::string>> players;
    bool delivered = false;

    RequestOutcome Deliver(GuestAddr buffer, uint32_t size)
    {
        if (delivered || players.empty())
            return NoMoreItems();
        delivered = true;
        // Only whole entries are written: a buffer of 500 bytes takes two of 196.
        const uint32_t n =
            std::min<uint32_t>(uint32_t(players.size()), size / kPlayerListEntrySize);
        GuestMemory& m = Memory();
        uint8_t* host = m.span(buffer, size).data();
        if (!host || n == 0)
            return Failed(kHresultBufferTooSmall);
        std::memset(host, 0, n * kPlayerListEntrySize);
        for (uint32_t i = 0; i < n; ++i) {
            const GuestAddr e = buffer + kPlayerListEntrySize * i;
            m.write<uint64_t>(e, players[i].first);
            const std::string name = players[i].second.substr(0, 15);
            m.writeBytes(e + 8, {reinterpret_cast<const uint8_t*>(name.data()), name.size()});
        }
        return Done(n);
    }
};

// The shared end of both board enumerations: the caller sets how the first row is chosen, and this
// checks the rest, fills in the board and row count, and makes the handle. Nothing is written to
// the caller until every check has passed.
uint32_t OpenStats(std::shared_ptr<StatsEnumerator> e, uint32_t rows, uint32_t specCount,
                   GuestAddr specs, GuestAddr outSize, GuestAddr outHandle)
{
    GuestMemory& memory = Memory();
    const std::optional<std::vector<Spec>> read = ReadSpecs(specCount, specs);
    // One board per enumeration.
    if (!read || read->size() != 1 || rows == 0 || rows > kMostRows || !outHandle ||
        !memory.span(outHandle, 4).data() || !outSize || !memory.span(outSize, 4).data())
        return sys::kErrorBadArguments;
    if (!Store())
        return kHresultWriteFault;
    e->spec = read->front();
    e->rows = rows;
    // Sized for the full number of rows asked for, even when the board holds fewer.
    memory.write<uint32_t>(outSize, ResultsSize(*read, rows));
    memory.write<uint32_t>(outHandle, memory.handles().add(std::move(e)));
    return 0;
}

} // namespace

} // namespace vell::online

using namespace vell;
using namespace vell::online;
using namespace vell::online::detail;
using sys::RequestOutcome;

uint32_t Online_CreateStatsEnumeratorByRank(uint32_t /*titleId*/, uint32_t firstRank, uint32_t rows,
                                            uint32_t specCount, GuestAddr specs, GuestAddr outSize,
                                            GuestAddr outHandle)
{
    // Ranks count from 1, so 0 is refused here.
    if (firstRank == 0)
        return sys::kErrorBadArguments;
    auto e = std::make_shared<StatsEnumerator>();
    e->firstRank = firstRank;
    return OpenStats(std::move(e), rows, specCount, specs, outSize, outHandle);
}

uint32_t Online_CreateStatsEnumeratorByPlayer(uint32_t /*titleId*/, uint64_t playerId,
                                              uint32_t rows, uint32_t specCount, GuestAddr specs,
                                              GuestAddr outSize, GuestAddr outHandle)
{
    auto e = std::make_shared<StatsEnumerator>();
    e->aroundPlayer = true;
    e->playerId = playerId;
    return OpenStats(std::move(e), rows, specCount, specs, outSize, outHandle);
}

uint32_t Online_CreatePlayerListEnumerator(uint32_t user, uint32_t first, uint32_t maxItems,
                                           GuestAddr outSize, GuestAddr outHandle)
{
    GuestMemory& memory = Memory();
    if (user >= sys::kUserCount || maxItems == 0 || maxItems > kMostRows || !outHandle ||
        !memory.span(outHandle, 4).data() || !outSize || !memory.span(outSize, 4).data())
        return sys::kErrorBadArguments;
    if (!SignedInPlayer(user))
        return kErrorNotLoggedOn;
    // The player list of a local user is the machine's other profiles.
    auto e = std::make_shared<PlayerListEnumerator>();
    // Every slot but the user's own is taken, in slot order, so first and maxItems page through a
    // stable order.
    for (uint32_t slot = 0; slot < sys::kUserCount; ++slot) {
        if (slot == user)
            continue;
        const sys::LocalUser other = sys::GetUser(slot);
        e->players.emplace_back(other.playerId, other.name);
    }
    // Skips the first entries. The clamp keeps the end of the range inside the list: with three
    // players and first = 5, three are erased and the list is empty.
    e->players.erase(e->players.begin(),
                     e->players.begin() + std::min<size_t>(first, e->players.size()));
    if (e->players.size() > maxItems)
        e->players.resize(maxItems);
    // An empty list still asks for one entry (196 bytes), so the caller never gets a size of 0;
    // the first read then answers that there are no more items.
    const uint32_t items = std::max<uint32_t>(1, uint32_t(e->players.size()));
    memory.write<uint32_t>(outSize, items * kPlayerListEntrySize);
    memory.write<uint32_t>(outHandle, memory.handles().add(std::move(e)));
    return 0;
}

uint32_t Online_ReadStats(uint32_t /*titleId*/, uint32_t playerCount, GuestAddr playerIds,
                          uint32_t specCount, GuestAddr specs, GuestAddr inOutSize,
                          GuestAddr results, GuestAddr record)
{
    GuestMemory& memory = Memory();
    const std::optional<std::vector<Spec>> read = ReadSpecs(specCount, specs);
    uint32_t given = 0;
    if (!read || playerCount == 0 || playerCount > kMostPlayers || !inOutSize ||
        !memory.read<uint32_t>(inOutSize, given))
        return sys::kErrorBadArguments;
    // The ids are read before the request starts, so an unreadable one is refused at once with the
    // record untouched.
    std::vector<uint64_t> players(playerCount);
    for (uint32_t i = 0; i < playerCount; ++i)
        if (!memory.read<uint64_t>(playerIds + 8 * i, players[i]))
            return sys::kErrorBadArguments;
    // Room for one row per player in each view: one view with 2 columns for 3 players needs 8 + 16
    // + 3 * 96 = 312 bytes.
    const uint32_t size = ResultsSize(*read, playerCount);
    if (!results || given < size) {
        memory.write<uint32_t>(inOutSize, size);
        return sys::kErrorInsufficientBuffer;
    }
    // Specs and players are captured by value because with a record the work runs in a later
    // frame, after this call's locals are gone. The views built inside point into the captured
    // specs.
    return sys::RunRequest(record, [specs = *read, players, results, given]() -> RequestOutcome {
        OnlineStore* store = Store();
        if (!store)
            return Failed(kHresultWriteFault);
        std::vector<ViewRows> views;
        for (const Spec& spec : specs)
            views.push_back(
                {&spec, store->boardSize(spec.viewId), store->rowsOf(spec.viewId, players)});
        if (!WriteResults(results, given, views))
            return Failed(kHresultBufferTooSmall);
        // Answers the number of players asked for, not the number of rows found.
        return Done(uint32_t(players.size()));
    });
}

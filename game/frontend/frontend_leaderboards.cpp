// The leaderboards: reading ten rows from a rank, ten around the player or the
// rows of the player's list (the machine's other profiles) with the player's
// own; the rows kept after a read (filtered, and sorted for the list); and the
// screen that shows them, pages, changes board and view and opens a player's
// card.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "game/core/game_online.h"
#include "game/core/pad_buttons.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/frontend_online.h"
#include "game/render/render_state.h"
#include "game/render/shaders.h"
#include "game/text/hud_text.h"
#include "game/text/numbered_names.h"
#include "game/text/string_rows.h"
#include "game/text/text_draw.h"
#include "platform/crt/crt.h"
#include "platform/online/online.h"
#include "platform/sys/sys_enumerate.h"
#include "platform/sys/sys_handles.h"
#include "platform/sys/sys_overlapped.h"
#include "platform/sys/sys_ui.h"
#include "platform/sys/users.h"
#include "runtime/log/logging.h"

namespace fe {

namespace {

// A view holds the board's total rows at offset 4, the rows delivered at 8 and the address of
// those rows at 12.
constexpr uint32_t kViewBytes = 16;
constexpr uint32_t kHighlight = 0xE0FF00FF;
constexpr uint32_t kCaption = 0x1EBBFFFF;

// Offsets in a row of the results.
constexpr uint32_t kRowPlayer = 0;
// A 32-bit rank. FilterRows treats 0 as a row without a rank.
constexpr uint32_t kRowRank = 8;
// A signed 64-bit value, while the table can show only 32 bits, so DrawRowLine clamps it.
constexpr uint32_t kRowRating = 16;
constexpr uint32_t kRowName = 24;
constexpr uint32_t kRowColumnCount = 40;
// Holds the address of the column array, not the columns, so RowValue checks that address before
// reading through it.
constexpr uint32_t kRowColumns = 44;
// The name field runs from offset 24 to 40, where the column count begins.
constexpr uint32_t kNameBytes = 16;

// Takes the field itself and zeroes it, so a second call does nothing and InResults sees that
// there is no buffer.
void FreeBlock(be<uint32_t>& block)
{
    if (block != 0u)
        crt::free(block);
    block = 0;
}

void SetSpec(int32_t board)
{
    StatsSpec& spec = Online().statsSpec;
    // A board outside the table leaves the previous view id in place. The columns below are set in
    // either case.
    if (board >= 0 && uint32_t(board) < kBoardCount)
        spec.viewId = kBoardViews[board];
    // RowValue reads the second column of a row, so asking for fewer than two would make the value
    // column show 0.
    spec.columnCount = 2;
    spec.columnIds[0] = 2;
    spec.columnIds[1] = 1;
}

// True when n bytes at a lie inside the results buffer.
bool InResults(GuestAddr a, uint32_t n)
{
    // The end is tested by subtraction because a + n could wrap past 32 bits. For a buffer at 1000
    // of 100 bytes and n = 16, address 1084 passes and 1085 fails, as 85 is more than 84.
    const OnlineGlobals& o = Online();
    const GuestAddr buffer = o.statsResults;
    const uint32_t size = o.statsResultsSize;
    return buffer != 0 && a >= buffer && n <= size && a - buffer <= size - n;
}

// The first view of the results, checked against the buffer; 0 when the
// results hold none.
GuestAddr FirstView()
{
    const vell::GuestMemory& m = vell::Memory();
    const GuestAddr buffer = Online().statsResults;
    // The results begin with a view count and the address of the views. Both words must lie in the
    // buffer before either is read.
    if (!InResults(buffer, 8) || m.read<uint32_t>(buffer) == 0)
        return 0;
    const GuestAddr view = m.read<uint32_t>(buffer + 4);
    return InResults(view, kViewBytes) ? view : 0;
}

// Checks the view but not the index. Callers must stay below rowCount, which TakeRows has already
// limited to the rows that fit in the buffer.
GuestAddr RowAddr(int32_t i)
{
    const GuestAddr view = FirstView();
    return view != 0 ? vell::Memory().read<uint32_t>(view + 12) + kRowBytes * uint32_t(i) : 0;
}

// The rows of a view that lie inside the buffer.
int32_t RowsInView(GuestAddr view)
{
    const vell::GuestMemory& m = vell::Memory();
    const uint32_t count = m.read<uint32_t>(view + 8);
    const GuestAddr rows = m.read<uint32_t>(view + 12);
    uint32_t n = 0;
    // Stops at the first row that does not fit whole. If 10 rows are announced and 7 fit, the
    // result is 7 and the difference is logged.
    while (n < count && InResults(rows + kRowBytes * n, kRowBytes))
        ++n;
    if (n < count)
        vell::Log(game_log::FrontEnd(), spdlog::level::warn,
                  "leaderboard results hold {} of the {} rows they announce", n, count);
    return int32_t(n);
}

// readStarted tells StartLeaderboardRead that the read went out, as FrontEnd_ReadLeaderboard
// returns nothing. requestInFlight marks the request as still to be collected.
void Started(OnlineGlobals& o, FrontEndGlobals& g)
{
    o.readStarted = 1;
    g.requestInFlight = 1;
}

// Removes the rows without a rank or a rating, moving the later rows down.
void FilterRows(GuestAddr rows)
{
    OnlineGlobals& o = Online();
    vell::GuestMemory& m = vell::Memory();
    // After a removal the index stays where it is, because the next row has just moved into that
    // slot and must be tested too.
    int32_t i = 0;
    while (i < o.rowCount) {
        const GuestAddr row = rows + kRowBytes * uint32_t(i);
        if (m.read<uint32_t>(row + kRowRank) != 0 && m.read<int64_t>(row + kRowRating) != 0) {
            ++i;
            continue;
        }
        // With 4 rows and i = 1, the 2 later rows move down by one. The ranges overlap, hence
        // memmove. When the last row goes, nothing moves and only the count drops.
        const int32_t after = o.rowCount - i - 1;
        if (after > 0)
            std::memmove(m.translate(row), m.translate(row + kRowBytes),
                         kRowBytes * uint32_t(after));
        o.rowCount = o.rowCount - 1;
    }
}

// Orders the rows by ascending rank (FrontEnd_CompareRows); at most 101 rows.
void SortRows(GuestAddr rows, int32_t count)
{
    // An insertion sort that swaps neighbours through a one-row buffer. It stops at the first pair
    // already in order, so rows that compare equal keep their sequence. The cost grows with the
    // square of the count, which is acceptable for a list this short.
    vell::GuestMemory& m = vell::Memory();
    std::array<uint8_t, kRowBytes> held{};
    for (int32_t i = 1; i < count; ++i) {
        int32_t j = i;
        while (j > 0 && FrontEnd_CompareRows(rows + kRowBytes * uint32_t(j - 1),
                                             rows + kRowBytes * uint32_t(j)) > 0) {
            uint8_t* a = m.translate(rows + kRowBytes * uint32_t(j - 1));
            std::memcpy(held.data(), a, kRowBytes);
            std::memcpy(a, a + kRowBytes, kRowBytes);
            std::memcpy(a + kRowBytes, held.data(), kRowBytes);
            --j;
        }
    }
}

// Turns a finished read into the rows on screen. It counts the rows that fit, filters them and,
// for the player list, also sorts them and selects the player's own row.
void TakeRows()
{
    FrontEndGlobals& g = Globals();
    OnlineGlobals& o = Online();
    vell::GuestMemory& m = vell::Memory();
    g.onlineBusy = 0;
    const GuestAddr view = FirstView();
    o.rowCount = view != 0 ? RowsInView(view) : 0;
    CloseEnumeration(g);
    o.firstRow = 0;
    // Without a view the address is 0, but rowCount is 0 as well, so neither FilterRows nor
    // SortRows touches it.
    const GuestAddr rows = view != 0 ? m.read<uint32_t>(view + 12) : 0u;
    FilterRows(rows);
    // The view gets the filtered count, so it agrees with rowCount. The board total at offset 4
    // stays as delivered, and the paging by rank relies on it.
    if (view != 0)
        m.write<uint32_t>(view + 8, uint32_t(int32_t(o.rowCount)));
    if (g.screen == fe_state::kListStatsWait) {
        // Only the list is sorted and searched here. The other reads start at row 0, and DrawTable
        // finds the player's row when asked to.
        SortRows(rows, o.rowCount);
        // TakePlayerList stores the player's own id directly after the list, so with 3 listed
        // players it is at index 3. The clamp keeps a stray count from indexing outside the table.
        const uint64_t own = o.playerIds[std::clamp<int32_t>(o.listCount, 0, kListMostPlayers)];
        // Falls back to the first row when the player's own row was filtered out.
        int32_t index = 0;
        for (int32_t i = 0; i < o.rowCount; ++i) {
            if (m.read<uint64_t>(rows + kRowBytes * uint32_t(i) + kRowPlayer) == own) {
                index = i;
                break;
            }
        }
        o.selectedRow = index;
        // Leaves up to five rows above the player's row. Index 8 starts the page at row 3, and
        // index 3 starts it at row 0.
        o.firstRow = std::max(index - 5, 0);
    }
    g.screen = fe_state::kLeaderboard;
}

// Second stage of the list view. It collects the listed player ids, adds the player's own and
// starts a statistics read for them all, which TakeRows finishes later.
void TakePlayerList()
{
    FrontEndGlobals& g = Globals();
    OnlineGlobals& o = Online();
    vell::GuestMemory& m = vell::Memory();
    // The failure outcome is set first. Each step below that fails simply falls through to message
    // box 4, and only a started read or an ended list replaces the screen.
    g.screen = fe_state::kMessageBox;
    g.request = 0;
    g.messageBox = 4;
    o.itemCount = 0;
    if (Sys_GetOverlappedResult(VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion),
                                VELL_GLOBAL_ADDR(::fe::OnlineBlock, itemCount), 0) == 0) {
        // The list holds at most what its buffer and the id table hold.
        const uint32_t capacity =
            o.listBuffer != 0u ? o.statsResultsSize / vell::online::kPlayerListEntrySize : 0u;
        // statsResultsSize still holds the size of the list buffer here, so the capacity has to be
        // worked out before the size is cleared for the next read.
        const uint32_t n = std::min({uint32_t(o.itemCount), capacity, kListMostPlayers});
        o.listCount = int32_t(n);
        o.playerIdOut = 0;
        Online_GetUserPlayerId(uint32_t(int32_t(g.userIndex)),
                               VELL_GLOBAL_ADDR(::fe::OnlineBlock, playerIdOut));
        // The own id goes in the slot after the list, so the reads below ask for n + 1 ids: 3
        // listed players make 4.
        o.playerIds[n] = o.playerIdOut;
        for (uint32_t i = 0; i < n; ++i)
            o.playerIds[i] =
                m.read<uint64_t>(o.listBuffer + vell::online::kPlayerListEntrySize * i);
        CloseEnumeration(g);
        FreeBlock(o.statsResults);
        SetSpec(o.board);
        o.statsResultsSize = 0;
        // This first call passes no buffer and a size of 0, so it only asks how much memory is
        // needed. The insufficient-buffer answer is therefore the one wanted, and any other leaves
        // the message box up.
        const uint32_t sized =
            Online_ReadStats(0, n + 1, VELL_GLOBAL_ADDR(::fe::OnlineBlock, playerIds), 1,
                             VELL_GLOBAL_ADDR(::fe::OnlineBlock, statsSpec),
                             VELL_GLOBAL_ADDR(::fe::OnlineBlock, statsResultsSize), 0, 0);
        if (sized == vell::online::kErrorInsufficientBuffer) {
            o.statsResults = crt::malloc(o.statsResultsSize);
            if (o.statsResults != 0u) {
                // Zeroed memory reads as a view count of 0, so FirstView finds no view if the read
                // delivers nothing.
                std::memset(m.translate(o.statsResults), 0, o.statsResultsSize);
                ClearCompletion();
                const uint32_t answer = Online_ReadStats(
                    0, n + 1, VELL_GLOBAL_ADDR(::fe::OnlineBlock, playerIds), 1,
                    VELL_GLOBAL_ADDR(::fe::OnlineBlock, statsSpec),
                    VELL_GLOBAL_ADDR(::fe::OnlineBlock, statsResultsSize), o.statsResults,
                    VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion));
                // A read refused at once would leave a cleared record that
                // reads as done over an empty buffer: the box shows instead.
                if (answer == vell::sys::kErrorIoPending || answer == 0) {
                    g.requestInFlight = 1;
                    g.screen = fe_state::kListStatsWait;
                }
            }
        }
    }
    // Also covers the path where the result could not be collected and the close above was not
    // reached.
    CloseEnumeration(g);
    // A list that ends without entries is not an error. The message box gives way to the board
    // with no rows, where DrawTable shows the no-scores notice.
    if (g.lastResult == int32_t(vell::sys::kErrorNoMoreItems)) {
        o.listCount = 0;
        o.firstRow = 0;
        o.rowCount = 0;
        g.onlineBusy = 0;
        g.screen = fe_state::kLeaderboard;
    }
}

// The player's own id (0 when the platform gives none).
uint64_t OwnPlayerId()
{
    OnlineGlobals& o = Online();
    // Cleared first because the result of the call is not checked, and an id left from an earlier
    // call could otherwise be returned.
    o.playerIdOut = 0;
    Online_GetUserPlayerId(uint32_t(int32_t(Globals().userIndex)),
                           VELL_GLOBAL_ADDR(::fe::OnlineBlock, playerIdOut));
    return o.playerIdOut;
}

void DrawText(GuestAddr text, uint32_t colour, uint32_t flags, float x, float y)
{
    Text_DrawString(CurrentFont(), text, colour, flags, x, y);
}

// The value column: the second column's 32-bit value, 0 when the row has no
// second column inside the results.
int32_t RowValue(GuestAddr row)
{
    const vell::GuestMemory& m = vell::Memory();
    if (m.read<uint32_t>(row + kRowColumnCount) < 2)
        return 0;
    // The address comes from the results themselves, so the whole second column must lie in the
    // buffer before its value at offset 16 is read.
    const GuestAddr column = m.read<uint32_t>(row + kRowColumns) + vell::online::kStatsColumnSize;
    return InResults(column, vell::online::kStatsColumnSize) ? m.read<int32_t>(column + 16) : 0;
}

void DrawRowLine(int32_t i, int32_t first, bool highlighted)
{
    FrontEndGlobals& g = Globals();
    OnlineGlobals& o = Online();
    const vell::GuestMemory& m = vell::Memory();
    const GuestAddr row = RowAddr(i);
    // Rows are 24 units apart starting at -107, so the tenth row on the page is at 24 * 9 - 107 =
    // 109.
    const float y = float(24 * (i - first) - 107);
    const uint32_t colour = highlighted ? kHighlight : kWhite;
    const uint32_t mark = highlighted ? 2u : 0u;
    // The mode stays set after the row is drawn. DrawTable returns it to 2 when the table is
    // finished.
    g.textLayout.listMode = highlighted ? 4 : 2;
    // All four columns share this buffer, so each text must be drawn before the next one is
    // formatted.
    const GuestAddr text = VELL_GLOBAL_ADDR(::fe::OnlineBlock, rowText);
    crt::sprintf(text, sizeof(o.rowText), img::LeaderboardRankFormat.addr,
                 m.read<uint32_t>(row + kRowRank));
    DrawText(text, colour, mark, img::LeaderboardColumnX[0], y);
    // At most 15 bytes are copied into 16 zeroed ones, so the name is terminated even when the
    // field has no zero byte.
    char name[kNameBytes] = {};
    m.readBytes(row + kRowName, {reinterpret_cast<uint8_t*>(name), kNameBytes - 1});
    crt::sprintf(text, sizeof(o.rowText), img::LeaderboardNameFormat.addr,
                 crt::FormatArg::Text(std::string(name)));
    DrawText(text, colour, mark, img::LeaderboardColumnX[1], y);
    crt::sprintf(text, sizeof(o.rowText), img::LeaderboardValueFormat.addr, RowValue(row));
    DrawText(text, colour, mark + 32, img::LeaderboardColumnX[2], y);
    // The column holds 32-bit values: a rating beyond them shows as the
    // nearest one rather than as its low bits (2^63 - 1 would read -1).
    const int64_t rating = m.read<int64_t>(row + kRowRating);
    Text_FormatThousands(int32_t(std::clamp<int64_t>(rating, INT32_MIN, INT32_MAX)), text);
    // Carries the same flag 16 as this column's heading in DrawTable, so a change to one needs the
    // same change to the other.
    DrawText(text, colour, mark | 16, img::LeaderboardColumnX[3], y);
}

void DrawTable(FrontEndGlobals& g, OnlineGlobals& o, const FrontEndContext& context, int32_t last)
{
    vell::GuestMemory& m = vell::Memory();
    // The id is looked up only while selectedRow is -1, which means the player's row has still to
    // be found on this page.
    uint64_t own = 0;
    if (o.selectedRow == -1)
        own = OwnPlayerId();
    BindPicture(PanelTexture(context));
    Shader_SelectVertexShader(0);
    Shader_SelectDrawingMode(26);
    Render_DrawQuad(img::LeaderboardTableWidth(), img::LeaderboardTableHeight(), 0x000000FF,
                    img::LeaderboardTableX(), img::LeaderboardTableY(), img::FrontEndQuadZ(), 0, 0);
    // The unsigned remainder keeps both indexes below kBoardCount, even for a negative or stray
    // value.
    const uint32_t view = uint32_t(int32_t(g.leaderboardView)) % kBoardCount;
    const uint32_t board = uint32_t(int32_t(o.board)) % kBoardCount;
    DrawText(RowText(img::ViewNameRows[view]), kCaption, 18, img::LeaderboardViewNameX(),
             img::LeaderboardViewNameY());
    DrawText(RowText(img::BoardNameRows[board]), kCaption, 2, img::LeaderboardBoardNameX(),
             img::LeaderboardBoardNameY());
    const float base = img::LeaderboardBaseScale();
    if (o.rowCount == 0) {
        // Longer notices get another scale. A text of 38 bytes takes scale A, while one of 40
        // passes both tests and ends with scale B.
        const size_t length = m.readString(RowText(text_row::kNoScores), 256).size();
        if (length > 36)
            SetFontScale(img::LeaderboardNoticeScaleA(), base);
        if (length > 39)
            SetFontScale(img::LeaderboardNoticeScaleB(), base);
        DrawText(RowText(text_row::kNoScores), kWhite, 1, img::LeaderboardNoticeX(),
                 img::LeaderboardNoticeY());
    } else {
        Text_SelectStyle(1);
        SetFontScale(img::LeaderboardHeadingScale(), img::LeaderboardHeadingScale());
        const uint32_t headingFlags[4] = {0, 0, 0, 16};
        for (uint32_t c = 0; c < 4; ++c)
            DrawText(RowText(text_row::kColumnRank + c), kWhite, headingFlags[c],
                     img::LeaderboardColumnX[c], img::LeaderboardHeadingY());
        SetFontScale(base, base);
        const int32_t first = o.firstRow;
        for (int32_t i = first; i < last; ++i) {
            const GuestAddr row = RowAddr(i);
            bool highlighted = i == o.selectedRow;
            // In the around-player view the first row with the own id becomes the selection, which
            // also ends the search. Its rank becomes the start rank, so paging goes on from there:
            // from rank 57, the right shoulder asks for rank 67 if the board is that long.
            if (o.selectedRow == -1 && g.leaderboardView == 1 &&
                m.read<uint64_t>(row + kRowPlayer) == own) {
                o.selectedRow = i;
                g.leaderboardStartRank = int32_t(m.read<uint32_t>(row + kRowRank));
                highlighted = true;
            }
            DrawRowLine(i, first, highlighted);
        }
    }
    SetFontScale(base, base);
    Text_SelectStyle(0);
    SetFontScale(base, base);
    // Undoes the mode a highlighted last row leaves behind.
    g.textLayout.listMode = 2;
}

// The board's total rows, from the results.
int32_t TotalRows()
{
    const GuestAddr view = FirstView();
    return view != 0 ? int32_t(vell::Memory().read<uint32_t>(view + 4)) : 0;
}

// The selection moves to the top only when the page really changes, so a press that lands on the
// same page keeps the selected row.
void MoveTop(OnlineGlobals& o, int32_t top)
{
    if (top != o.firstRow) {
        o.firstRow = top;
        o.selectedRow = top;
    }
}

// Input of the rows shown; true when a new read is wanted.
bool RowsInput(FrontEndGlobals& g, OnlineGlobals& o, int32_t last)
{
    // Up and down test this copy, while the later buttons test menuInput, which is cleared once a
    // press is used. At most one action is therefore taken per frame.
    const uint32_t input = g.menuInput;
    const int32_t view = g.leaderboardView;
    const int32_t first = o.firstRow;
    // Starts below 1 become 1, and an unchanged start asks for no read. A changed start switches
    // to view 0, since a page chosen by rank is no longer centred on the player.
    auto newStart = [&](int32_t start) {
        start = std::max(start, 1);
        if (start == g.leaderboardStartRank)
            return false;
        g.leaderboardStartRank = start;
        g.leaderboardView = 0;
        return true;
    };
    bool read = false;
    if (input & pad::kUp) {
        // The selection wraps within the page. With rows 10 to 16 shown, up from 10 goes to 16 and
        // down from 16 goes to 10. From -1, up selects the last row.
        o.selectedRow = o.selectedRow > first ? o.selectedRow - 1 : last - 1;
        g.menuInput = 0;
    } else if (input & pad::kDown) {
        o.selectedRow = o.selectedRow >= last - 1 ? first : o.selectedRow + 1;
        g.menuInput = 0;
    }
    if (g.menuInput & pad::kAccept) {
        g.menuInput = 0;
        // Only a row on the page can be opened: an empty page and a view
        // without the player's row have none selected.
        if (o.selectedRow >= first && o.selectedRow < last) {
            const uint64_t id = vell::Memory().read<uint64_t>(RowAddr(o.selectedRow) + kRowPlayer);
            // A nonzero answer means the card did not open, so message box 99 is shown. Otherwise
            // the screen waits for the card.
            if (Sys_ShowPlayerCardUI(uint32_t(int32_t(g.userIndex)), id) != 0) {
                g.screen = fe_state::kMessageBox;
                g.messageBox = 99;
            } else {
                g.screen = fe_state::kPlayerCardWait;
                o.guideOpened = 1;
            }
        }
    }
    if (g.menuInput & pad::kLeftShoulder) {
        g.menuInput = 0;
        // The rows of the list are all in memory, so this view pages by moving firstRow and needs
        // no new read.
        if (view == 2) {
            int32_t top = first - 10;
            if (top < 0)
                top = std::max(crt::trunc_sat(std::floor(float(int32_t(o.rowCount)) *
                                                         img::LeaderboardPageK1()) *
                                              img::LeaderboardPageK2()),
                               0);
            MoveTop(o, top);
        } else {
            // Start ranks 1 to 10 wrap to a start worked out from the board's total rows. Higher
            // ones step back by ten, so 25 becomes 15.
            const int32_t start =
                g.leaderboardStartRank <= 10
                    ? crt::trunc_sat(std::floor(float(TotalRows() - 1) * img::LeaderboardPageK1()) *
                                         img::LeaderboardPageK2() +
                                     img::LeaderboardPageK3())
                    : g.leaderboardStartRank - 10;
            read = newStart(start);
        }
    } else if (g.menuInput & pad::kRightShoulder) {
        g.menuInput = 0;
        if (view == 2) {
            MoveTop(o, o.rowCount >= first + 10 ? first + 10 : 0);
        } else {
            const int32_t start = g.leaderboardStartRank + 10;
            // Going past the end returns to rank 1. On a board of 25 rows, 11 leads to 21 and 21
            // leads back to 1. On one of 5 rows the start stays at 1, so newStart asks for no
            // read.
            read = newStart(TotalRows() < start ? 1 : start);
        }
    }
    return read;
}

void DrawFooter(bool online)
{
    Text_SelectStyle(1);
    // Offline there is no table to page, switch or open, so only the back hint is drawn.
    if (online) {
        const uint32_t rows[4] = {text_row::kBoardPageHint, text_row::kPlayerCardHint,
                                  text_row::kBoardViewHint, text_row::kBoardSwitchHint};
        // The page and view hints end at one x, one above the other.
        const uint32_t flags[4] = {16, 0, 16, 1};
        for (uint32_t k = 0; k < 4; ++k)
            DrawText(RowText(rows[k]), kWhite, flags[k], img::LeaderboardFooterX[k],
                     img::LeaderboardFooterY[k]);
    }
    DrawText(RowText(text_row::kBackFooter), kWhite, 1, img::LeaderboardFooterX[4],
             img::LeaderboardFooterY[4]);
    Text_SelectStyle(0);
}

} // namespace

// The wait screen tells which read has finished. The list view comes through here twice: first for
// the ids, in TakePlayerList, then for their statistics, in TakeRows.
void TakeLeaderboardRows(FrontEndContext&)
{
    const int32_t screen = Globals().screen;
    if (screen == fe_state::kLeaderboardWait || screen == fe_state::kListStatsWait)
        TakeRows();
    else if (screen == fe_state::kPlayerListWait)
        TakePlayerList();
}

// Starts the read for the current view and moves to the matching wait screen. On false the screen
// is unchanged and the caller decides where to go.
bool StartLeaderboardRead()
{
    FrontEndGlobals& g = Globals();
    OnlineGlobals& o = Online();
    const uint64_t own = OwnPlayerId();
    o.readStarted = 0;
    // The first argument selects the kind of read: a rank of 1 or more, 0 for the rows around a
    // player, or -1 for the player list. An unknown view starts nothing and gives false.
    switch (int32_t(g.leaderboardView)) {
    case 0:
        FrontEnd_ReadLeaderboard(g.leaderboardStartRank, 0, 0, o.board);
        break;
    case 1:
        FrontEnd_ReadLeaderboard(0, own, 0, o.board);
        break;
    case 2:
        FrontEnd_ReadLeaderboard(-1, own, uint32_t(int32_t(g.userIndex)), o.board);
        break;
    default:
        break;
    }
    if (o.readStarted != 1)
        return false;
    g.screen = g.leaderboardView == 2 ? fe_state::kPlayerListWait : fe_state::kLeaderboardWait;
    return true;
}

// Also used to reload after a change of page, board or view. When the read cannot start, it goes
// to failScreen and sets the view back to 2.
void OpenLeaderboards(const FrontEndContext& context, int32_t failScreen, bool selectRow)
{
    FrontEndGlobals& g = Globals();
    // Without an online sign-in the screen still opens, and LeaderboardStep draws the sign-in
    // notice in place of the table.
    if (SignInState(context) != int32_t(vell::sys::kSignedInOnline)) {
        g.screen = fe_state::kLeaderboard;
        return;
    }
    // For view 1 the row is not known until the rows arrive, so -1 tells DrawTable to look for it.
    if (selectRow)
        Online().selectedRow = g.leaderboardView == 1 ? -1 : 0;
    if (!StartLeaderboardRead()) {
        g.screen = failScreen;
        g.leaderboardView = 2;
    }
}

void LeaderboardStep(FrontEndContext& context)
{
    FrontEndGlobals& g = Globals();
    OnlineGlobals& o = Online();
    GameOnline_SetPresence(4, -1);
    if (g.returnScreen == fe_state::kPauseMenu)
        FrontEnd_DrawPanel();
    DrawText(RowText(img::MainMenuRows[1]), kWhite, 1, float(int32_t(g.menuX)),
             img::FrontEndTitleY());
    // The screen is also drawn while another state is active, such as a wait. Input is dropped
    // then, so no second read can start and cancel does nothing.
    if (g.screen != fe_state::kLeaderboard)
        g.menuInput = 0;
    const bool online = SignInState(context) == int32_t(vell::sys::kSignedInOnline);
    if (!online) {
        Text_DrawStringOnPanel(CurrentFont(), RowText(text_row::kSignInForBoards), kWhite, 1,
                               img::LeaderboardNoticeX(), img::LeaderboardNoticeY(),
                               img::FrontEndPanelCap(), img::FrontEndPanelHeight(),
                               img::FrontEndPanelWidth());
    } else {
        // One past the last row shown. With 23 rows and a first row of 20, the page holds rows 20
        // to 22.
        const int32_t last = std::min<int32_t>(o.rowCount, o.firstRow + 10);
        DrawTable(g, o, context, last);
        bool read = false;
        // An empty table skips the row input, but changing board or view and going back still work
        // below.
        if (o.rowCount > 0)
            read = RowsInput(g, o, last);
        // Steps through boards 0, 1 and 2 and back to 0, from rank 1 and in the same view. Ignored
        // when a page change has already asked for a read.
        if (!read && (g.menuInput & pad::kY)) {
            g.leaderboardStartRank = 1;
            o.board = o.board >= 2 ? 0 : o.board + 1;
            o.firstRow = 0;
            read = true;
        }
        if ((g.menuInput & pad::kX) || read) {
            // Must be worked out before menuInput is cleared. The view changes only if nothing
            // else asked for a read, so a board change keeps its view.
            const bool cycle = (g.menuInput & pad::kX) && !read;
            g.menuInput = 0;
            if (cycle) {
                g.leaderboardView = g.leaderboardView >= 2 ? 0 : g.leaderboardView + 1;
                g.leaderboardStartRank = 1;
            }
            OpenLeaderboards(context, int32_t(g.returnScreen), true);
        }
    }
    DrawFooter(online);
    // A press that started a read was cleared above, so the same frame cannot also leave the
    // screen.
    if (g.menuInput & pad::kCancel) {
        g.menuInput = 0;
        g.screen = int32_t(g.returnScreen);
        // The next visit starts from rank 1 in the player list view.
        g.leaderboardStartRank = 1;
        g.leaderboardView = 2;
    }
}

} // namespace fe

// Drops the previous results and starts one enumeration. A start above 0 reads by rank, 0 reads
// around playerId and -1 reads the list of user. Success shows only in readStarted, which stays 0
// when nothing was started.
void FrontEnd_ReadLeaderboard(int32_t start, uint64_t playerId, uint32_t user, int32_t board)
{
    using namespace fe;
    FrontEndGlobals& g = Globals();
    OnlineGlobals& o = Online();
    FreeBlock(o.statsResults);
    FreeBlock(o.listBuffer);
    SetSpec(board);
    o.readStarted = 0;
    CloseEnumeration(g);
    o.statsResultsSize = 0;
    // By now the buffers are freed and the enumeration closed, so a start below -1 serves as a
    // plain clean-up.
    if (start < -1)
        return;
    const GuestAddr size = VELL_GLOBAL_ADDR(::fe::OnlineBlock, statsResultsSize);
    const GuestAddr handle = VELL_GLOBAL_ADDR(::fe::FrontEndBlock, enumHandle);
    const GuestAddr spec = VELL_GLOBAL_ADDR(::fe::OnlineBlock, statsSpec);
    uint32_t created = 0;
    if (start > 0)
        created = Online_CreateStatsEnumeratorByRank(0, uint32_t(start), kRowsPerPage, 1, spec,
                                                     size, handle);
    else if (start == 0)
        created =
            Online_CreateStatsEnumeratorByPlayer(0, playerId, kRowsPerPage, 1, spec, size, handle);
    else
        created = Online_CreatePlayerListEnumerator(user, 0, kListMostPlayers, size, handle);
    const bool list = start == -1;
    // A rank or player read that cannot be created ends here with readStarted at 0, which
    // StartLeaderboardRead reports as a failure. Only the list goes on as if started.
    if (created != 0) {
        g.enumHandle = kNoHandle;
        if (list) {
            // No list: the next completion step finds it empty.
            ClearCompletion();
            o.listCount = 0;
            Started(o, g);
        }
        return;
    }
    // The size was filled in by the create call. The buffer stays in the shared state for the
    // completion step, and the next read frees it.
    const GuestAddr buffer = crt::malloc(o.statsResultsSize);
    (list ? o.listBuffer : o.statsResults) = buffer;
    if (list)
        o.listCount = 0;
    ClearCompletion();
    // A failed allocation is turned into an error code, so it takes the failure path below and
    // nothing is enumerated into a null buffer.
    const uint32_t answer = buffer != 0u
                                ? Sys_Enumerate(g.enumHandle, buffer, o.statsResultsSize, 0,
                                                VELL_GLOBAL_ADDR(::fe::FrontEndBlock, completion))
                                : vell::online::kErrorInsufficientBuffer;
    // Finished at once and still pending are treated alike: in both cases the rows are taken
    // later, by the completion step.
    if (answer == 0 || answer == vell::sys::kErrorIoPending) {
        // From here the completion step owns the outcome, and the enumeration stays open until
        // that step closes it.
        Started(o, g);
    } else if (answer == vell::sys::kErrorNoMoreItems) {
        // Having no items is a valid outcome, so it counts as started and the completion step
        // deals with the empty result.
        o.listCount = 0;
        Started(o, g);
    } else {
        FrontEnd_FormatBounded(VELL_GLOBAL_ADDR(::fe::OnlineBlock, messageText),
                               img::LeaderboardErrorFormat.addr, answer);
        vell::Log(game_log::FrontEnd(), spdlog::level::warn, "{}",
                  vell::Memory().readString(VELL_GLOBAL_ADDR(::fe::OnlineBlock, messageText),
                                            kFrontEndBoundedBytes));
        // The enumeration is closed here because no completion step will follow. readStarted is
        // still 0, so the caller sees the failure.
        CloseEnumeration(g);
    }
}

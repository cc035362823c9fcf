// The front end's online words and records: the one-player session of the
// end-of-run upload with the statistics it writes, the leaderboard reads and
// the rows they keep, and the texts of the end-of-run results. One guest block
// after the front end's globals (zero in the image), so the platform calls get
// their records by address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/core/front_end_context.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_globals.h"
#include "runtime/memory/guest_globals.h"

namespace fe {

inline constexpr uint32_t kBoardCount = 3;
// The view ids of leaderboards 0, 1 and 2.
inline constexpr uint32_t kBoardViews[kBoardCount] = {3, 1, 2};
inline constexpr uint32_t kListMostPlayers = 100;
inline constexpr uint32_t kRowBytes = 48;
inline constexpr uint32_t kRowsPerPage = 10;

// One user of a join or leave: the user index, the private-slot flag 16 bytes
// on and the player id 16 bytes further.
struct SessionUserList {
    be<uint32_t> userIndex;
    uint8_t pad0[12];
    be<uint32_t> privateFlag;
    uint8_t pad1[12];
    be<uint64_t> playerId;
};
static_assert(sizeof(SessionUserList) == 40);
static_assert(offsetof(SessionUserList, playerId) == 32);

// A statistics view of a write: the board's view id and its properties.
struct StatsViewRecord {
    be<uint32_t> viewId;
    be<uint32_t> propertyCount;
    be<uint32_t> properties;
};
static_assert(sizeof(StatsViewRecord) == 12);

// A property written to a view: its id, the data type and the value (a 32-bit
// value in the first four value bytes).
struct StatsPropertyRecord {
    be<uint32_t> id;
    uint8_t pad0[4];
    uint8_t type;
    uint8_t pad1[7];
    uint8_t value[8];
};
static_assert(sizeof(StatsPropertyRecord) == 24);

// The board read: its view id and the two columns, the rating (2) and the
// level reached (1).
struct StatsSpec {
    be<uint32_t> viewId;
    be<uint32_t> columnCount;
    be<uint16_t> columnIds[2];
};
static_assert(sizeof(StatsSpec) == 12);

struct OnlineGlobals {
    // The session (SessionHandle is in FrontEndGlobals).
    be<uint64_t> sessionInstanceId;            // SessionInstanceId
    uint8_t sessionInfo[16];                   // SessionInfo
    SessionUserList sessionUsers;              // SessionUserList
    StatsViewRecord sessionViews[kBoardCount]; // SessionStatsViews
    StatsPropertyRecord sessionProperties[2];  // SessionStatsProperties
    be<uint64_t> playerIdOut;                  // the player id a platform call writes
    // The leaderboard reads.
    StatsSpec statsSpec;                          // FrontEndStatsSpec
    be<int32_t> board;                            // FrontEndBoard
    be<uint32_t> statsResults;                    // FrontEndStatsResults
    be<uint32_t> statsResultsSize;                // the size word of the reads
    be<uint32_t> listBuffer;                      // FrontEndListBuffer
    be<int32_t> listCount;                        // FrontEndListCount
    be<uint32_t> itemCount;                       // the items a completed enumeration delivered
    be<uint64_t> playerIds[kListMostPlayers + 1]; // FrontEndPlayerIds
    be<int32_t> rowCount;                         // FrontEndRowCount
    be<int32_t> firstRow;                         // FrontEndFirstRow
    be<int32_t> selectedRow;                      // FrontEndSelectedRow
    be<int32_t> readStarted;                      // FrontEndReadStarted
    be<int32_t> guideOpened;                      // FrontEndGuideOpened
    char messageText[kFrontEndBoundedBytes];      // FrontEndMessageText
    // Texts of the leaderboard rows and of the results.
    char rowText[64];
    char textA[kFormatBufferBytes];
    char textB[kFormatBufferBytes];
    char ratingText[128];
};
static_assert(sizeof(OnlineGlobals) <= img::frontend_layout::kOnlineGlobalsSize);

using OnlineBlock = vell::GuestGlobals<OnlineGlobals, img::frontend_layout::kOnlineGlobals>;
inline OnlineGlobals& Online()
{
    return OnlineBlock::Get();
}

// Sessions (frontend_sessions.cpp): the next link of the upload chain after a
// completion of codes 10..18 (true when the leaderboard step follows), and the
// synchronous tear-down after a failure.
bool ContinueSession(FrontEndContext& context, uint32_t user);
void TearDownSession();

// Leaderboards (frontend_leaderboards.cpp): the rows or the player list of a
// finished read; the start of a read for the current view (true when it
// started); the screen of states 5, 12 and 13.
void TakeLeaderboardRows(FrontEndContext& context);
bool StartLeaderboardRead();
// Opens the leaderboards from a menu: a read for the current view (the
// selected row reset first when selectRow), failScreen when it cannot start;
// the not-online notice for a player who is not online.
void OpenLeaderboards(const FrontEndContext& context, int32_t failScreen, bool selectRow);
void LeaderboardStep(FrontEndContext& context);

// End-of-run results (frontend_results.cpp): screens 30 and 11.
void FrontEnd_ResultsStep(FrontEndContext& context);

} // namespace fe

// The online session of the end-of-run upload.
int32_t FrontEnd_CreateSession(uint32_t user);
int32_t FrontEnd_SessionStatsStep(int32_t user, int32_t step);
int32_t FrontEnd_EndSession(int32_t step);
// Starts a leaderboard read: start > 0 from that rank, 0 around the player,
// -1 the player list of the user.
void FrontEnd_ReadLeaderboard(int32_t start, uint64_t playerId, uint32_t user, int32_t board);

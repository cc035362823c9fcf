// The online services the title calls (profiles and their settings, awards,
// presence, sessions with statistics, leaderboards), kept on this machine in
// the services' database (online_store.h) under the user data root.
//
// Every call that is given a completion record answers 997 and completes in a
// later frame (vell::sys::StartRequest); without a record it runs at once and
// answers its status. Sized calls (no buffer, or one too small) answer 122 with
// the needed size and leave the record alone. Refusals (87 bad arguments, 1245
// user not signed in, 6 not a handle of the kind) are answered at once, with
// the record untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/sys/sys_results.h"
#include "runtime/memory/be.h"

namespace vell::kernel {
class AchievementManager;
}

namespace vell::online {

class OnlineStore;
struct SetAside;
enum class OpenFailure;

// The result words the services answer with (platform/sys/sys_results.h).
using sys::kErrorInsufficientBuffer;
using sys::kErrorInvalidHandle;
using sys::kErrorNotLoggedOn;
using sys::kHresultBufferTooSmall;
using sys::kHresultInvalidState;
using sys::kHresultWriteFault;

// The database of the services under the user data root.
std::filesystem::path DefaultDatabasePath();
// What the player is told (kernel::TellPlayer) when the database at path was
// made by a newer version: it is kept untouched and this run keeps nothing.
std::string NewerSavesNotice(const std::filesystem::path& path);
// What the player is told when the database at path could not be used and
// was moved aside (aside says where, and what of it was kept), and when no
// database could be opened there for a reason the player can mend (a full
// disk, a path too long); empty for other failures, which are only logged.
std::string SetAsideNotice(const std::filesystem::path& path, const SetAside& aside);
std::string UnopenedNotice(const std::filesystem::path& path, OpenFailure failure);

// Starts the services on the database at path (Online_NetStartup uses the
// default path; tests give their own). False when no database can be opened:
// the calls then refuse with a failure. Starting again while running keeps
// the open database.
bool StartServices(const std::filesystem::path& databasePath);
// Closes the database and drops requests still pending.
void StopServices();
bool ServicesRunning();
// The services' store (opened under the user data root on first use); null
// when there is none.
OnlineStore* ServiceStore();

// The achievement manager that shows awards (the toast and the awards
// overlay): the kernel state's unless one is given here (tests).
void UseAchievementManager(kernel::AchievementManager* manager);

// Publishes the first signed-in profile and its awards to the achievement
// manager (done on start-up and on every sign-in change).
void PublishSignedInProfile();

// Layout of the session information record Online_SessionCreate fills: the
// 64-bit session id, the creating user and the creation flags.
inline constexpr uint32_t kSessionInfoSize = 16;

// Properties of the statistics a session writes: the run's score (64-bit) and
// the level it reached (32-bit), with the type bytes of their records.
inline constexpr uint32_t kScoreProperty = 0x20000001;
inline constexpr uint32_t kLevelProperty = 0x10000002;
inline constexpr uint8_t kPropertyType32 = 1;
inline constexpr uint8_t kPropertyType64 = 2;

// Byte sizes of the records the calls read and write.
inline constexpr uint32_t kSettingRecordSize = 40;
inline constexpr uint32_t kStatsRowSize = 48;
inline constexpr uint32_t kStatsColumnSize = 24;
inline constexpr uint32_t kPlayerListEntrySize = 196;
inline constexpr uint32_t kLargestSetting = 4096;

} // namespace vell::online

// Starts the services (opens the database). 0, or a failure word.
uint32_t Online_NetStartup();
void Online_NetCleanup();

// The player id of a user (0 when the user has no profile or is signed out);
// 0, or 1245 for a user who is not signed in.
uint32_t Online_GetUserPlayerId(uint32_t user, vell::GuestAddr outId);

// Presence: a context value and a property value of the user.
uint32_t Online_SetUserContext(uint32_t user, uint32_t contextId, uint32_t value,
                               vell::GuestAddr record);
uint32_t Online_SetUserContextSync(uint32_t user, uint32_t contextId, uint32_t value);
uint32_t Online_SetUserProperty(uint32_t user, uint32_t propertyId, uint32_t size,
                                vell::GuestAddr value, vell::GuestAddr record);

// Unlocks awards: count records of two words {user, award id}.
uint32_t Online_WriteAchievements(uint32_t count, vell::GuestAddr awards, vell::GuestAddr record);

// Profile settings: reads the settings of ids (count words) into results,
// {count, pointer} then one 40-byte record per id in request order and the
// data; a setting never written comes back with type 0 and length 0.
uint32_t Online_ReadProfileSettings(uint32_t titleId, uint32_t user, uint32_t count,
                                    vell::GuestAddr ids, vell::GuestAddr inOutSize,
                                    vell::GuestAddr results, vell::GuestAddr record);
// Writes count 40-byte setting records {source, user +8, id +16, type +24,
// length +32, data pointer +36}, each kept as its bytes.
uint32_t Online_WriteProfileSettings(uint32_t user, uint32_t count, vell::GuestAddr settings,
                                     vell::GuestAddr record);

// Sessions: create, join, start, write statistics (buffered), flush (the
// buffered statistics reach the leaderboards), leave, end, delete. The handle
// is closed with Sys_CloseHandle.
uint32_t Online_SessionCreate(uint32_t flags, uint32_t user, uint32_t publicSlots,
                              uint32_t privateSlots, vell::GuestAddr outNonce,
                              vell::GuestAddr outInfo, vell::GuestAddr record,
                              vell::GuestAddr outHandle);
uint32_t Online_SessionJoin(uint32_t session, uint32_t count, vell::GuestAddr users,
                            vell::GuestAddr privateFlags, vell::GuestAddr record);
uint32_t Online_SessionStart(uint32_t session, uint32_t flags, vell::GuestAddr record);
uint32_t Online_SessionWriteStats(uint32_t session, uint64_t playerId, uint32_t viewCount,
                                  vell::GuestAddr views, vell::GuestAddr record);
uint32_t Online_SessionFlushStats(uint32_t session, vell::GuestAddr record);
uint32_t Online_SessionLeave(uint32_t session, uint32_t count, vell::GuestAddr users,
                             vell::GuestAddr record);
uint32_t Online_SessionEnd(uint32_t session, vell::GuestAddr record);
uint32_t Online_SessionDelete(uint32_t session, vell::GuestAddr record);

// Leaderboards: enumerations (read with Sys_Enumerate) of rows from a rank,
// of the rows around a player, and of the user's player list; and a read of
// the rows of given players.
uint32_t Online_CreateStatsEnumeratorByRank(uint32_t titleId, uint32_t firstRank, uint32_t rows,
                                            uint32_t specCount, vell::GuestAddr specs,
                                            vell::GuestAddr outSize, vell::GuestAddr outHandle);
uint32_t Online_CreateStatsEnumeratorByPlayer(uint32_t titleId, uint64_t playerId, uint32_t rows,
                                              uint32_t specCount, vell::GuestAddr specs,
                                              vell::GuestAddr outSize, vell::GuestAddr outHandle);
uint32_t Online_CreatePlayerListEnumerator(uint32_t user, uint32_t first, uint32_t maxItems,
                                           vell::GuestAddr outSize, vell::GuestAddr outHandle);
uint32_t Online_ReadStats(uint32_t titleId, uint32_t playerCount, vell::GuestAddr playerIds,
                          uint32_t specCount, vell::GuestAddr specs, vell::GuestAddr inOutSize,
                          vell::GuestAddr results, vell::GuestAddr record);

// The online services' store: one SQLite database under the user data root
// with the local profiles, their profile settings, awards and presence, the
// leaderboards and the content packages' index. Every change is one
// transaction; the database runs in write-ahead-log mode with full sync: the
// log is synced to the disk before a commit returns, so a record whose write
// reported success survives a killed process and a power cut.
//
// A file that is not a readable database of this program (damaged, or
// another program's) is set aside under a name that tells when, with a note
// beside it and the reason logged, and a new database takes its place. Of a
// damaged one, every row that still reads goes into the new database
// (salvage.h), and the log names what was kept and what was lost; when no
// new file can be written, the damaged one stays and the run keeps its saves
// in memory. A write-ahead log whose committed saves SQLite would drop is
// copied aside first and told. A database made by
// a newer version of this program is left untouched, its pending log and
// journal too (its version is read from their bytes, database_header.h): the
// store then keeps what it is given in memory only, for this run.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace vell::online {

inline constexpr int kSchemaVersion = 1;
// "VLON": the application id the database carries in its header.
inline constexpr int32_t kApplicationId = 0x564C4F4E;

struct StoredSetting {
    uint8_t type = 0;
    std::vector<uint8_t> data;
};

struct StoredAward {
    uint32_t id = 0;
    int64_t time = 0; // seconds since 1970
};

struct BoardRow {
    uint64_t playerId = 0;
    uint32_t rank = 0; // 1-based; 0 for a player without an entry
    std::string name;
    int64_t rating = 0;
    int32_t level = 0;
};

// One statistics write of a session: the board (view) and the values.
// A table of a damaged database and what of it was kept.
struct KeptTable {
    std::string table;
    uint64_t kept = 0; // rows copied into the new database
    bool whole = true; // false when some of its rows could not be read or kept
};

// A database that could not be used and was moved aside.
struct SetAside {
    std::filesystem::path to; // where it lies now
    std::string reason;       // why it could not be used
    // Damaged (else another program's, or one without this program's
    // tables): its rows were read, and tables tells what was kept.
    bool damaged = false;
    // Each table of the schema, with the rows kept of it.
    std::vector<KeptTable> tables;
    // The damaged file's list of tables read: else no table can tell that
    // it lost nothing, and the tables with no row kept may have had none.
    bool listed = true;
    // The write-ahead log beside the file was damaged (to is its copy; the
    // file itself is in use, without the saves the log lost).
    bool log = false;
    // The reading of the damaged file was stopped by its time bound.
    bool stopped = false;
    // Why the reading of the damaged file did not end at its damage (a read
    // error, no memory, a full temporary folder, an interrupt, the time
    // bound), when it did not: what was read is no verdict on the file, which
    // stays where it was for the next start to read again (to is empty), and
    // this run keeps its saves in memory, starting from what was read.
    std::string unread;
    // Of a damaged log: the tables whose saves its damaged part held, as far
    // as the pages of its frames tell (empty when they tell nothing).
    std::vector<std::string> logTables;
    // Why no new file could be written of what was read (empty when one
    // was): the damaged file then stays where it was for the next start to
    // try again, to is empty, and this run keeps its saves in memory.
    std::string unwritten;
    bool diskFull = false; // the cause of unwritten is a disk without room
    // A start stopped while it made the new file (killed) left it finished:
    // this start put it in place, and tables is empty (the note beside to
    // says what was kept).
    bool finishedEarlier = false;
};

// Why Open made no store at all.
enum class OpenFailure {
    Opened,      // it did make one
    DiskFull,    // the database or its side files cannot be made or written: no room
    PathTooLong, // the path is longer than SQLite opens
    NotAFile,    // a folder, a named pipe or a device stands in its place
    Unreadable,  // reading it failed (an I/O error): it is left as it is
    Other,
};

struct BoardWrite {
    uint32_t viewId = 0;
    uint64_t playerId = 0;
    std::string name;
    int64_t rating = 0;
    int32_t level = 0;
};

class OnlineStore {
  public:
    // Opens (or makes) the database at path; a database that cannot be used
    // is moved aside first. Null when no database can be opened at all, with
    // the cause in failure when given (a full disk or a path too long is then
    // logged in those words, and nothing is moved aside). A
    // database under folder (the user data folder) that is a symbolic link
    // leading out of it, or whose log, shared-memory, journal or opening lock
    // file is, is not touched: the store then keeps this run's data in memory.
    static std::unique_ptr<OnlineStore> Open(const std::filesystem::path& path,
                                             const std::filesystem::path& folder = {},
                                             OpenFailure* failure = nullptr);
    ~OnlineStore();
    OnlineStore(const OnlineStore&) = delete;
    OnlineStore& operator=(const OnlineStore&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // True when the store keeps its data in the file at path(); false for a
    // store in memory (a newer version's file, a link out of the folder).
    bool onDisk() const { return onDisk_; }
    // Where the last unusable database was moved (empty when none was).
    const std::filesystem::path& movedAside() const { return movedAside_; }
    // The database this opening moved aside, and what of it was kept.
    const std::optional<SetAside>& setAside() const { return setAside_; }
    // The damaged write-ahead log this opening copied aside.
    const std::optional<SetAside>& damagedLog() const { return damagedLog_; }
    // True when the file at path() was made by a newer version and is left
    // as it is: nothing this store keeps outlives it.
    bool keptNewer() const { return keptNewer_; }
    // Why the last write that failed failed, in SQLite's words: the first
    // error of its statements or its commit (a full disk says "database or
    // disk is full"). Beyond a statement SQLite refuses to prepare, the store
    // logs no failed write: its caller logs this once.
    const std::string& lastError() const { return lastError_; }

    // Profiles: the four local users as last seen.
    bool putProfile(uint32_t slot, uint64_t playerId, const std::string& name, uint32_t signin);

    // Profile settings of a player, kept as their bytes.
    std::optional<StoredSetting> setting(uint64_t playerId, uint32_t settingId);
    bool putSetting(uint64_t playerId, uint32_t settingId, const StoredSetting& setting);
    // Several settings in one transaction: all of them are kept, or none.
    bool putSettings(uint64_t playerId,
                     const std::vector<std::pair<uint32_t, StoredSetting>>& settings);

    // Awards: true when the award is newly unlocked (false when it was
    // unlocked before or the write failed).
    bool unlockAward(uint64_t playerId, uint32_t awardId, int64_t time, bool* newlyUnlocked);
    std::vector<StoredAward> awards(uint64_t playerId);

    // Presence: context (kind 0) and property (kind 1) values.
    bool putPresence(uint64_t playerId, uint32_t kind, uint32_t key, int64_t value);
    std::optional<int64_t> presence(uint64_t playerId, uint32_t kind, uint32_t key);

    // Leaderboards. A write keeps the player's best rating (its time decides
    // ties: the earlier one ranks higher) and the highest level. All writes of
    // one call commit together.
    bool writeBoards(const std::vector<BoardWrite>& writes);
    uint32_t boardSize(uint32_t viewId);
    // Rows from a 1-based rank, in rank order.
    std::vector<BoardRow> rowsFrom(uint32_t viewId, uint32_t firstRank, uint32_t count);
    // The rank of a player on the board, 0 when it has no entry.
    uint32_t rankOf(uint32_t viewId, uint64_t playerId);
    // One row per player in the order given; players without an entry get
    // rank 0 and rating 0.
    std::vector<BoardRow> rowsOf(uint32_t viewId, const std::vector<uint64_t>& players);

    // Content packages: the descriptor bytes by player and file name.
    bool putContent(uint64_t playerId, const std::string& fileName, uint32_t deviceId,
                    const std::vector<uint8_t>& descriptor);
    std::vector<std::vector<uint8_t>> contents(uint64_t playerId, uint32_t deviceId);
    // Drops a package from the index (true when it was not there either).
    bool removeContent(uint64_t playerId, const std::string& fileName);
    // Every package of the index: its player and file name.
    std::vector<std::pair<uint64_t, std::string>> contentIndex();

    // A full integrity check (tests and diagnostics).
    bool checkIntegrity();

  private:
    OnlineStore(sqlite3* db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}
    static std::unique_ptr<OnlineStore> KeepNewer(const std::filesystem::path& path,
                                                  const std::string& reason);
    static std::unique_ptr<OnlineStore> OpenInMemory(const std::filesystem::path& path);
    // The steps of Open once the files are known to be this version's or
    // none: examines the file, and moves aside or salvages one that cannot
    // be used.
    static std::unique_ptr<OnlineStore> OpenExamined(const std::filesystem::path& path,
                                                     std::optional<SetAside> setAside,
                                                     std::optional<SetAside> damagedLog,
                                                     OpenFailure* failure);
    // A store on the connection, with what the opening set aside.
    static std::unique_ptr<OnlineStore> Made(sqlite3* db, const std::filesystem::path& path,
                                             std::optional<SetAside> setAside,
                                             std::optional<SetAside> damagedLog, bool onDisk,
                                             OpenFailure* failure);
    bool exec(const char* sql);
    // Keeps the connection's error message as lastError(); false.
    bool failed();

    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    std::filesystem::path movedAside_;
    std::optional<SetAside> setAside_;
    std::optional<SetAside> damagedLog_;
    std::string lastError_;
    bool keptNewer_ = false;
    bool onDisk_ = false;
};

// Writes the pending write-ahead log of the database at path into the file
// and empties the log, through a connection of its own, so that the next
// start finds nothing pending: a close that ends the process at once runs no
// destructor, and SQLite merges the log only when the last connection closes.
// Safe on any thread while an OnlineStore of the same file is in use on
// another; waits at most about a second for a transaction in progress. False,
// with the cause logged, when the log could not be merged and emptied (the
// next start then reads it, as after a crash).
bool CheckpointDatabase(const std::filesystem::path& path);

// How long reading a damaged database may take at most (20 s); what was
// read by then is kept. For tests.
void SetSalvageTimeBound(std::chrono::milliseconds bound);

// For tests: called with what the reading of a damaged database gave, before
// the store decides on it (a test sets the cause a real disk gives rarely).
struct SalvagedRows;
void SetSalvageReadHookForTests(std::function<void(SalvagedRows&)> hook);

// The longest database path the store opens, in bytes (SQLite's bound on a
// path, less its longest side file's suffix).
size_t LongestDatabasePath();

} // namespace vell::online

// Reading what still reads of a damaged database of the store, and putting
// it in the damaged file's place.
//
// The rows are read through SQLite's recovery extension from a read-only
// connection (the damaged file, its log and its journal stay exactly as
// they were found): it reads every b-tree page it can reach from the
// schema, and the leaf pages it cannot reach (under a damaged root or
// branch page, or when the schema itself is lost) into a lost-and-found
// table, whose rows are put back in the table whose column types they have.
// The rows go into a database in memory with the store's schema, which the
// session runs on if no new file can be written. The file's header and
// schema text are not taken from it: the reading (salvage_reading.cpp) uses
// the header the store writes and the store's own tables, and checks every
// row against them.
//
// The new file is made whole and synced under a name of its own before the
// damaged file moves: the damaged file and its log are first linked (or
// copied) to their set-aside names with a note beside them, then the new
// file takes the damaged one's name. A start killed at any moment finds the
// damaged file where it was (and salvages it again), or the finished new
// file under its ready name (FinishEarlierSalvage then puts it in place).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/online/online_store.h"

struct sqlite3;

namespace vell::online {

// A column of the store's schema: its name, its declared type as typeof()
// names values ("integer", "text", "blob") and its place in the table's
// primary key (1, 2, ...; 0 for a column outside the key): the game writes
// its rows by that key, and a table without it keeps one more row on every
// save. The schema's tables, each with its columns.
struct SchemaColumn {
    std::string name;
    std::string type;
    int64_t keyPlace = 0;
};
using SchemaColumns = std::vector<std::pair<std::string, std::vector<SchemaColumn>>>;

struct CloseDatabase {
    void operator()(sqlite3* db) const;
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// What reading a damaged database gave.
struct SalvagedRows {
    Database db;                   // in memory, with the store's schema and every row kept
    std::vector<KeptTable> tables; // each table of the schema: its rows kept, and whether whole
    bool listed = false;           // the damaged file's list of tables read
    bool stopped = false;          // the time bound ended the reading before its end
    uint64_t found = 0;            // rows put back from pages no table reached
    std::string error;             // why nothing could be read, when nothing could
    std::string failure; // a cause other than the file's damage ended the reading (a read error, no
                         // memory, a full temporary folder, an interrupt): the damaged file must
                         // stay where it is
};

// Reads every row that still reads in the damaged database at path, within
// bound. schema is the store's schema (its CREATE statements), tables what
// it makes.
SalvagedRows ReadDamaged(const std::filesystem::path& path, const char* schema,
                         const SchemaColumns& tables, std::chrono::milliseconds bound);

// True when the schema of the file at path, read with the header the store
// always writes in place of the file's own, lists every table of tables:
// the store's file, whatever its header says.
bool ListsStoreSchema(const std::filesystem::path& path, const SchemaColumns& tables);

// For tests: the recovery runs the schema text of the damaged file (as it
// would without the store's own statements), so that a test sees what the
// authorizers of its connections refuse.
void RunDamagedSchemaTextForTests(bool run);

// For tests: every read of a damaged file (or its log) by ReadDamaged or
// ListsStoreSchema from the from-th on fails with EIO; 0 fails none.
void FailDamagedReadsFromForTests(uint64_t from);

// How putting the rows in place went.
struct Replaced {
    bool done = false;
    std::filesystem::path aside; // where the damaged file lies now (when done)
    std::string error;           // why not, when not done
    bool diskFull = false;       // the cause is a disk without room (or a file size limit)
};

// Writes rows into a new file, sets the damaged file at path (and its log)
// aside under a name of the date and time with a note beside it, and puts
// the new file in its place. On any failure the damaged file stays where it
// is, and nothing of the new file is left.
Replaced ReplaceWithSalvage(const std::filesystem::path& path, SalvagedRows& rows,
                            const std::string& reason);

// Ends what a killed start's salvage left: removes a new file that was not
// finished, and puts a finished one in place of the damaged file. When it
// put one in place: where the damaged file lies (the latest set-aside file,
// whose note says what was kept); else empty.
std::filesystem::path FinishEarlierSalvage(const std::filesystem::path& path);

// Copies a damaged write-ahead log aside, synced, with a note beside it;
// the copy's path, or empty with the cause in error.
std::filesystem::path CopyLogAside(const std::filesystem::path& path, const std::string& reason,
                                   std::string& error, bool& diskFull);

// True when a failed write's system cause (0 when none is known) is a disk
// without room: ENOSPC or EDQUOT, or none left on the file system of folder.
// A file size limit (EFBIG) is a cause of its own.
bool NoRoom(int cause, const std::filesystem::path& folder);

// The name a file set aside at path gets: path.unusable-<local date and
// time>, with -1, -2, ... when that name is taken.
std::filesystem::path AsideName(const std::filesystem::path& path);

// Writes the note beside a file set aside ("<aside>.txt"), synced; false
// when it could not be written (the set-aside stands without it).
bool WriteAsideNote(const std::filesystem::path& aside, const std::string& text);

// What a log line says of the tables: the rows each kept, then those that
// lost rows ("awards 3, board_rows 0, settings 12; lost rows: board_rows").
std::string KeptList(const std::vector<KeptTable>& tables);

// For tests: called at each step of ReplaceWithSalvage ("built", "aside",
// "ready", "placed"), so that a test can end the process there.
void SetSalvageStepHookForTests(std::function<void(const char*)> hook);

} // namespace vell::online

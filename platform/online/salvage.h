// Reading what still reads of a damaged database of the store (replacement.h
// puts it in the damaged file's place).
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

// What a log line says of the tables: the rows each kept, then those that
// lost rows ("awards 3, board_rows 0, settings 12; lost rows: board_rows").
std::string KeptList(const std::vector<KeptTable>& tables);

} // namespace vell::online

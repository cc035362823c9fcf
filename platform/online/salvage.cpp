#include "platform/online/salvage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sqlite3recover.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell::online {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void CloseDatabase::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

namespace {

// A name in SQL, its quotes doubled: names read from a damaged file are
// bytes of that file.
std::string Quoted(const std::string& name)
{
    std::string out = "\"";
    for (const char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

bool Exec(sqlite3* db, const std::string& sql, std::string* error = nullptr)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// The first column of the first row of a query, when it has one.
std::optional<int64_t> Integer(sqlite3* db, const std::string& sql, const std::string& bound = {})
{
    sqlite3_stmt* stmt = nullptr;
    std::optional<int64_t> out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        (bound.empty() || sqlite3_bind_text(stmt, 1, bound.data(), int(bound.size()),
                                            SQLITE_TRANSIENT) == SQLITE_OK) &&
        sqlite3_step(stmt) == SQLITE_ROW)
        out = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return out;
}

std::vector<std::string> Texts(sqlite3* db, const std::string& sql, const std::string& bound = {})
{
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        if (!bound.empty())
            sqlite3_bind_text(stmt, 1, bound.data(), int(bound.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(stmt, 0);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
    }
    sqlite3_finalize(stmt);
    return out;
}

// A column of the store's schema and the type its values have.
struct Column {
    std::string name;
    std::string type;   // "integer", "text" or "blob", as typeof() names them
    bool rowid = false; // the table's INTEGER PRIMARY KEY: the row's rowid
};
struct Table {
    std::string name;
    std::vector<Column> columns;
};

std::vector<Table> TablesOf(const SchemaColumns& schema)
{
    std::vector<Table> tables;
    for (const auto& [name, columns] : schema) {
        Table table{name, {}};
        const auto keys = std::count_if(columns.begin(), columns.end(),
                                        [](const SchemaColumn& c) { return c.keyPlace > 0; });
        // Only a lone INTEGER PRIMARY KEY is the rowid.
        for (const SchemaColumn& column : columns)
            table.columns.push_back({column.name, column.type,
                                     column.keyPlace > 0 && keys == 1 && column.type == "integer"});
        tables.push_back(std::move(table));
    }
    return tables;
}

// How many rows a table of the damaged file holds, as the first of its
// b-trees that reads to its end counts them: the table's own, else one of
// its indexes (each holds one entry a row). Nothing when none reads.
std::optional<int64_t> RowsOf(sqlite3* in, const std::string& table)
{
    if (auto n = Integer(in, "SELECT count(rowid) FROM " + Quoted(table) + " NOT INDEXED"))
        return n;
    for (const std::string& index : Texts(in, "SELECT name FROM pragma_index_list(?1)", table))
        if (auto n = Integer(in, "SELECT count(rowid) FROM " + Quoted(table) + " INDEXED BY " +
                                     Quoted(index)))
            return n;
    return std::nullopt;
}

// The statements the recovery gives, run on the database in memory that
// collects what it found. Only table definitions and rows are taken (the
// recovery's own transaction and settings are not, and neither are the
// damaged file's indexes, views and triggers), each as one statement.
struct Collector {
    sqlite3* found = nullptr;
    Clock::time_point deadline;
    bool late = false;
};

bool StartsWith(const char* text, const char* word)
{
    return sqlite3_strnicmp(text, word, int(std::strlen(word))) == 0;
}

int Collect(void* context, const char* sql)
{
    auto& c = *static_cast<Collector*>(context);
    if (Clock::now() > c.deadline) {
        c.late = true;
        return 1;
    }
    while (*sql == ' ' || *sql == '\n' || *sql == '\t' || *sql == '\r')
        ++sql;
    if (!StartsWith(sql, "INSERT") && !StartsWith(sql, "CREATE TABLE"))
        return 0;
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(c.found, sql, -1, &stmt, &tail) == SQLITE_OK && stmt) {
        while (tail && (*tail == ' ' || *tail == ';' || *tail == '\n'))
            ++tail;
        if (!tail || !*tail)
            sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    return 0;
}

// Refuses what the recovered statements may not do in the collecting
// database: attach another file, change a setting.
int Guard(void*, int action, const char*, const char*, const char*, const char*)
{
    return action == SQLITE_ATTACH || action == SQLITE_DETACH || action == SQLITE_PRAGMA
               ? SQLITE_DENY
               : SQLITE_OK;
}

std::atomic<unsigned> salvageCount{0};

// The rows of the lost-and-found table that have a table's shape: as many
// fields as it has columns, a rowid, and each value of its column's type
// (the INTEGER PRIMARY KEY, which the record keeps as NULL, is the rowid).
std::string LostRowsOf(const Table& table, const std::string& lost)
{
    std::string values;
    std::string where = "nfield = " + std::to_string(table.columns.size()) + " AND id IS NOT NULL";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const Column& column = table.columns[i];
        const std::string field = "c" + std::to_string(i);
        values += (i ? ", " : "") + (column.rowid ? std::string("id") : field);
        where += " AND typeof(" + field + ") = '" + (column.rowid ? "null" : column.type) + "'";
    }
    return "SELECT " + values + " FROM found." + Quoted(lost) + " WHERE " + where;
}

// Fills in what was kept of each table: its rows in the kept database, and
// whether they are all it had (expected, where a b-tree of the damaged file
// counted them).
void Counted(SalvagedRows& out, const std::vector<Table>& tables,
             const std::vector<std::optional<int64_t>>& expected)
{
    bool any = false;
    for (size_t i = 0; i < tables.size(); ++i) {
        const auto rows = Integer(out.db.get(), "SELECT count(*) FROM " + Quoted(tables[i].name));
        KeptTable t{tables[i].name, uint64_t(rows.value_or(0)), false};
        t.whole =
            !out.stopped && i < expected.size() && expected[i] && int64_t(t.kept) >= *expected[i];
        any = any || t.kept > 0;
        out.tables.push_back(std::move(t));
    }
    if (any)
        out.error.clear();
}

} // namespace

SalvagedRows ReadDamaged(const fs::path& path, const char* schema, const SchemaColumns& columns,
                         std::chrono::milliseconds bound)
{
    SalvagedRows out;
    const std::vector<Table> tables = TablesOf(columns);
    Collector collector;
    collector.deadline = Clock::now() + bound;

    // The rows kept, in the store's own schema: whatever else fails, the
    // run has this database to go on with.
    sqlite3* kept = nullptr;
    std::string error;
    if (sqlite3_open_v2(":memory:", &kept, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) !=
            SQLITE_OK ||
        !Exec(kept,
              std::string(schema) + "PRAGMA application_id=" + std::to_string(kApplicationId) +
                  ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";",
              &error)) {
        out.error = kept ? sqlite3_errmsg(kept) : "no memory";
        sqlite3_close(kept);
        return out; // no database at all: nothing can be kept
    }
    out.db.reset(kept);

    // The damaged file read-only: what is set aside is the bytes found.
    sqlite3* in = nullptr;
    if (sqlite3_open_v2(path.c_str(), &in, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        out.error = in ? sqlite3_errmsg(in) : "cannot be opened";
        sqlite3_close(in);
        Counted(out, tables, {});
        return out;
    }
    const Database input(in);
    // A stop by the bound is the bound's (stopped), never an interrupt.
    sqlite3_progress_handler(
        in, 1000,
        [](void* context) {
            auto& c = *static_cast<Collector*>(context);
            c.late = c.late || Clock::now() > c.deadline;
            return c.late ? 1 : 0;
        },
        &collector);
    Exec(in, "PRAGMA writable_schema=ON");
    out.listed = Integer(in, "SELECT count(*) FROM sqlite_master").has_value();
    std::vector<std::optional<int64_t>> expected;
    for (const Table& table : tables)
        expected.push_back(out.listed ? RowsOf(in, table.name) : std::nullopt);

    // What the recovery finds, in a database in memory that a second
    // connection attaches by name.
    const std::string name = "file:vell-salvage-" + std::to_string(::getpid()) + "-" +
                             std::to_string(salvageCount++) + "?mode=memory&cache=shared";
    sqlite3* found = nullptr;
    if (sqlite3_open_v2(name.c_str(), &found,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK) {
        out.error = found ? sqlite3_errmsg(found) : "no memory";
        sqlite3_close(found);
        Counted(out, tables, expected);
        return out;
    }
    const Database foundDb(found);
    sqlite3_set_authorizer(found, Guard, nullptr);
    collector.found = found;
    if (!Exec(found, "BEGIN", &error))
        out.failure = "the rows found cannot be gathered: " + error;
    sqlite3_recover* recover = sqlite3_recover_init_sql(in, "main", Collect, &collector);
    if (recover) {
        char lost[] = "vell_lost_and_found";
        sqlite3_recover_config(recover, SQLITE_RECOVER_LOST_AND_FOUND, lost);
        while (sqlite3_recover_step(recover) == SQLITE_OK)
            if (Clock::now() > collector.deadline) {
                collector.late = true;
                break;
            }
        if (!collector.late && sqlite3_recover_errcode(recover) != SQLITE_OK) {
            const char* message = sqlite3_recover_errmsg(recover);
            out.error = message ? message : sqlite3_errstr(sqlite3_recover_errcode(recover));
        }
        sqlite3_recover_finish(recover);
    } else
        out.error = "no memory";
    if (!Exec(found, "COMMIT", &error) && out.failure.empty())
        out.failure = "the rows found cannot be gathered: " + error;
    out.stopped = collector.late;
    if (out.stopped && out.error == sqlite3_errstr(SQLITE_INTERRUPT))
        out.error.clear();

    // A found database that cannot be attached holds rows all the same: that
    // is no loss of the file's.
    sqlite3_stmt* attach = nullptr;
    int attached = sqlite3_prepare_v2(kept, "ATTACH ?1 AS found", -1, &attach, nullptr);
    if (attached == SQLITE_OK) {
        sqlite3_bind_text(attach, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        attached = sqlite3_step(attach) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    }
    if (attached != SQLITE_OK && out.failure.empty())
        out.failure = std::string("the rows found cannot be gathered: ") + sqlite3_errmsg(kept);
    sqlite3_finalize(attach);
    const std::vector<std::string> lostTables =
        Texts(kept, "SELECT name FROM found.sqlite_master WHERE type='table' AND name LIKE "
                    "'vell\\_lost\\_and\\_found%' ESCAPE '\\'");
    if (!Exec(kept, "BEGIN", &error) && out.failure.empty())
        out.failure = "the rows read cannot be kept: " + error;
    for (const Table& table : tables) {
        const std::vector<std::string> present =
            Texts(kept, "SELECT name FROM pragma_table_info(?1, 'found')", table.name);
        std::string columns;
        for (const Column& column : table.columns)
            if (std::find(present.begin(), present.end(), column.name) != present.end())
                columns += (columns.empty() ? "" : ", ") + Quoted(column.name);
        if (!columns.empty())
            Exec(kept, "INSERT OR IGNORE INTO main." + Quoted(table.name) + "(" + columns +
                           ") SELECT " + columns + " FROM found." + Quoted(table.name));
        std::string all;
        for (const Column& column : table.columns)
            all += (all.empty() ? "" : ", ") + Quoted(column.name);
        for (const std::string& lost : lostTables) {
            const auto fields = Integer(kept,
                                        "SELECT count(*) FROM pragma_table_info(?1, 'found') "
                                        "WHERE name GLOB 'c[0-9]*'",
                                        lost);
            if (!fields || size_t(*fields) < table.columns.size())
                continue;
            if (Exec(kept, "INSERT OR IGNORE INTO main." + Quoted(table.name) + "(" + all + ") " +
                               LostRowsOf(table, lost)))
                out.found += uint64_t(sqlite3_changes(kept));
        }
    }
    // The leaderboards' order counter goes on from the highest order kept,
    // so that a later equal score still ranks below the earlier ones.
    Exec(kept, "INSERT INTO counters(name, value) SELECT 'board_seq', max(seq) FROM board_rows "
               "HAVING count(*) > 0 ON CONFLICT(name) DO UPDATE SET value=max(value, "
               "excluded.value)");
    if (!Exec(kept, "COMMIT", &error) && out.failure.empty())
        out.failure = "the rows read cannot be kept: " + error;
    Exec(kept, "DETACH found");

    Counted(out, tables, expected);
    return out;
}

std::string KeptList(const std::vector<KeptTable>& tables)
{
    std::string kept;
    std::string lost;
    for (const KeptTable& t : tables) {
        kept += (kept.empty() ? "" : ", ") + t.table + " " + std::to_string(t.kept);
        if (!t.whole)
            lost += (lost.empty() ? "" : ", ") + t.table;
    }
    return kept + "; lost rows: " + (lost.empty() ? "none" : lost);
}

} // namespace vell::online

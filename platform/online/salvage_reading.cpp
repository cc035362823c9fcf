// ReadDamaged: reading what still reads of a damaged database of the store.
//
// The reading goes in five steps, each a function below:
//  1. OpenDamaged opens the file read-only through a DamagedFileView, which
//     serves the header the store always writes in place of the file's own;
//     the page size is found by trying the store's first.
//  2. CountTrees counts each table's rows as the first of its b-trees that
//     reads to its end counts them: the rows the table had, when one does.
//  3. Recover runs SQLite's recovery extension into a database in memory.
//     Its tables are made of the store's own columns (by place, never by the
//     text the file holds, which is never run), with a check of each value's
//     type and one more column that only a record with more fields fills, so
//     that a row of another shape is left out. A schema row the store does
//     not know makes nothing; its pages are read as pages no table reaches,
//     into the lost-and-found table. Every connection the recovery opens has
//     an authorizer that allows only what the recovery does at its stage,
//     and the progress handler of the time bound.
//  4. Keep puts the rows into the store's schema: first those read through
//     each table's b-trees, then those of its shape from pages no table
//     reached. Two copies of a key that differ make the table one kept in
//     part; the copy a normal read of the damaged file gives wins.
//  5. Ended says why the reading ended: its end, the time bound (stopped) or
//     a cause that is not the file's damage (failure: a read error, no
//     memory, no room for temporary files, an interrupt).
#include <fcntl.h>
#include <sqlite3.h>
#include <sqlite3recover.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "platform/online/damaged_file_view.h"
#include "platform/online/database_header.h"
#include "platform/online/salvage.h"

namespace vell::online {

namespace fs = std::filesystem;

namespace {
namespace reading {

using Clock = std::chrono::steady_clock;

// The store sets no page size: its files have SQLite's default.
constexpr uint32_t kStorePageSize = 4096;
constexpr const char* kLostAndFound = "vell_lost_and_found";
// The column after a table's own in the recovery's tables: only a record
// with more fields than the table has columns fills it.
constexpr const char* kMoreFields = "vell_more_fields";

// How long past the time bound a statement that writes may go on.
constexpr std::chrono::seconds kWriteGrace{1};

std::atomic<unsigned> salvageCount{0};
std::atomic<bool> runSchemaText{false}; // for tests of the authorizers alone

// A name in SQL, its quotes doubled.
std::string Quoted(const std::string& name)
{
    std::string out = "\"";
    for (const char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

int Run(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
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
    std::vector<size_t> key; // its primary key's columns, in the key's order
};

std::vector<Table> TablesOf(const SchemaColumns& schema)
{
    std::vector<Table> tables;
    for (const auto& [name, columns] : schema) {
        Table table{name, {}, {}};
        const auto keys = std::count_if(columns.begin(), columns.end(),
                                        [](const SchemaColumn& c) { return c.keyPlace > 0; });
        // Only a lone INTEGER PRIMARY KEY is the rowid.
        for (const SchemaColumn& column : columns)
            table.columns.push_back({column.name, column.type,
                                     column.keyPlace > 0 && keys == 1 && column.type == "integer"});
        for (int64_t place = 1; place <= keys; ++place)
            for (size_t i = 0; i < columns.size(); ++i)
                if (columns[i].keyPlace == place)
                    table.key.push_back(i);
        tables.push_back(std::move(table));
    }
    return tables;
}

std::string ColumnList(const Table& table, const std::string& prefix = {})
{
    std::string list;
    for (const Column& column : table.columns)
        list += (list.empty() ? "" : ", ") + prefix + Quoted(column.name);
    return list;
}

// "a.k1 = b.k1 AND a.k2 = b.k2" over the table's key.
std::string SameKey(const Table& table, const std::string& a, const std::string& b)
{
    std::string where;
    for (size_t i : table.key)
        where += (where.empty() ? "" : " AND ") + a + Quoted(table.columns[i].name) + " = " + b +
                 Quoted(table.columns[i].name);
    return where;
}

// The time bound of the reading, which every connection it opens checks.
struct Bound {
    Clock::time_point deadline;
    bool late = false;
    bool over()
    {
        late = late || Clock::now() > deadline;
        return late;
    }
};

// Ends a statement once the time is up. One that writes is given a second
// more: an interrupted write rolls back its whole transaction, and with it
// the rows read so far, while the reading statements around the recovery's
// short writes are interrupted soon after. A write still running then (no
// write of the recovery's own takes that long) is ended all the same.
int Late(void* data)
{
    const auto& [bound, db] = *static_cast<std::pair<Bound*, sqlite3*>*>(data);
    if (!bound->over())
        return 0;
    if (Clock::now() > bound->deadline + kWriteGrace)
        return 1;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        if (sqlite3_stmt_busy(s) && !sqlite3_stmt_readonly(s))
            return 0;
    return 1;
}

// The connections the reading opens, each with its bound and its stage.
struct Connection {
    std::pair<Bound*, sqlite3*> bounded;
    int stage = SQLITE_RECOVER_OPENED;
    const std::set<std::string>* tables = nullptr; // the store's table names
};

void UnderBound(Connection& c)
{
    sqlite3_progress_handler(c.bounded.second, 1000, Late, &c.bounded);
}

bool SchemaTable(const char* name)
{
    return name &&
           (std::strcmp(name, "sqlite_master") == 0 || std::strcmp(name, "sqlite_schema") == 0);
}

bool LostAndFoundTable(const char* name)
{
    return name && std::strncmp(name, kLostAndFound, std::strlen(kLostAndFound)) == 0;
}

// The damaged file's connection: it reads, and nothing else (the page
// table's set-up names an update of the schema table, which the read-only
// file refuses all the same).
int InputAuthorizer(void*, int action, const char* a1, const char*, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
    case SQLITE_PRAGMA:
    case SQLITE_TRANSACTION: // a read transaction of a read-only file
        return SQLITE_OK;
    case SQLITE_UPDATE:
        return SchemaTable(a1) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

// What an authorizer returns for an action it refuses: the statement then
// does nothing and the recovery goes on (a refused row of the file is left
// out as one that does not parse is), but a DELETE would run all the same,
// so it fails instead.
int Refused(int action)
{
    return action == SQLITE_DELETE ? SQLITE_DENY : SQLITE_IGNORE;
}

// The recovery's own connections, by their stage: in its set-up, anything
// but an attached file (its state database has no file name); while it
// makes the output schema, the store's tables in main and nothing else;
// while it writes rows, rows into those tables, into its lost-and-found
// table and into its state, and that table made; at its end, its commit.
// No transaction statement but its own BEGIN (set-up) and COMMIT runs.
int RecoveryAuthorizer(void* data, int action, const char* a1, const char*, const char* database,
                       const char*)
{
    const Connection& c = *static_cast<const Connection*>(data);
    const bool inMain = database && std::strcmp(database, "main") == 0;
    const bool reads = action == SQLITE_SELECT || action == SQLITE_READ ||
                       action == SQLITE_FUNCTION || action == SQLITE_RECURSIVE;
    const bool storeTable = a1 && c.tables->count(a1);
    switch (c.stage) {
    case SQLITE_RECOVER_OPENED:
        if (action == SQLITE_ATTACH)
            return !a1 || !*a1 ? SQLITE_OK : Refused(action);
        return action == SQLITE_DETACH ? Refused(action) : SQLITE_OK;
    case SQLITE_RECOVER_SCHEMA:
        if (reads)
            return SQLITE_OK;
        if (action == SQLITE_CREATE_TABLE)
            return inMain && storeTable ? SQLITE_OK : Refused(action);
        if (action == SQLITE_INSERT || action == SQLITE_UPDATE)
            return inMain && SchemaTable(a1) ? SQLITE_OK : Refused(action);
        if (action == SQLITE_PRAGMA)
            return a1 && (sqlite3_stricmp(a1, "table_xinfo") == 0 ||
                          sqlite3_stricmp(a1, "index_xinfo") == 0)
                       ? SQLITE_OK
                       : Refused(action);
        return Refused(action);
    case SQLITE_RECOVER_ROWS:
        if (reads)
            return SQLITE_OK;
        if (action == SQLITE_INSERT)
            return (inMain && (storeTable || LostAndFoundTable(a1) || SchemaTable(a1))) ||
                           (database && std::strcmp(database, "recovery") == 0 && a1 &&
                            std::strcmp(a1, "map") == 0)
                       ? SQLITE_OK
                       : Refused(action);
        if (action == SQLITE_UPDATE)
            return inMain && SchemaTable(a1) ? SQLITE_OK : Refused(action);
        if (action == SQLITE_CREATE_TABLE)
            return inMain && LostAndFoundTable(a1) ? SQLITE_OK : Refused(action);
        return Refused(action);
    case SQLITE_RECOVER_COMMIT:
        return action == SQLITE_TRANSACTION && a1 && sqlite3_stricmp(a1, "COMMIT") == 0
                   ? SQLITE_OK
                   : Refused(action);
    default:
        return Refused(action);
    }
}

// What the recovery's hooks know: the statement that makes each of the
// store's tables in its output, the store's indexes (known, made of
// nothing), and the connections it opened.
struct Recovery {
    std::map<std::string, std::string> create;
    std::set<std::string> tables;
    std::set<std::string> indexes;
    Bound* bound = nullptr;
    std::deque<Connection> connections;
    sqlite3* output = nullptr;
};

const char* SchemaOf(void* data, const char* type, const char* name, const char* table,
                     sqlite3_int64)
{
    const auto& r = *static_cast<const Recovery*>(data);
    if (!type || !name)
        return nullptr;
    if (std::strcmp(type, "table") == 0) {
        const auto found = r.create.find(name);
        return found == r.create.end() ? nullptr : found->second.c_str();
    }
    if (std::strcmp(type, "index") == 0 && table && r.tables.count(table) && r.indexes.count(name))
        return "";
    return nullptr;
}

void ConnectionOf(void* data, sqlite3* db, int stage)
{
    auto& r = *static_cast<Recovery*>(data);
    if (stage == SQLITE_RECOVER_OPENED) {
        Connection& c = r.connections.emplace_back();
        c.bounded = {r.bound, db};
        c.tables = &r.tables;
        sqlite3_set_authorizer(db, RecoveryAuthorizer, &c);
        UnderBound(c);
        if (r.connections.size() == 1) // the output, opened before any other
            r.output = db;
        return;
    }
    for (auto c = r.connections.rbegin(); c != r.connections.rend(); ++c)
        if (c->bounded.second == db) {
            c->stage = stage;
            return;
        }
}

// The recovery's table for one of the store's: its columns by place, each
// value checked for its type (NOT NULL with it), and the column of more
// fields, which must stay empty.
std::string RecoveryTable(const Table& table)
{
    std::string sql = "CREATE TABLE " + Quoted(table.name) + "(";
    for (const Column& column : table.columns) {
        const std::string name = Quoted(column.name);
        sql += name +
               (column.rowid ? " INTEGER PRIMARY KEY"
                             : " CHECK(typeof(" + name + ") = '" + column.type + "')") +
               ", ";
    }
    return sql + Quoted(kMoreFields) + " CHECK(" + Quoted(kMoreFields) + " IS NULL))";
}

// The rows of the lost-and-found table that have a table's shape: as many
// fields as it has columns, a rowid, and each value of its column's type
// (the INTEGER PRIMARY KEY, which the record keeps as NULL, is the rowid);
// each named as the table's column.
std::string LostRowsOf(const Table& table, const std::string& lost)
{
    std::string values;
    std::string where = "nfield = " + std::to_string(table.columns.size()) + " AND id IS NOT NULL";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const Column& column = table.columns[i];
        const std::string field = "c" + std::to_string(i);
        values += (i ? ", " : "") + (column.rowid ? std::string("id") : field) + " AS " +
                  Quoted(column.name);
        where += " AND typeof(" + field + ") = '" + (column.rowid ? "null" : column.type) + "'";
    }
    return "SELECT " + values + " FROM found." + Quoted(lost) + " WHERE " + where;
}

// What the reading has open and has learnt on the way.
struct Reading {
    fs::path path;
    std::vector<Table> tables;
    Bound bound;
    DamagedFileView view;
    Database input;
    std::deque<Connection> own; // the reading's own connections, under the bound
    std::vector<std::optional<int64_t>> expected;
    std::vector<std::optional<int64_t>> inTree; // cells of a table's b-tree that reads whole
    std::set<std::string> partial;              // tables with two differing copies of a key
    int recoveryCode = SQLITE_OK;
    std::string recoveryMessage;
    int keepCode = SQLITE_OK; // the first failure of a statement that keeps rows
    std::string keepMessage;

    void underBound(sqlite3* db)
    {
        Connection& c = own.emplace_back();
        c.bounded = {&bound, db};
        UnderBound(c);
    }
};

// The file's first bytes (up to 100) and its size; false with errno set
// when they cannot be read.
bool FirstBytes(const fs::path& path, std::vector<uint8_t>& bytes, uint64_t& size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bytes.assign(100, 0);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    ssize_t got = end < 0 ? -1 : ::pread(fd, bytes.data(), bytes.size(), 0);
    while (got < 0 && errno == EINTR)
        got = ::pread(fd, bytes.data(), bytes.size(), 0);
    const int cause = errno;
    ::close(fd);
    errno = cause;
    if (got < 0)
        return false;
    bytes.resize(size_t(got));
    size = uint64_t(end);
    return true;
}

// How many of the store's tables the schema of the connection lists.
int64_t StoreTablesListed(sqlite3* db, const std::vector<Table>& tables)
{
    std::string names;
    for (const Table& t : tables) {
        std::string literal = "'";
        for (const char c : t.name)
            literal += c == '\'' ? std::string("''") : std::string(1, c);
        names += (names.empty() ? "" : ", ") + literal + "'";
    }
    return Integer(db, "SELECT count(DISTINCT name) FROM sqlite_master WHERE type = 'table' AND "
                       "name IN (" +
                           names + ")")
        .value_or(0);
}

// Step 1: the damaged file read-only through the view, with the header of
// the page size under which its schema lists the most of the store's
// tables (the store's page size first, then the file's own, then the
// others); the store's page size when none lists one. Empty, with the
// cause in error, when the file cannot be opened or read.
Database OpenDamaged(Reading& r, std::string& error)
{
    std::vector<uint8_t> first;
    uint64_t size = 0;
    if (r.view.vfsName().empty()) {
        error = "no memory";
        return {};
    }
    if (!FirstBytes(r.path, first, size)) {
        error = r.path.string() + " cannot be read: " + std::strerror(errno);
        return {};
    }
    std::vector<uint32_t> sizes{kStorePageSize};
    if (const uint32_t own = PageSizeOfHeader(first); own && own != kStorePageSize)
        sizes.push_back(own);
    for (uint32_t s = 512; s <= 65536; s *= 2)
        if (std::find(sizes.begin(), sizes.end(), s) == sizes.end())
            sizes.push_back(s);
    // A log beside the file is read with it; without one, the file reads
    // the same in rollback mode, and no log or shared memory is made.
    std::error_code ec;
    const auto logSize = fs::file_size(r.path.string() + "-wal", ec);
    const bool withLog = !ec && logSize > 0;
    auto open = [&](uint32_t pageSize) {
        r.view.setHeader(
            StoreHeader(first, pageSize, size / pageSize, kApplicationId, kSchemaVersion, withLog),
            pageSize);
        sqlite3* db = nullptr;
        const int rc =
            sqlite3_open_v2(r.path.c_str(), &db, SQLITE_OPEN_READONLY, r.view.vfsName().c_str());
        Database out(db);
        if (rc != SQLITE_OK) {
            error = db ? sqlite3_errmsg(db) : "no memory";
            return Database();
        }
        sqlite3_extended_result_codes(db, 1);
        // A name the file lacks is no text in double quotes.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        sqlite3_set_authorizer(db, InputAuthorizer, nullptr);
        r.underBound(db);
        Run(db, "PRAGMA writable_schema=ON");
        return out;
    };
    uint32_t best = kStorePageSize;
    int64_t most = 0;
    for (const uint32_t pageSize : sizes) {
        if (r.bound.over())
            break;
        Database db = open(pageSize);
        const int64_t listed = db ? StoreTablesListed(db.get(), r.tables) : 0;
        if (listed > most) {
            most = listed;
            best = pageSize;
        }
        if (most == int64_t(r.tables.size()))
            break;
    }
    return open(best);
}

// How many rows a table of the damaged file holds, as the first of its
// b-trees that reads to its end counts them: the table's own (its count
// inTree, when it read), else one of its indexes (each holds one entry a
// row). Nothing when none reads.
std::optional<int64_t> RowsOf(sqlite3* in, const std::string& table, std::optional<int64_t> inTree)
{
    if (inTree)
        return inTree;
    for (const std::string& index : Texts(in, "SELECT name FROM pragma_index_list(?1)", table))
        if (auto n = Integer(in, "SELECT count(rowid) FROM " + Quoted(table) + " INDEXED BY " +
                                     Quoted(index)))
            return n;
    return std::nullopt;
}

// The names the damaged file's schema gives the table's columns, by place
// (its text may name them otherwise); empty when it has another number of
// columns, or none reads.
std::vector<std::string> FileColumns(sqlite3* in, const Table& table)
{
    std::vector<std::string> names =
        Texts(in, "SELECT name FROM pragma_table_info(?1) ORDER BY cid", table.name);
    if (names.size() != table.columns.size())
        names.clear();
    return names;
}

std::string NameList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + Quoted(name);
    return list;
}

// Step 2; also the cells of each table's own b-tree, where it reads to its
// end.
void CountTrees(Reading& r, SalvagedRows& out)
{
    out.listed = Integer(r.input.get(), "SELECT count(*) FROM sqlite_master").has_value();
    for (const Table& table : r.tables) {
        if (!out.listed) {
            r.inTree.push_back(std::nullopt);
            r.expected.push_back(std::nullopt);
            continue;
        }
        r.inTree.push_back(Integer(r.input.get(), "SELECT count(rowid) FROM " + Quoted(table.name) +
                                                      " NOT INDEXED"));
        r.expected.push_back(RowsOf(r.input.get(), table.name, r.inTree.back()));
    }
}

// Step 3: the recovery into the database in memory named found (kept open
// by the connection holding it); false when it could not start.
bool Recover(Reading& r, const std::string& found, sqlite3* kept)
{
    Recovery hooks;
    hooks.bound = &r.bound;
    for (const Table& table : r.tables) {
        hooks.tables.insert(table.name);
        hooks.create[table.name] = RecoveryTable(table);
    }
    for (const std::string& index :
         Texts(kept, "SELECT name FROM sqlite_master WHERE type = 'index'"))
        hooks.indexes.insert(index);
    sqlite3_recover* recover = sqlite3_recover_init(r.input.get(), "main", found.c_str());
    if (!recover) {
        r.recoveryCode = SQLITE_NOMEM;
        return false;
    }
    sqlite3_recover_hooks config{&hooks, runSchemaText ? nullptr : SchemaOf, ConnectionOf};
    int noRowids = 0; // two copies of one row must both reach the checks
    char lost[64];
    std::snprintf(lost, sizeof lost, "%s", kLostAndFound);
    sqlite3_recover_config(recover, SQLITE_RECOVER_HOOKS, &config);
    sqlite3_recover_config(recover, SQLITE_RECOVER_ROWIDS, &noRowids);
    sqlite3_recover_config(recover, SQLITE_RECOVER_LOST_AND_FOUND, lost);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_recover_step(recover)) == SQLITE_OK)
        if (r.bound.over())
            break;
    r.recoveryCode = rc == SQLITE_DONE ? SQLITE_OK : sqlite3_recover_errcode(recover);
    if (r.recoveryCode != SQLITE_OK) {
        const char* message = sqlite3_recover_errmsg(recover);
        r.recoveryMessage = message ? message : sqlite3_errstr(r.recoveryCode);
    }
    // Stopped or failed before its end: the rows it wrote are kept. (From
    // its commit stage on, the recovery closes the output itself.)
    if (hooks.output && hooks.connections.front().stage != SQLITE_RECOVER_COMMIT &&
        !sqlite3_get_autocommit(hooks.output)) {
        ConnectionOf(&hooks, hooks.output, SQLITE_RECOVER_COMMIT);
        Run(hooks.output, "COMMIT");
    }
    sqlite3_recover_finish(recover);
    return true;
}

bool SameValue(sqlite3_value* a, sqlite3_value* b)
{
    const int type = sqlite3_value_type(a);
    if (type != sqlite3_value_type(b))
        return false;
    switch (type) {
    case SQLITE_NULL:
        return true;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT:
        return sqlite3_value_double(a) == sqlite3_value_double(b);
    default: {
        const void* x = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(a))
                                            : sqlite3_value_blob(a);
        const void* y = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(b))
                                            : sqlite3_value_blob(b);
        const int n = sqlite3_value_bytes(a);
        return n == sqlite3_value_bytes(b) && (n == 0 || std::memcmp(x, y, size_t(n)) == 0);
    }
    }
}

void NoteKeepFailure(Reading& r, sqlite3* kept, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && r.keepCode == SQLITE_OK) {
        r.keepCode = rc;
        r.keepMessage = sqlite3_errmsg(kept);
    }
}

// The copies of source (rows of the table's columns) whose key the kept
// table holds with other values: each is looked up by its key in the
// damaged file, and the copy a normal read gives takes the kept one's place.
// The number of differing copies.
int64_t Differing(Reading& r, sqlite3* kept, const Table& table, const std::string& source)
{
    if (table.key.empty())
        return 0;
    std::string same;
    for (const Column& column : table.columns)
        same += (same.empty() ? "" : " AND ") + std::string("s.") + Quoted(column.name) + " IS k." +
                Quoted(column.name);
    const std::string sql = "SELECT " + ColumnList(table, "s.") + " FROM (" + source +
                            ") s JOIN main." + Quoted(table.name) + " k ON " +
                            SameKey(table, "s.", "k.") + " WHERE NOT (" + same + ")";
    std::vector<std::vector<sqlite3_value*>> copies;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(kept, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto& copy = copies.emplace_back();
            for (int i = 0; i < int(table.columns.size()); ++i)
                copy.push_back(sqlite3_value_dup(sqlite3_column_value(stmt, i)));
        }
    sqlite3_finalize(stmt);
    if (copies.empty())
        return 0;

    const std::vector<std::string> names = FileColumns(r.input.get(), table);
    std::string keyWhere;
    for (size_t n = 0; n < table.key.size() && !names.empty(); ++n)
        keyWhere +=
            (n ? " AND " : "") + Quoted(names[table.key[n]]) + " = ?" + std::to_string(n + 1);
    std::string set;
    for (size_t i = 0; i < table.columns.size(); ++i)
        set += (i ? ", " : "") + Quoted(table.columns[i].name) + " = ?" + std::to_string(i + 1);
    std::string setWhere;
    for (size_t n = 0; n < table.key.size(); ++n)
        setWhere += (n ? " AND " : "") + Quoted(table.columns[table.key[n]].name) + " = ?" +
                    std::to_string(table.key[n] + 1);
    sqlite3_stmt* normal = nullptr;
    sqlite3_stmt* update = nullptr;
    if (!names.empty())
        sqlite3_prepare_v2(
            r.input.get(),
            ("SELECT " + NameList(names) + " FROM " + Quoted(table.name) + " WHERE " + keyWhere)
                .c_str(),
            -1, &normal, nullptr);
    sqlite3_prepare_v2(
        kept, ("UPDATE main." + Quoted(table.name) + " SET " + set + " WHERE " + setWhere).c_str(),
        -1, &update, nullptr);
    for (auto& copy : copies) {
        bool normalCopy = false;
        if (normal) {
            for (size_t n = 0; n < table.key.size(); ++n)
                sqlite3_bind_value(normal, int(n + 1), copy[table.key[n]]);
            if (sqlite3_step(normal) == SQLITE_ROW) {
                normalCopy = true;
                for (size_t i = 0; i < copy.size() && normalCopy; ++i)
                    normalCopy =
                        copy[i] && SameValue(copy[i], sqlite3_column_value(normal, int(i)));
            }
            sqlite3_reset(normal);
        }
        if (normalCopy && update) {
            for (size_t i = 0; i < copy.size(); ++i)
                sqlite3_bind_value(update, int(i + 1), copy[i]);
            NoteKeepFailure(r, kept, sqlite3_step(update));
            sqlite3_reset(update);
        }
        for (sqlite3_value* v : copy)
            sqlite3_value_free(v);
    }
    sqlite3_finalize(normal);
    sqlite3_finalize(update);
    return int64_t(copies.size());
}

// Moves the rows of from into the kept table in the order they were read;
// the rows put in.
uint64_t MoveRows(Reading& r, sqlite3* kept, const Table& table, const std::string& from)
{
    const int rc =
        Run(kept, "INSERT OR IGNORE INTO main." + Quoted(table.name) + "(" + ColumnList(table) +
                      ") SELECT " + ColumnList(table) + " FROM " + from + " ORDER BY rowid");
    NoteKeepFailure(r, kept, rc);
    return rc == SQLITE_OK ? uint64_t(sqlite3_changes(kept)) : 0;
}

// Step 4. It runs to its end after the time bound too: what the reading
// read is kept, and moving it is work in memory as large as what was read.
void Keep(Reading& r, SalvagedRows& out, const std::string& found)
{
    sqlite3* kept = out.db.get();
    sqlite3_stmt* attach = nullptr;
    int rc = sqlite3_prepare_v2(kept, "ATTACH ?1 AS found", -1, &attach, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(attach, 1, found.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(attach);
    }
    sqlite3_finalize(attach);
    if (rc != SQLITE_DONE) {
        NoteKeepFailure(r, kept, rc);
        return;
    }
    const std::vector<std::string> lostTables =
        Texts(kept, "SELECT name FROM found.sqlite_master WHERE type='table' AND name LIKE "
                    "'vell\\_lost\\_and\\_found%' ESCAPE '\\'");
    for (size_t i = 0; i < r.tables.size(); ++i) {
        const Table& table = r.tables[i];
        const bool read = Integer(kept,
                                  "SELECT count(*) FROM found.sqlite_master WHERE type = "
                                  "'table' AND name = ?1",
                                  table.name)
                              .value_or(0) > 0;
        if (read) {
            const std::string from = "found." + Quoted(table.name);
            const uint64_t moved = MoveRows(r, kept, table, from);
            const auto all = Integer(kept, "SELECT count(*) FROM " + from);
            // A b-tree that reads whole but whose cells did not all pass the
            // checks holds rows of another shape (a page of another table
            // in its place): whatever else is found, the table is in part.
            if (i < r.inTree.size() && r.inTree[i] && all.value_or(0) < *r.inTree[i])
                r.partial.insert(table.name);
            // Rows left out of the tree's: copies of a key kept already.
            if (all && uint64_t(*all) > moved &&
                Differing(r, kept, table, "SELECT " + ColumnList(table) + " FROM " + from) > 0)
                r.partial.insert(table.name);
        }
        for (const std::string& lost : lostTables) {
            const auto fields = Integer(kept,
                                        "SELECT count(*) FROM pragma_table_info(?1, 'found') "
                                        "WHERE name GLOB 'c[0-9]*'",
                                        lost);
            if (!fields || size_t(*fields) < table.columns.size())
                continue;
            const std::string rows = LostRowsOf(table, lost);
            const int put = Run(kept, "INSERT OR IGNORE INTO main." + Quoted(table.name) + "(" +
                                          ColumnList(table) + ") SELECT " + ColumnList(table) +
                                          " FROM (" + rows + ")");
            NoteKeepFailure(r, kept, put);
            if (put == SQLITE_OK)
                out.found += uint64_t(sqlite3_changes(kept));
            if (Differing(r, kept, table, rows) > 0)
                r.partial.insert(table.name);
        }
    }
    // The leaderboards' order counter goes on from the highest order kept,
    // so that a later equal score still ranks below the earlier ones.
    NoteKeepFailure(
        r, kept,
        Run(kept, "INSERT INTO counters(name, value) SELECT 'board_seq', max(seq) FROM board_rows "
                  "HAVING count(*) > 0 ON CONFLICT(name) DO UPDATE SET value=max(value, "
                  "excluded.value)"));
    Run(kept, "DETACH found");
}

// A cause that is not the file's damage, in words; empty for none.
std::string NotDamage(int code, const std::string& message, bool late)
{
    switch (code & 0xFF) {
    case SQLITE_NOMEM:
        return "no memory";
    case SQLITE_FULL:
        return "no room for the temporary files (" + message + ")";
    case SQLITE_IOERR:
        return "a temporary file failed (" + message + ")";
    case SQLITE_CANTOPEN:
        return "a temporary file cannot be made (" + message + ")";
    case SQLITE_INTERRUPT:
        return late ? std::string() : "the reading was interrupted";
    default:
        return {};
    }
}

// Fills in what was kept of each table: its rows in the kept database, and
// whether they are all it had (expected, where a b-tree of the damaged file
// counted them, no two copies of a key differed, and the reading ended).
void Counted(SalvagedRows& out, const Reading& r)
{
    bool any = false;
    for (size_t i = 0; i < r.tables.size(); ++i) {
        const Table& table = r.tables[i];
        const auto rows = Integer(out.db.get(), "SELECT count(*) FROM " + Quoted(table.name));
        KeptTable t{table.name, uint64_t(rows.value_or(0)), false};
        t.whole = !out.stopped && out.failure.empty() && i < r.expected.size() && r.expected[i] &&
                  int64_t(t.kept) >= *r.expected[i] && !r.partial.count(table.name);
        any = any || t.kept > 0;
        out.tables.push_back(std::move(t));
    }
    if (any)
        out.error.clear();
}

// Step 5.
void Ended(Reading& r, SalvagedRows& out)
{
    out.stopped = r.bound.late;
    if (const int cause = r.view.readError()) // the most precise cause there is
        out.failure = "a read of " + r.path.string() + " failed: " + std::strerror(cause);
    if (out.failure.empty())
        out.failure = NotDamage(r.recoveryCode, r.recoveryMessage, r.bound.late);
    if (out.failure.empty())
        out.failure = NotDamage(r.keepCode, r.keepMessage, r.bound.late);
    if (r.recoveryCode != SQLITE_OK && out.error.empty() &&
        !(r.bound.late && (r.recoveryCode & 0xFF) == SQLITE_INTERRUPT))
        out.error = r.recoveryMessage;
    Counted(out, r);
}

} // namespace reading
} // namespace

SalvagedRows ReadDamaged(const fs::path& path, const char* schema, const SchemaColumns& columns,
                         std::chrono::milliseconds bound)
{
    using namespace reading;
    SalvagedRows out;
    Reading r;
    r.path = path;
    r.tables = TablesOf(columns);
    r.bound.deadline = Clock::now() + bound;

    // The rows kept, in the store's own schema: whatever else fails, the
    // run has this database to go on with.
    sqlite3* kept = nullptr;
    if (sqlite3_open_v2(":memory:", &kept, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) !=
            SQLITE_OK ||
        Run(kept, std::string(schema) + "PRAGMA application_id=" + std::to_string(kApplicationId) +
                      ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";") !=
            SQLITE_OK) {
        out.error = kept ? sqlite3_errmsg(kept) : "no memory";
        out.failure = "no memory";
        sqlite3_close(kept);
        return out; // no database at all: nothing can be kept
    }
    out.db.reset(kept);

    // A file that cannot be opened or read at all says nothing of its
    // damage.
    std::string error;
    r.input = OpenDamaged(r, error);
    if (!r.input) {
        out.error = error;
        out.failure = error;
        Ended(r, out);
        return out;
    }
    CountTrees(r, out);

    // What the recovery finds goes into a database in memory that a
    // connection of its own keeps while the recovery's comes and goes.
    const std::string found = "file:vell-salvage-" + std::to_string(::getpid()) + "-" +
                              std::to_string(salvageCount++) + "?mode=memory&cache=shared";
    sqlite3* holder = nullptr;
    if (sqlite3_open_v2(found.c_str(), &holder,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK) {
        r.recoveryCode = SQLITE_NOMEM;
        sqlite3_close(holder);
        Ended(r, out);
        return out;
    }
    const Database foundDb(holder);
    r.underBound(holder);
    if (Recover(r, found, kept))
        Keep(r, out, found);
    Ended(r, out);
    return out;
}

void RunDamagedSchemaTextForTests(bool run)
{
    reading::runSchemaText = run;
}

void FailDamagedReadsFromForTests(uint64_t from)
{
    DamagedFileView::FailReadsFromForTests(from);
}

bool ListsStoreSchema(const fs::path& path, const SchemaColumns& columns)
{
    using namespace reading;
    Reading r;
    r.path = path;
    r.tables = TablesOf(columns);
    r.bound.deadline = Clock::now() + std::chrono::seconds(5);
    std::string error;
    r.input = OpenDamaged(r, error);
    return r.input && !r.tables.empty() &&
           StoreTablesListed(r.input.get(), r.tables) == int64_t(r.tables.size());
}

} // namespace vell::online

#include "platform/online/online_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/online/database_header.h"
#include "platform/online/replacement.h"
#include "platform/online/salvage.h"
#include "platform/sys/user_folder.h"
#include "runtime/host/filesystem.h"
#include "runtime/host/guest_path.h"
#include "runtime/kernel/player_notice.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell::online {

namespace fs = std::filesystem;

namespace {

// A prepared statement, finalised on scope exit.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            Log(logcat::Online(), spdlog::level::err, "Statement refused: {}: {}", sql,
                sqlite3_errmsg(db));
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }
    Statement& bind(int i, int64_t v)
    {
        if (stmt_)
            sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& bind(int i, const std::string& v)
    {
        if (stmt_)
            sqlite3_bind_text(stmt_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // A value a copy could not be made of (no memory) binds NULL, which the
    // schema's NOT NULL columns refuse: the row is then left out.
    Statement& bindValue(int i, const sqlite3_value* v)
    {
        if (stmt_ && v)
            sqlite3_bind_value(stmt_, i, v);
        else if (stmt_)
            sqlite3_bind_null(stmt_, i);
        return *this;
    }
    Statement& bindBlob(int i, const std::vector<uint8_t>& v)
    {
        // An empty vector has no bytes to point at, and a null pointer would
        // bind NULL: an empty value is an empty blob.
        if (stmt_ && v.empty())
            sqlite3_bind_zeroblob(stmt_, i, 0);
        else if (stmt_)
            sqlite3_bind_blob(stmt_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    bool run() { return step() == SQLITE_DONE; }
    void reset()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    sqlite3_value* value(int col) const { return sqlite3_column_value(stmt_, col); }
    std::string text(int col) const
    {
        const auto* p = sqlite3_column_text(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               size_t(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }
    std::vector<uint8_t> blob(int col) const
    {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
        return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt_, col))
                 : std::vector<uint8_t>();
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Statements of one transaction; rolled back unless committed. SQLite may
// have rolled the transaction back by itself when a statement or the commit
// failed (a full disk, an I/O error, no memory): then nothing is left to roll
// back, and a ROLLBACK would only put "no transaction is active" in place of
// the cause in the connection's error message.
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : db_(db)
    {
        open_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction()
    {
        if (open_ && !sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False with the cause in the connection's error message; the
    // transaction is then rolled back when this object goes.
    bool commit()
    {
        if (!open_ || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        open_ = false;
        return true;
    }
    bool open() const { return open_; }

  private:
    sqlite3* db_;
    bool open_ = false;
};

constexpr const char* kSchema = R"(
CREATE TABLE profiles(
  slot INTEGER PRIMARY KEY,
  player_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  signin INTEGER NOT NULL);
CREATE TABLE settings(
  player_id INTEGER NOT NULL,
  setting_id INTEGER NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(player_id, setting_id));
CREATE TABLE awards(
  player_id INTEGER NOT NULL,
  award_id INTEGER NOT NULL,
  unlocked INTEGER NOT NULL,
  PRIMARY KEY(player_id, award_id));
CREATE TABLE presence(
  player_id INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  key INTEGER NOT NULL,
  value INTEGER NOT NULL,
  PRIMARY KEY(player_id, kind, key));
CREATE TABLE board_rows(
  view_id INTEGER NOT NULL,
  player_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  rating INTEGER NOT NULL,
  level INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  PRIMARY KEY(view_id, player_id));
CREATE INDEX board_order ON board_rows(view_id, rating DESC, seq);
CREATE TABLE content(
  player_id INTEGER NOT NULL,
  file_name TEXT NOT NULL,
  device_id INTEGER NOT NULL,
  descriptor BLOB NOT NULL,
  PRIMARY KEY(player_id, file_name));
CREATE TABLE counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
)";

int64_t PragmaInt(sqlite3* db, const char* pragma, bool& ok)
{
    Statement s(db, pragma);
    if (s.step() != SQLITE_ROW) {
        ok = false;
        return 0;
    }
    return s.integer(0);
}

// What opening found: a usable database (perhaps new and empty), one that is
// not ours or is damaged (moved aside), or an error that says nothing about
// the file (busy, out of memory, I/O): then the file is left as it is.
struct Verdict {
    enum Kind { Usable, Unusable, Newer, Error } kind = Usable;
    bool empty = false;
    std::string reason;
    // Unusable, but this program's file: its pages do not all read, or it
    // lacks a table, a column or a key. What still reads is kept.
    bool damaged = false;
};

bool DamageCode(sqlite3* db)
{
    const int code = sqlite3_errcode(db) & 0xFF;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

Verdict Failure(sqlite3* db, const std::string& what)
{
    const std::string reason = what + ": " + sqlite3_errmsg(db);
    const bool damaged = DamageCode(db);
    return {damaged ? Verdict::Unusable : Verdict::Error, false, reason, damaged};
}

// True when the connection's last error comes of a disk without room: SQLite
// says so itself, or the system call that failed did (the shared-memory file
// that cannot be made is an I/O error to SQLite), or an I/O error came while
// the file system of the database has no block left to give.
bool DiskIsFull(sqlite3* db, const fs::path& path)
{
    const int code = sqlite3_errcode(db) & 0xFF;
    return code == SQLITE_FULL ||
           (code == SQLITE_IOERR &&
            sys::NoRoom(sqlite3_system_errno(db),
                        path.has_parent_path() ? path.parent_path() : fs::path(".")));
}

// The tables and columns of the schema, as SQLite reads them back from a
// database made with it (so that the list never drifts from the schema).
SchemaColumns ColumnsOf(sqlite3* db)
{
    SchemaColumns tables;
    Statement list(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    while (list.step() == SQLITE_ROW)
        tables.push_back({list.text(0), {}});
    for (auto& [table, columns] : tables) {
        Statement info(db, "SELECT name, lower(type), pk FROM pragma_table_info(?)");
        info.bind(1, table);
        while (info.step() == SQLITE_ROW)
            columns.push_back({info.text(0), info.text(1), info.integer(2)});
    }
    return tables;
}

const SchemaColumns& RequiredColumns()
{
    static const SchemaColumns required = [] {
        sqlite3* db = nullptr;
        SchemaColumns columns;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK)
            columns = ColumnsOf(db);
        sqlite3_close(db);
        return columns;
    }();
    return required;
}

// The primary key of a table's columns, as "(a, b)".
std::string KeyOf(const std::vector<SchemaColumn>& columns)
{
    std::vector<const SchemaColumn*> key;
    for (const SchemaColumn& column : columns)
        if (column.keyPlace > 0)
            key.push_back(&column);
    std::sort(key.begin(), key.end(), [](const SchemaColumn* a, const SchemaColumn* b) {
        return a->keyPlace < b->keyPlace;
    });
    std::string text = "(";
    for (const SchemaColumn* column : key)
        text += (text.size() > 1 ? ", " : "") + column->name;
    return text + ")";
}

// What the database lacks of the schema: "" when it has every table, column
// and primary key, else the first missing one.
std::string MissingSchema(sqlite3* db)
{
    const SchemaColumns present = ColumnsOf(db);
    for (const auto& required : RequiredColumns()) {
        const std::string& table = required.first;
        const std::vector<SchemaColumn>& columns = required.second;
        auto found = std::find_if(present.begin(), present.end(),
                                  [&table](const auto& entry) { return entry.first == table; });
        if (found == present.end())
            return "it has no table " + table;
        for (const SchemaColumn& column : columns)
            if (std::none_of(found->second.begin(), found->second.end(),
                             [&column](const SchemaColumn& c) { return c.name == column.name; }))
                return "its table " + table + " has no column " + column.name;
        if (KeyOf(found->second) != KeyOf(columns))
            return "its table " + table + " lacks its primary key " + KeyOf(columns);
    }
    return {};
}

std::string NewerReason(int64_t version)
{
    return "it was made by a newer version (schema " + std::to_string(version) + ")";
}

// The integrity check's report in one line: the pages found damaged first
// (those its lines name other than as never used), then how many pages no
// table reaches any more, and the first line that names a damaged page.
std::string IntegrityReason(const std::string& report)
{
    std::vector<unsigned long> damaged;
    std::string first;
    std::string firstLine;
    size_t unused = 0;
    size_t lines = 0;
    for (size_t start = 0; start < report.size();) {
        size_t end = report.find('\n', start);
        end = end == std::string::npos ? report.size() : end;
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.starts_with("***"))
            continue;
        ++lines;
        if (firstLine.empty())
            firstLine = line;
        if (line.ends_with(" is never used")) {
            ++unused;
            continue;
        }
        // The page a line is of: "Page N: ...", "Tree T page N cell C: ...".
        size_t at = line.find("age ");
        if (at == std::string::npos || at == 0)
            continue;
        at += 4;
        size_t digits = at;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
            ++digits;
        if (digits == at)
            continue;
        const unsigned long page = std::stoul(line.substr(at, std::min<size_t>(digits - at, 9)));
        if (std::find(damaged.begin(), damaged.end(), page) == damaged.end())
            damaged.push_back(page);
        if (first.empty())
            first = line;
    }
    std::sort(damaged.begin(), damaged.end());
    std::string pages;
    for (size_t i = 0; i < damaged.size(); ++i)
        pages += (i == 0                    ? ""
                  : i + 1 == damaged.size() ? " and "
                                            : ", ") +
                 std::to_string(damaged[i]);
    std::string text = "integrity check failed: ";
    if (!damaged.empty())
        text += (damaged.size() == 1 ? "page " : "pages ") + pages + " damaged";
    if (unused > 0)
        text += std::string(damaged.empty() ? "" : ", ") + std::to_string(unused) +
                (unused == 1 ? " page" : " pages") + " no table reaches";
    if (first.empty())
        first = firstLine;
    if (damaged.empty() && unused == 0)
        return text + first;
    return text + " (" + first + (lines > 1 ? "; " + std::to_string(lines) + " problems" : "") +
           ")";
}

Verdict Examine(sqlite3* db)
{
    bool ok = true;
    const int64_t tables = PragmaInt(db, "SELECT count(*) FROM sqlite_master", ok);
    if (!ok) {
        Verdict verdict = Failure(db, "not readable as a database");
        // A header SQLite does not take ("unsupported file format") over the
        // store's own schema is damage to the header, not another program's
        // file: read with the header the store writes, its rows are kept.
        const char* file = sqlite3_db_filename(db, "main");
        if (!verdict.damaged && (sqlite3_errcode(db) & 0xFF) == SQLITE_ERROR && file && *file &&
            ListsStoreSchema(file, RequiredColumns()))
            verdict = {Verdict::Unusable, false, verdict.reason, true};
        return verdict;
    }
    const int64_t app = PragmaInt(db, "PRAGMA application_id", ok);
    const int64_t version = PragmaInt(db, "PRAGMA user_version", ok);
    if (!ok)
        return Failure(db, "header unreadable");
    if (tables == 0 && app == 0 && version == 0)
        return {Verdict::Usable, true, {}};
    // An application id that is not the store's over the store's whole
    // schema is a damaged header: the file is the store's.
    if (app != kApplicationId && MissingSchema(db).empty())
        return {Verdict::Unusable, false,
                "its application id is damaged (" + std::to_string(app) + ")", true};
    if (app != kApplicationId)
        return {Verdict::Unusable, false,
                "it belongs to another program (application id " + std::to_string(app) + ")"};
    if (version > kSchemaVersion)
        return {Verdict::Newer, false, NewerReason(version)};
    if (version < 1)
        return {Verdict::Unusable, false, "it has no schema version", true};
    if (std::string missing = MissingSchema(db); !missing.empty())
        return {Verdict::Unusable, false, missing, true};
    // The full check: it also finds an index whose entries no longer match
    // their table's rows (a damaged byte in a key), which a lookup through it
    // would miss; the database is small, so it takes a few milliseconds.
    Statement check(db, "PRAGMA integrity_check");
    if (!check || check.step() != SQLITE_ROW)
        return Failure(db, "integrity check failed");
    const std::string result = check.text(0);
    if (result != "ok")
        return {Verdict::Unusable, false, IntegrityReason(result), true};
    return {};
}

// Why the entry at path, when there, is not a file (a link is followed):
// "it is a folder, not a file", ...; empty otherwise.
std::string NotAFile(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    return vell::filesystem::WhyNotAFile(info.st_mode);
}

std::chrono::milliseconds& TheSalvageBound()
{
    static std::chrono::milliseconds bound{20000};
    return bound;
}

std::chrono::milliseconds SalvageBound()
{
    return TheSalvageBound();
}

sqlite3* OpenFile(const fs::path& path)
{
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        Log(logcat::Online(), spdlog::level::err, "Cannot open the database {}: {}", path.string(),
            db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_extended_result_codes(db, 1);
    return db;
}

// The schema version of a database made by a newer version of this program,
// found without changing any of its files and without copying them
// anywhere: what its pending write-ahead log last committed, else what
// rolling its journal back would leave, else its own header. Nothing for any
// other file. A log or journal SQLite would not take (damaged, cut short, of
// another database's salts) counts as none, as it does for SQLite; so does a
// log beside an empty or missing file, which SQLite deletes.
std::optional<int64_t> NewerSchema(const fs::path& path)
{
    std::error_code ec;
    if (const auto size = fs::file_size(path, ec); ec || size == 0)
        return std::nullopt;
    const auto wal = fs::file_size(path.string() + "-wal", ec);
    std::optional<DatabaseHeader> header;
    if (!ec && wal > 0)
        header = HeaderOfLogFile(path.string() + "-wal");
    else if (fs::exists(path.string() + "-journal", ec))
        header = HeaderOfJournalFile(path.string() + "-journal");
    if (!header)
        header = HeaderOfDatabaseFile(path);
    if (!header || header->application != kApplicationId || header->version <= kSchemaVersion)
        return std::nullopt;
    return header->version;
}

// Sets the connection up and, for a new file, makes the schema; false with
// the reason of the first statement that failed.
bool Configure(sqlite3* db, bool empty, std::string& reason)
{
    auto exec = [db, &reason](const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
            return true;
        reason = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        return false;
    };
    // FULL syncs the log at every commit, so a save the game was told
    // succeeded is on the disk, and outlives a power cut as well as a killed
    // process. Saves are few (a profile's record, a level's score), so the
    // sync costs little.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL") ||
        !exec("PRAGMA foreign_keys=ON"))
        return false;
    if (!empty)
        return true;
    // Two programs may find the file empty at once: the write lock is taken
    // first, and whoever gets it second finds the schema made and keeps it.
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    bool ok = true;
    const int64_t tables = PragmaInt(db, "SELECT count(*) FROM sqlite_master", ok);
    const bool made =
        ok && (tables != 0 || exec(std::string(kSchema) +
                                   "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                   ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";"));
    if (!ok)
        reason = sqlite3_errmsg(db);
    if (made && exec("COMMIT"))
        return true;
    // A failed statement may have ended the transaction already.
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// Holds an exclusive lock on a file beside the database while it is examined,
// made or moved aside, so that programs opening one database at the same time
// do so one after the other: SQLite's own locks do not cover the steps between
// reading a new file's header and making its schema, and a program could find
// a database another is still setting up and take it for a foreign one. The
// lock file is empty and stays; a lock that cannot be had (no such folder, a
// file system without locks) leaves the opening unserialised.
class OpeningLock {
  public:
    explicit OpeningLock(const fs::path& database)
    {
        fd_ =
            ::open((database.string() + "-open.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~OpeningLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpeningLock(const OpeningLock&) = delete;
    OpeningLock& operator=(const OpeningLock&) = delete;

  private:
    int fd_ = -1;
};

// Why the database at path must not be opened where it is: a path longer
// than SQLite opens (nothing then), or a file of it that is a link (this run
// then keeps its saves in memory). Empty when it may be opened.
enum class Place { Usable, TooLong, Linked };
Place CheckPlace(const fs::path& path, const fs::path& folder)
{
    // SQLite refuses a longer path with no more than "unable to open".
    std::error_code ec;
    const fs::path whole = path.is_absolute() ? path : fs::absolute(path, ec);
    if (const size_t longest = LongestDatabasePath(); whole.string().size() > longest) {
        const fs::path root = folder.empty() ? whole.parent_path() : folder;
        const size_t beyond = whole.string().size() - root.string().size();
        Log(logcat::Online(), spdlog::level::err,
            "The user data folder path {} is too long for the database ({} bytes, at most {}): "
            "nothing saved in this run is kept",
            root.string(), root.string().size(), longest > beyond ? longest - beyond : 0);
        return Place::TooLong;
    }
    // The database and the files SQLite and the opening make beside it stay
    // in the folder: one that is a link leading out of it is never opened,
    // made or moved, and this run keeps its saves in memory.
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-open.lock"}) {
        const fs::path file = path.string() + suffix;
        if (LeadsOutside(file, folder)) {
            Log(logcat::Online(), spdlog::level::err,
                "The database {} leads outside the user data folder {} (a symbolic link): nothing "
                "there is touched, and nothing saved in this run is kept",
                file.string(), folder.string());
            return Place::Linked;
        }
    }
    // SQLite opens no log, shared memory or journal that is a link, even one
    // that stays in the folder ("unable to open database file").
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const fs::path file = path.string() + suffix;
        if (fs::is_symlink(fs::symlink_status(file, ec))) {
            Log(logcat::Online(), spdlog::level::err,
                "The database's side file {} is a symbolic link, which SQLite does not open: it is "
                "left as it is, and nothing saved in this run is kept (replace the link with the "
                "file it leads to)",
                file.string());
            return Place::Linked;
        }
    }
    return Place::Usable;
}

// What an earlier start, stopped while it replaced a damaged file, left:
// the finished new file put in place is told as this start's set-aside.
std::optional<SetAside> FinishedEarlier(const fs::path& path)
{
    const fs::path aside = FinishEarlierSalvage(path);
    if (aside.empty())
        return std::nullopt;
    SetAside finished;
    finished.to = aside;
    finished.damaged = true;
    finished.finishedEarlier = true;
    return finished;
}

// The tables of the database at path that own the pages, as its file alone
// tells them (its log is not read; a page the file does not have tells
// nothing), in the schema's order.
std::vector<std::string> TablesOfPages(const fs::path& path, const std::vector<uint32_t>& pages)
{
    std::vector<std::string> out;
    if (pages.empty())
        return out;
    sqlite3* db = nullptr;
    std::string uri = "file:";
    for (const char c : path.string())
        uri += c == '%'   ? std::string("%25")
               : c == '?' ? std::string("%3f")
               : c == '#' ? std::string("%23")
                          : std::string(1, c);
    uri += "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK) {
        std::string list;
        for (const uint32_t page : pages)
            list += (list.empty() ? "" : ",") + std::to_string(page);
        const std::string sql =
            "SELECT DISTINCT m.tbl_name FROM dbstat d JOIN sqlite_master m ON m.name = d.name "
            "WHERE d.pageno IN (" +
            list + ")";
        Statement s(db, sql.c_str());
        std::vector<std::string> owners;
        while (s.step() == SQLITE_ROW)
            owners.push_back(s.text(0));
        for (const auto& [table, columns] : RequiredColumns())
            if (std::find(owners.begin(), owners.end(), table) != owners.end())
                out.push_back(table);
    }
    sqlite3_close(db);
    return out;
}

// Committed saves in a log that SQLite would drop: the log is copied aside
// (once: a start stopped after copying it left the copy) before anything
// reads it, with what the saves were of, as far as its pages tell. False when it cannot be copied
// (then nothing is touched: diskFull says whether for a full disk).
bool CopyDamagedLog(const fs::path& path, std::optional<SetAside>& damagedLog, bool& diskFull)
{
    const LogCheck check = CheckLogFile(path.string() + "-wal");
    if (!check.damaged)
        return true;
    sys::StepError error;
    bool earlier = false;
    const fs::path copy = CopyLogAside(path, check.reason, error, earlier);
    if (copy.empty()) {
        Log(logcat::Online(), spdlog::level::err,
            "The log {}-wal of the database is damaged ({}) and cannot be copied aside ({}): "
            "the files are left as they are, and nothing saved in this run is kept",
            path.string(), check.reason, error.text);
        diskFull = error.diskFull;
        return false;
    }
    const std::vector<std::string> tables = TablesOfPages(path, check.lostPages);
    std::string of;
    for (const std::string& table : tables)
        of += (of.empty() ? "" : ", ") + table;
    // A copy an earlier start made is that start's, stopped before it
    // emptied the log (and so before it told anyone): it is told now.
    Log(logcat::Online(), spdlog::level::warn,
        "The log {}-wal of the database is damaged ({}): the saves in it from the damage on "
        "cannot be read ({}); {} {}",
        path.string(), check.reason,
        of.empty() ? std::string("of tables the file cannot tell") : "of " + of,
        earlier ? "an earlier start copied it to" : "it was copied to", copy.string());
    damagedLog.emplace();
    damagedLog->to = copy;
    damagedLog->reason = check.reason;
    damagedLog->damaged = true;
    damagedLog->log = true;
    damagedLog->logTables = tables;
    return true;
}

std::function<void(SalvagedRows&)>& SalvageReadHook()
{
    static std::function<void(SalvagedRows&)> hook;
    return hook;
}

// What the salvage of a damaged file came to: a new file in its place, or
// the damaged file left where it is with this run on what was read (db), or
// nothing at all to run on.
struct Salvaged {
    enum Kind { Replaced, InMemory, Nothing } kind = Nothing;
    SetAside aside;
    Database db;
};

Salvaged SalvageDamaged(const fs::path& path, const std::string& reason)
{
    Salvaged out;
    // The reading and the new file may take seconds on a large file: the
    // window says why nothing else shows meanwhile.
    const kernel::PlayerStatus status(
        "The saves are damaged: the game is keeping what still reads of them...");
    SalvagedRows rows = ReadDamaged(path, kSchema, RequiredColumns(), SalvageBound());
    if (SalvageReadHook())
        SalvageReadHook()(rows);
    if (!rows.db) {
        Log(logcat::Online(), spdlog::level::err,
            "Cannot read the damaged database {}: {}; it is left as it is", path.string(),
            rows.error);
        return out;
    }
    if (!rows.error.empty())
        Log(logcat::Online(), spdlog::level::warn, "Nothing of the damaged database {} reads: {}",
            path.string(), rows.error);
    SetAside& aside = out.aside;
    aside.reason = reason;
    aside.damaged = true;
    aside.tables = rows.tables;
    aside.listed = rows.listed;
    aside.stopped = rows.stopped;
    aside.unread = WhyNotReplace(rows);
    const std::string stopped = rows.stopped ? "; the reading was stopped after " +
                                                   std::to_string(SalvageBound().count() / 1000) +
                                                   " s, its time bound"
                                             : std::string();
    const std::string fromLost =
        rows.found ? " (" + std::to_string(rows.found) + " of them from pages no table reached)"
                   : std::string();
    if (!aside.unread.empty()) {
        // What was read is no verdict on the file: it stays for the next
        // start to read again, and this run goes on with what was read.
        Log(logcat::Online(), spdlog::level::err,
            "The reading of the damaged database {} ({}) did not end at its damage ({}): rows "
            "read {}{}{}; the file stays where it is for the next start, and this run keeps its "
            "saves in memory",
            path.string(), reason, aside.unread, KeptList(rows.tables), fromLost, stopped);
        out.kind = Salvaged::InMemory;
        out.db = std::move(rows.db);
        return out;
    }
    const Replaced replaced = ReplaceWithSalvage(path, rows, reason);
    Log(logcat::Online(), spdlog::level::warn,
        "Rows kept from the damaged database {} ({}): {}{}{}",
        (replaced.done ? replaced.aside : path).string(), reason, KeptList(rows.tables), fromLost,
        stopped);
    aside.to = replaced.aside;
    if (!replaced.done) {
        // The damaged file stays for the next start to try again; this
        // session runs on what was read.
        Log(logcat::Online(), spdlog::level::err,
            "No new database can be made of what still reads of {}: {}; the damaged file "
            "stays where it is for the next start, and this run keeps its saves in memory",
            path.string(), replaced.error);
        aside.unwritten = replaced.error;
        aside.diskFull = replaced.diskFull;
        out.kind = Salvaged::InMemory;
        out.db = std::move(rows.db);
        return out;
    }
    Log(logcat::Online(), spdlog::level::warn,
        "The damaged database {} ({}) was set aside as {}, with a note beside it; a new one "
        "holds what still read",
        path.string(), reason, replaced.aside.string());
    // The steps went on in the folder this program locked, wherever it is
    // now. A name that leads to another folder since is not opened: this
    // run keeps what was read in memory, and the next start in the locked
    // folder finds the new file there.
    if (!sys::UserFolderInPlace(path, "the database made of what still read of the damaged one; "
                                      "this run keeps its saves in memory")) {
        out.kind = Salvaged::InMemory;
        out.db = std::move(rows.db);
        return out;
    }
    out.kind = Salvaged::Replaced;
    return out;
}

} // namespace

std::unique_ptr<OnlineStore> OnlineStore::Open(const fs::path& path, const fs::path& folder,
                                               OpenFailure* failure)
{
    if (failure)
        *failure = OpenFailure::Other;
    switch (CheckPlace(path, folder)) {
    case Place::TooLong:
        if (failure)
            *failure = OpenFailure::PathTooLong;
        return nullptr;
    case Place::Linked:
        return OpenInMemory(path);
    case Place::Usable:
        break;
    }
    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    const OpeningLock opening(path);
    std::optional<SetAside> finished = FinishedEarlier(path);
    // A folder or a named pipe in the database's place: SQLite would only say
    // "unable to open database file" or "disk I/O error".
    if (const std::string why = NotAFile(path); !why.empty()) {
        Log(logcat::Online(), spdlog::level::err,
            "The database {} cannot be used: {}; it is left as it is, and nothing saved in this "
            "run is kept",
            path.string(), why);
        if (failure)
            *failure = OpenFailure::NotAFile;
        return nullptr;
    }
    // A newer version's database is never opened in place: even reading it
    // would merge its pending log into it.
    if (const std::optional<int64_t> newer = NewerSchema(path))
        return KeepNewer(path, NewerReason(*newer));
    std::optional<SetAside> damagedLog;
    bool diskFull = false;
    if (!CopyDamagedLog(path, damagedLog, diskFull)) {
        if (!diskFull)
            return OpenInMemory(path);
        if (failure)
            *failure = OpenFailure::DiskFull;
        return nullptr;
    }
    return OpenExamined(path, std::move(finished), std::move(damagedLog), failure);
}

std::unique_ptr<OnlineStore> OnlineStore::OpenExamined(const fs::path& path,
                                                       std::optional<SetAside> setAside,
                                                       std::optional<SetAside> damagedLog,
                                                       OpenFailure* failure)
{
    // A new database that cannot be made leaves the one moved aside where the
    // next start finds it again.
    auto putBack = [&] {
        if (!setAside || setAside->damaged)
            return;
        PutBack(setAside->to, path);
        Log(logcat::Online(), spdlog::level::warn,
            "No new database can be made in place of {}: moved it back from {}", path.string(),
            setAside->to.string());
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A user data folder moved under the start leaves its name to
        // another folder's database, which is neither opened nor moved.
        if (!sys::UserFolderInPlace(path, "the database; this run keeps its saves in memory")) {
            putBack();
            return OpenInMemory(path);
        }
        sqlite3* db = OpenFile(path);
        if (!db) {
            putBack();
            return nullptr;
        }
        // Until the file is found usable, closing the connection must not
        // merge the log into it: a damaged file is set aside as it was found.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        Verdict verdict = Examine(db);
        std::string setupError;
        if (verdict.kind == Verdict::Usable && !Configure(db, verdict.empty, setupError)) {
            const bool damaged = DamageCode(db);
            verdict = {damaged ? Verdict::Unusable : Verdict::Error, false,
                       "its set-up failed: " + setupError, damaged};
        }
        // Made by another program meanwhile: it is checked like any other.
        else if (verdict.kind == Verdict::Usable && verdict.empty)
            verdict = Examine(db);
        if (verdict.kind == Verdict::Usable) {
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
            Log(logcat::Online(), spdlog::level::info, "Online services database: {}",
                path.string());
            return Made(db, path, std::move(setAside), std::move(damagedLog), true, failure);
        }
        const bool full = verdict.kind == Verdict::Error && DiskIsFull(db, path);
        const bool unreadable =
            verdict.kind == Verdict::Error && (sqlite3_errcode(db) & 0xFF) == SQLITE_IOERR;
        sqlite3_close(db);
        if (verdict.kind == Verdict::Newer)
            return KeepNewer(path, verdict.reason);
        if (verdict.kind == Verdict::Error)
            putBack();
        if (full) {
            Log(logcat::Online(), spdlog::level::err,
                "Cannot open the database {}: the disk is full ({}); nothing saved in this run is "
                "kept",
                path.string(), verdict.reason);
            if (failure)
                *failure = OpenFailure::DiskFull;
            return nullptr;
        }
        if (verdict.kind == Verdict::Error || attempt == 1) {
            // A read error says nothing of the file: it stays for the next
            // start, and the player hears that nothing is kept meanwhile.
            Log(logcat::Online(), spdlog::level::err, "Cannot open the database {}: {}{}",
                path.string(), verdict.reason,
                unreadable ? "; it is left as it is, and nothing saved in this run is kept" : "");
            if (failure && unreadable)
                *failure = OpenFailure::Unreadable;
            return nullptr;
        }
        if (!verdict.damaged) {
            // Another program's file: moved aside whole, a new one made.
            sys::StepError error;
            const fs::path moved = MoveAside(path, verdict.reason, error);
            if (moved.empty()) {
                Log(logcat::Online(), spdlog::level::err,
                    "The database {} cannot be used ({}) and cannot be moved aside ({}): it is "
                    "left as it is, and nothing saved in this run is kept",
                    path.string(), verdict.reason, error.text);
                if (failure)
                    *failure = error.diskFull ? OpenFailure::DiskFull : OpenFailure::Other;
                return nullptr;
            }
            setAside.emplace();
            setAside->to = moved;
            setAside->reason = verdict.reason;
            Log(logcat::Online(), spdlog::level::warn,
                "The database {} cannot be used ({}); moved it to {} to make a new one in its "
                "place",
                path.string(), verdict.reason, moved.string());
            continue;
        }
        // Damaged: what still reads is read, then written into a new file
        // that takes the damaged one's place only once it is whole.
        Salvaged salvaged = SalvageDamaged(path, verdict.reason);
        if (salvaged.kind == Salvaged::Nothing)
            return nullptr;
        if (salvaged.kind == Salvaged::InMemory)
            return Made(salvaged.db.release(), path, std::move(salvaged.aside),
                        std::move(damagedLog), false, failure);
        setAside = std::move(salvaged.aside);
    }
    return nullptr;
}

std::unique_ptr<OnlineStore> OnlineStore::Made(sqlite3* db, const fs::path& path,
                                               std::optional<SetAside> setAside,
                                               std::optional<SetAside> damagedLog, bool onDisk,
                                               OpenFailure* failure)
{
    auto store = std::unique_ptr<OnlineStore>(new OnlineStore(db, path));
    // The damaged log's part SQLite drops is copied aside: the log is merged
    // and emptied now, so that a start after this one finds nothing damaged
    // in it (and no second copy is made), whatever ends this run.
    if (onDisk && damagedLog &&
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) !=
            SQLITE_OK)
        Log(logcat::Online(), spdlog::level::warn,
            "Cannot merge the log of the database {} into it after its damaged part was copied "
            "aside: {}",
            path.string(), sqlite3_errmsg(db));
    store->movedAside_ = onDisk && setAside ? setAside->to : fs::path();
    store->setAside_ = std::move(setAside);
    store->damagedLog_ = std::move(damagedLog);
    store->onDisk_ = onDisk;
    if (failure)
        *failure = OpenFailure::Opened;
    return store;
}

std::unique_ptr<OnlineStore> OnlineStore::KeepNewer(const fs::path& path, const std::string& reason)
{
    // The newer program's saves stay exactly as they are, and this run keeps
    // what it saves in memory only: a database of this version in their place
    // would be the one the newer program finds when the player goes back.
    Log(logcat::Online(), spdlog::level::warn,
        "The database {} cannot be used ({}): it is left untouched, and nothing saved in this run "
        "is kept",
        path.string(), reason);
    std::unique_ptr<OnlineStore> store = OpenInMemory(path);
    if (store)
        store->keptNewer_ = true;
    return store;
}

std::unique_ptr<OnlineStore> OnlineStore::OpenInMemory(const fs::path& path)
{
    sqlite3* db = OpenFile(":memory:");
    std::string setupError;
    if (!db || !Configure(db, true, setupError)) {
        Log(logcat::Online(), spdlog::level::err, "No database in memory: {}", setupError);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<OnlineStore>(new OnlineStore(db, path));
}

void SetSalvageTimeBound(std::chrono::milliseconds bound)
{
    TheSalvageBound() = bound;
}

void SetSalvageReadHookForTests(std::function<void(SalvagedRows&)> hook)
{
    SalvageReadHook() = std::move(hook);
}

size_t LongestDatabasePath()
{
    // The path of its longest side file ("-journal") must fit SQLite's bound
    // too.
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const size_t bound = vfs ? size_t(vfs->mxPathname) : 512;
    return bound - std::strlen("-journal");
}

bool CheckpointDatabase(const fs::path& path)
{
    // A close must not wait long on a transaction in progress: what is left
    // pending is read at the next start as after a crash.
    constexpr int kCloseWaitMs = 1000;
    // A user data folder moved under the game leaves the name to another
    // folder's database: the log stays for the next start on this one.
    if (!sys::UserFolderInPlace(path, "the merge of the database's log at the close"))
        return false;
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kCloseWaitMs);
        // A connection takes the database for one in log mode only once it
        // has read it; a checkpoint before that does nothing.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Log(logcat::Online(), spdlog::level::warn,
            "Cannot merge the log of the database {} into it at the close: {}; the next start "
            "reads it",
            path.string(), db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

OnlineStore::~OnlineStore()
{
    sqlite3_close(db_);
}

bool OnlineStore::exec(const char* sql)
{
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool OnlineStore::failed()
{
    lastError_ = sqlite3_errmsg(db_);
    return false;
}

bool OnlineStore::putProfile(uint32_t slot, uint64_t playerId, const std::string& name,
                             uint32_t signin)
{
    Statement s(db_, "INSERT INTO profiles(slot, player_id, name, signin) VALUES(?,?,?,?) "
                     "ON CONFLICT(slot) DO UPDATE SET player_id=excluded.player_id, "
                     "name=excluded.name, signin=excluded.signin");
    return s.bind(1, slot).bind(2, int64_t(playerId)).bind(3, name).bind(4, signin).run() ||
           failed();
}

std::optional<StoredSetting> OnlineStore::setting(uint64_t playerId, uint32_t settingId)
{
    Statement s(db_, "SELECT type, data FROM settings WHERE player_id=? AND setting_id=?");
    s.bind(1, int64_t(playerId)).bind(2, settingId);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return StoredSetting{uint8_t(s.integer(0)), s.blob(1)};
}

bool OnlineStore::putSetting(uint64_t playerId, uint32_t settingId, const StoredSetting& setting)
{
    Statement s(db_, "INSERT OR REPLACE INTO settings(player_id, setting_id, type, data) "
                     "VALUES(?,?,?,?)");
    return s.bind(1, int64_t(playerId))
               .bind(2, settingId)
               .bind(3, setting.type)
               .bindBlob(4, setting.data)
               .run() ||
           failed();
}

bool OnlineStore::putSettings(uint64_t playerId,
                              const std::vector<std::pair<uint32_t, StoredSetting>>& settings)
{
    // The cause is taken before the transaction's end rolls it back.
    Transaction t(db_);
    if (!t.open())
        return failed();
    for (const auto& [id, value] : settings)
        if (!putSetting(playerId, id, value))
            return false;
    return t.commit() || failed();
}

bool OnlineStore::unlockAward(uint64_t playerId, uint32_t awardId, int64_t time,
                              bool* newlyUnlocked)
{
    Statement s(db_, "INSERT OR IGNORE INTO awards(player_id, award_id, unlocked) VALUES(?,?,?)");
    const bool ok = s.bind(1, int64_t(playerId)).bind(2, awardId).bind(3, time).run();
    if (newlyUnlocked)
        *newlyUnlocked = ok && sqlite3_changes(db_) > 0;
    return ok || failed();
}

std::vector<StoredAward> OnlineStore::awards(uint64_t playerId)
{
    std::vector<StoredAward> out;
    Statement s(db_, "SELECT award_id, unlocked FROM awards WHERE player_id=? ORDER BY award_id");
    s.bind(1, int64_t(playerId));
    while (s.step() == SQLITE_ROW)
        out.push_back({uint32_t(s.integer(0)), s.integer(1)});
    return out;
}

bool OnlineStore::putPresence(uint64_t playerId, uint32_t kind, uint32_t key, int64_t value)
{
    Statement s(db_, "INSERT OR REPLACE INTO presence(player_id, kind, key, value) "
                     "VALUES(?,?,?,?)");
    return s.bind(1, int64_t(playerId)).bind(2, kind).bind(3, key).bind(4, value).run() || failed();
}

std::optional<int64_t> OnlineStore::presence(uint64_t playerId, uint32_t kind, uint32_t key)
{
    Statement s(db_, "SELECT value FROM presence WHERE player_id=? AND kind=? AND key=?");
    s.bind(1, int64_t(playerId)).bind(2, kind).bind(3, key);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return s.integer(0);
}

bool OnlineStore::writeBoards(const std::vector<BoardWrite>& writes)
{
    Transaction t(db_);
    if (!t.open())
        return failed();
    // The sequence number orders equal ratings: a rating reached earlier
    // ranks higher.
    int64_t seq = 0;
    {
        Statement s(db_, "SELECT value FROM counters WHERE name='board_seq'");
        if (s.step() == SQLITE_ROW)
            seq = s.integer(0);
    }
    Statement find(db_, "SELECT rating, level FROM board_rows WHERE view_id=? AND player_id=?");
    Statement insert(db_, "INSERT INTO board_rows(view_id, player_id, name, rating, level, seq) "
                          "VALUES(?,?,?,?,?,?)");
    Statement better(db_, "UPDATE board_rows SET name=?, rating=?, level=?, seq=? "
                          "WHERE view_id=? AND player_id=?");
    Statement same(db_, "UPDATE board_rows SET name=? WHERE view_id=? AND player_id=?");
    for (const BoardWrite& w : writes) {
        find.reset();
        find.bind(1, w.viewId).bind(2, int64_t(w.playerId));
        bool ok;
        if (find.step() != SQLITE_ROW) {
            insert.reset();
            ok = insert.bind(1, w.viewId)
                     .bind(2, int64_t(w.playerId))
                     .bind(3, w.name)
                     .bind(4, w.rating)
                     .bind(5, w.level)
                     .bind(6, ++seq)
                     .run();
        } else {
            // A row is one run, the player's best: its level is the level
            // that run reached, never another run's.
            const int64_t rating = find.integer(0);
            if (w.rating > rating) {
                better.reset();
                ok = better.bind(1, w.name)
                         .bind(2, w.rating)
                         .bind(3, w.level)
                         .bind(4, ++seq)
                         .bind(5, w.viewId)
                         .bind(6, int64_t(w.playerId))
                         .run();
            } else {
                same.reset();
                ok = same.bind(1, w.name).bind(2, w.viewId).bind(3, int64_t(w.playerId)).run();
            }
        }
        if (!ok)
            return failed();
    }
    Statement counter(db_, "INSERT OR REPLACE INTO counters(name, value) VALUES('board_seq', ?)");
    if (!counter.bind(1, seq).run())
        return failed();
    return t.commit() || failed();
}

uint32_t OnlineStore::boardSize(uint32_t viewId)
{
    Statement s(db_, "SELECT count(*) FROM board_rows WHERE view_id=?");
    s.bind(1, viewId);
    return s.step() == SQLITE_ROW ? uint32_t(s.integer(0)) : 0;
}

std::vector<BoardRow> OnlineStore::rowsFrom(uint32_t viewId, uint32_t firstRank, uint32_t count)
{
    std::vector<BoardRow> out;
    if (firstRank < 1)
        firstRank = 1;
    Statement s(db_, "SELECT player_id, name, rating, level FROM board_rows WHERE view_id=? "
                     "ORDER BY rating DESC, seq ASC LIMIT ? OFFSET ?");
    s.bind(1, viewId).bind(2, count).bind(3, int64_t(firstRank) - 1);
    uint32_t rank = firstRank;
    while (s.step() == SQLITE_ROW)
        out.push_back(
            {uint64_t(s.integer(0)), rank++, s.text(1), s.integer(2), int32_t(s.integer(3))});
    return out;
}

uint32_t OnlineStore::rankOf(uint32_t viewId, uint64_t playerId)
{
    Statement s(db_, "SELECT 1 + (SELECT count(*) FROM board_rows o WHERE o.view_id=r.view_id "
                     "AND (o.rating > r.rating OR (o.rating = r.rating AND o.seq < r.seq))) "
                     "FROM board_rows r WHERE r.view_id=? AND r.player_id=?");
    s.bind(1, viewId).bind(2, int64_t(playerId));
    return s.step() == SQLITE_ROW ? uint32_t(s.integer(0)) : 0;
}

std::vector<BoardRow> OnlineStore::rowsOf(uint32_t viewId, const std::vector<uint64_t>& players)
{
    std::vector<BoardRow> out;
    Statement s(db_, "SELECT name, rating, level FROM board_rows WHERE view_id=? AND player_id=?");
    for (uint64_t id : players) {
        BoardRow row;
        row.playerId = id;
        s.reset();
        s.bind(1, viewId).bind(2, int64_t(id));
        if (s.step() == SQLITE_ROW) {
            row.name = s.text(0);
            row.rating = s.integer(1);
            row.level = int32_t(s.integer(2));
            row.rank = rankOf(viewId, id);
        }
        out.push_back(std::move(row));
    }
    return out;
}

bool OnlineStore::putContent(uint64_t playerId, const std::string& fileName, uint32_t deviceId,
                             const std::vector<uint8_t>& descriptor)
{
    Statement s(db_, "INSERT OR REPLACE INTO content(player_id, file_name, device_id, descriptor) "
                     "VALUES(?,?,?,?)");
    return s.bind(1, int64_t(playerId))
               .bind(2, fileName)
               .bind(3, deviceId)
               .bindBlob(4, descriptor)
               .run() ||
           failed();
}

bool OnlineStore::removeContent(uint64_t playerId, const std::string& fileName)
{
    Statement s(db_, "DELETE FROM content WHERE player_id=? AND file_name=?");
    return s.bind(1, int64_t(playerId)).bind(2, fileName).run() || failed();
}

std::vector<std::vector<uint8_t>> OnlineStore::contents(uint64_t playerId, uint32_t deviceId)
{
    std::vector<std::vector<uint8_t>> out;
    Statement s(db_, "SELECT descriptor FROM content WHERE player_id=? AND device_id=? "
                     "ORDER BY file_name");
    s.bind(1, int64_t(playerId)).bind(2, deviceId);
    while (s.step() == SQLITE_ROW)
        out.push_back(s.blob(0));
    return out;
}

std::vector<std::pair<uint64_t, std::string>> OnlineStore::contentIndex()
{
    std::vector<std::pair<uint64_t, std::string>> out;
    Statement s(db_, "SELECT player_id, file_name FROM content ORDER BY player_id, file_name");
    while (s.step() == SQLITE_ROW)
        out.emplace_back(uint64_t(s.integer(0)), s.text(1));
    return out;
}

bool OnlineStore::checkIntegrity()
{
    Statement s(db_, "PRAGMA integrity_check");
    return s.step() == SQLITE_ROW && s.text(0) == "ok";
}

} // namespace vell::online

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "platform/online/online.h"
#include "platform/online/online_store.h"
#include "platform/online/replacement.h"
#include "platform/online/salvage.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/log/logging.h"
#include "tests/platform/online/filled_database.h"
#include "tests/platform/online/folder_bytes.h"
#include "tests/platform/online/full_disk.h"
#include "tests/support/creation_watch.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_folder.h"

namespace {

using namespace vell;
using online::OnlineStore;
using vell::test::FileBytes;
using vell::test::FolderBytes;
namespace fs = std::filesystem;

struct StoreFolder {
    vell::test::TestFolder folder{"vell-store"};
    fs::path dir = folder.path();
    fs::path db() const { return dir / "online.db"; }
    std::vector<fs::path> movedAside() const
    {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (const std::string name = e.path().filename().string();
                name.find(".unusable-") != std::string::npos && !name.ends_with("-wal") &&
                !name.ends_with("-shm") && !name.ends_with(".txt"))
                out.push_back(e.path());
        return out;
    }
};

void MakeForeignDatabase(const fs::path& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Opens the store with the log captured: the lines logged meanwhile.
std::unique_ptr<OnlineStore> OpenCapturingTheLog(const fs::path& db,
                                                 std::vector<LogCaptureSink::Line>& lines,
                                                 online::OpenFailure* failure = nullptr)
{
    InitLoggingEarly();
    auto sink = std::make_shared<LogCaptureSink>();
    AddSink(sink);
    auto store = OnlineStore::Open(db, {}, failure);
    InitLoggingEarly(); // drops the capture sink
    lines = sink->Lines();
    return store;
}

std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(OnlineStore, AnUnusableDatabaseIsMovedAsideAndANewOneMade)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string why = ""; // in the warning that moves it aside, when given
    };
    const Case cases[] = {
        {"not a database", [](const fs::path& p) { std::ofstream(p) << std::string(5000, 'x'); }},
        {"another program's",
         [](const fs::path& p) {
             MakeForeignDatabase(p, "CREATE TABLE t(a); PRAGMA application_id=7;");
         }},
        {"ours without a table",
         [](const fs::path& p) {
             {
                 ASSERT_TRUE(OnlineStore::Open(p));
             }
             MakeForeignDatabase(p, "DROP TABLE awards;");
         },
         "(it has no table awards)"},
        {"ours with a column missing",
         [](const fs::path& p) {
             {
                 ASSERT_TRUE(OnlineStore::Open(p));
             }
             MakeForeignDatabase(p, "ALTER TABLE settings DROP COLUMN type;");
         },
         "(its table settings has no column type)"},
        {"ours with a table rebuilt without its primary key",
         [](const fs::path& p) {
             {
                 ASSERT_TRUE(OnlineStore::Open(p));
             }
             MakeForeignDatabase(p,
                                 "CREATE TABLE s2 AS SELECT * FROM settings; DROP TABLE settings;"
                                 "CREATE TABLE settings(player_id INTEGER NOT NULL, setting_id "
                                 "INTEGER NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);"
                                 "INSERT INTO settings SELECT * FROM s2; DROP TABLE s2;");
         },
         "(its table settings lacks its primary key (player_id, setting_id))"},
        {"ours with a key of other columns",
         [](const fs::path& p) {
             {
                 ASSERT_TRUE(OnlineStore::Open(p));
             }
             MakeForeignDatabase(p, "DROP TABLE awards; CREATE TABLE awards(player_id INTEGER NOT "
                                    "NULL, award_id INTEGER NOT NULL, unlocked INTEGER NOT NULL,"
                                    " PRIMARY KEY(player_id));");
         },
         "(its table awards lacks its primary key (player_id, award_id))"},
        {"a damaged page",
         [](const fs::path& p) {
             {
                 auto store = OnlineStore::Open(p);
                 ASSERT_TRUE(store);
                 std::vector<std::pair<uint32_t, online::StoredSetting>> many;
                 for (uint32_t i = 0; i < 200; ++i)
                     many.push_back({i, {6, std::vector<uint8_t>(500, uint8_t(i))}});
                 ASSERT_TRUE(store->putSettings(1, many));
             }
             // Scribble over the middle of the file (its checkpointed pages).
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(4096 * 3);
             const std::string junk(4096 * 4, '\xA5');
             f.write(junk.data(), std::streamsize(junk.size()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFolder folder;
        c.make(folder.db());
        std::vector<LogCaptureSink::Line> lines;
        auto store = OpenCapturingTheLog(folder.db(), lines);
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->movedAside().empty());
        bool said = c.why.empty();
        for (const LogCaptureSink::Line& line : lines)
            said |= line.level == spdlog::level::warn &&
                    line.text.find(c.why) != std::string::npos &&
                    line.text.find(store->movedAside().string()) != std::string::npos;
        EXPECT_TRUE(said) << "the warning says why and where the database went";
        EXPECT_EQ(folder.movedAside().size(), 1u);
        EXPECT_TRUE(store->putSetting(1, 2, {6, {1, 2, 3}}));
        EXPECT_EQ(store->setting(1, 2)->data, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_TRUE(store->checkIntegrity());
    }
}

// A damaged database keeps every row that still reads: the tables whose
// pages are whole keep all their rows, a table with a damaged leaf keeps the
// rows of its other leaves, nothing is made up, the damaged file lies aside
// byte for byte as it was, and the store tells what it kept.
TEST(OnlineStore, ADamagedDatabaseKeepsEveryRowThatStillReads)
{
    struct Case {
        std::string what;
        // Damages the file; the pages it damaged.
        std::function<std::set<uint32_t>(const fs::path&, const test::FilledDatabase&)> damage;
    };
    std::vector<Case> cases;
    for (const char* table :
         {"profiles", "settings", "awards", "presence", "board_rows", "content", "counters"})
        cases.push_back({std::string("the root page of ") + table,
                         [table](const fs::path& p, const test::FilledDatabase& db) {
                             test::ScramblePage(p, db, db.root.at(table));
                             return std::set<uint32_t>{db.root.at(table)};
                         }});
    cases.push_back({"a leaf in the middle of the leaderboards",
                     [](const fs::path& p, const test::FilledDatabase& db) {
                         const auto& leaves = db.leaves.at("board_rows");
                         const uint32_t page = leaves[leaves.size() / 2];
                         test::ScramblePage(p, db, page);
                         return std::set<uint32_t>{page};
                     }});
    cases.push_back({"the first, a middle and the last leaf of the settings",
                     [](const fs::path& p, const test::FilledDatabase& db) {
                         const auto& leaves = db.leaves.at("settings");
                         const std::set<uint32_t> pages{leaves.front(), leaves[leaves.size() / 2],
                                                        leaves.back()};
                         for (uint32_t page : pages)
                             test::ScramblePage(p, db, page);
                         return pages;
                     }});
    cases.push_back({"a page of the leaderboards' order",
                     [](const fs::path& p, const test::FilledDatabase& db) {
                         const uint32_t page = db.PagesOf("board_order").front();
                         test::ScramblePage(p, db, page);
                         return std::set<uint32_t>{page};
                     }});
    cases.push_back({"a changed key in a leaf of the settings' key index",
                     [](const fs::path& p, const test::FilledDatabase& db) {
                         // The last byte of the leaf: the rowid of its first entry.
                         const uint32_t page = db.PagesOf("sqlite_autoindex_settings_1").back();
                         const uint64_t at = uint64_t(page) * db.pageSize - 1;
                         test::WriteOver(p, at, std::string(1, char(FileBytes(p)[at] ^ 0x01)));
                         return std::set<uint32_t>{page};
                     }});
    cases.push_back({"the file cut to half", [](const fs::path& p, const test::FilledDatabase& db) {
                         const uint32_t kept = db.pageCount / 2;
                         fs::resize_file(p, uint64_t(kept) * db.pageSize);
                         std::set<uint32_t> pages;
                         for (uint32_t page = kept + 1; page <= db.pageCount; ++page)
                             pages.insert(page);
                         return pages;
                     }});
    cases.push_back(
        {"random bytes over the middle", [](const fs::path& p, const test::FilledDatabase& db) {
             const uint64_t size = uint64_t(db.pageCount) * db.pageSize;
             const uint64_t from = size / 3 + 123;
             const uint64_t to = 2 * size / 3 - 45;
             std::mt19937 random(20261225);
             std::string junk(to - from, '\0');
             for (char& c : junk)
                 c = char(random());
             test::WriteOver(p, from, junk);
             std::set<uint32_t> pages;
             for (uint64_t page = from / db.pageSize; page * db.pageSize < to; ++page)
                 pages.insert(uint32_t(page + 1));
             return pages;
         }});
    cases.push_back(
        {"the first page's list of tables", [](const fs::path& p, const test::FilledDatabase&) {
             // The b-tree after the file's header of 100 bytes.
             test::WriteOver(p, 100, std::string(24, '\x7f'));
             return std::set<uint32_t>{1};
         }});
    StoreFolder made;
    const test::FilledDatabase filled = test::MakeFilledDatabase(made.db());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder folder;
        fs::copy_file(made.db(), folder.db());
        const std::set<uint32_t> damaged = c.damage(folder.db(), filled);
        const std::set<std::string> hit = filled.TablesOn(damaged);
        const std::string bytes = FileBytes(folder.db());
        std::vector<LogCaptureSink::Line> lines;
        auto store = OpenCapturingTheLog(folder.db(), lines);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->onDisk());
        ASSERT_TRUE(store->setAside());
        const online::SetAside aside = *store->setAside();
        EXPECT_TRUE(aside.damaged) << aside.reason;
        // The reason is one line that names a damaged page first.
        EXPECT_EQ(aside.reason.find('\n'), std::string::npos) << aside.reason;
        for (const char* named :
             {"integrity check failed: page ", "integrity check failed: pages "})
            if (aside.reason.starts_with(named)) {
                const uint32_t first = uint32_t(std::stoul(aside.reason.substr(strlen(named))));
                EXPECT_TRUE(damaged.count(first)) << aside.reason;
            }
        EXPECT_EQ(FileBytes(aside.to), bytes) << "the damaged file lies aside as it was";
        EXPECT_TRUE(store->checkIntegrity());
        store.reset();
        const test::TableRowSets now = test::RowsOfDatabase(folder.db());
        std::map<std::string, online::KeptTable> told;
        for (const online::KeptTable& t : aside.tables)
            told[t.table] = t;
        for (const auto& [table, rows] : filled.rows) {
            SCOPED_TRACE(table);
            const std::set<std::string>& kept = now.at(table);
            ASSERT_TRUE(told.count(table));
            EXPECT_EQ(told[table].kept, kept.size()) << "the store tells what it kept";
            // Whole only when it is (a table without a b-tree that counts its
            // rows to the end cannot tell it lost none).
            if (told[table].whole) {
                EXPECT_EQ(kept, rows) << "the store tells what it lost";
            }
            // Every row kept is one of the file's: nothing is made up of a
            // damaged page. (Random bytes may still make a page that reads.)
            if (c.what != "random bytes over the middle") {
                EXPECT_TRUE(std::includes(rows.begin(), rows.end(), kept.begin(), kept.end()));
            }
            if (!hit.count(table)) {
                EXPECT_EQ(kept, rows) << "a table whose pages are whole keeps every row";
                continue;
            }
            // Only the rows on damaged leaves may be lost: those under a
            // damaged root or branch page are found all the same.
            size_t onDamagedLeaves = 0;
            bool onlyLeaves = true;
            for (uint32_t page : damaged)
                if (filled.owner.count(page) && filled.owner.at(page) == table) {
                    onlyLeaves = onlyLeaves && filled.leafCells.count(page);
                    onDamagedLeaves +=
                        filled.leafCells.count(page) ? size_t(filled.leafCells.at(page)) : 0;
                }
            if (onlyLeaves || c.what.starts_with("the root page of")) {
                EXPECT_GE(kept.size(), rows.size() - onDamagedLeaves)
                    << "the rows of its other leaves are kept";
            }
        }
        // What the log says of it names each table with its rows kept.
        bool said = false;
        for (const LogCaptureSink::Line& line : lines)
            said |= line.level == spdlog::level::warn &&
                    line.text.find("Rows kept from the damaged database " + aside.to.string()) !=
                        std::string::npos &&
                    line.text.find("settings " + std::to_string(now.at("settings").size())) !=
                        std::string::npos;
        EXPECT_TRUE(said);
    }
}

// A leaf of few rows (each a long one) between two damaged leaves keeps its
// rows: the search for where reading starts again after the first damaged
// leaf finds it, however far the rowids of the leaves around it spread.
TEST(OnlineStore, ALeafBetweenTwoDamagedLeavesKeepsItsRows)
{
    struct Case {
        const char* what;
        int64_t before; // the rowids' step on the leaves before the short leaf
        int64_t after;  // and on those after it
    };
    const Case cases[] = {
        {"rowids one apart", 1, 1},
        {"rowids spread before and more after", 1000, 4000},
        {"rowids spread wide after", 1, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder folder;
        ASSERT_TRUE(OnlineStore::Open(folder.db()));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(folder.db().c_str(), &db), SQLITE_OK);
        const std::string fill =
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 899) "
            "INSERT INTO settings(rowid, player_id, setting_id, type, data) "
            "SELECT 1 + i * " +
            std::to_string(c.before) +
            ", 1, i, 1, x'00' FROM n;"
            "INSERT INTO settings(rowid, player_id, setting_id, type, data) "
            "SELECT max(rowid) + 1, 1, 5000, 6, zeroblob(2030) FROM settings;"
            "INSERT INTO settings(rowid, player_id, setting_id, type, data) "
            "SELECT max(rowid) + 1, 1, 5001, 6, zeroblob(2030) FROM settings;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 900), "
            "last(r) AS (SELECT max(rowid) FROM settings) "
            "INSERT INTO settings(rowid, player_id, setting_id, type, data) "
            "SELECT r + i * " +
            std::to_string(c.after) +
            ", 2, i, 1, x'00' FROM n, last;"
            "COMMIT;";
        ASSERT_EQ(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        // The table's leaves in rowid order, with their rows.
        std::vector<std::pair<uint32_t, int>> leaves;
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT pageno, ncell FROM dbstat WHERE name='settings' AND "
                                     "pagetype='leaf' ORDER BY path",
                                     -1, &s, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(s) == SQLITE_ROW)
            leaves.emplace_back(uint32_t(sqlite3_column_int(s, 0)), sqlite3_column_int(s, 1));
        sqlite3_finalize(s);
        uint32_t pageSize = 0;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr), SQLITE_OK);
        if (sqlite3_step(s) == SQLITE_ROW)
            pageSize = uint32_t(sqlite3_column_int(s, 0));
        sqlite3_finalize(s);
        sqlite3_close(db);
        // The short leaf of a long row (the one of fewest rows but the first
        // and the last), and the leaves before and after it.
        ASSERT_GE(leaves.size(), 3u);
        size_t shortLeaf = 1;
        for (size_t i = 2; i + 1 < leaves.size(); ++i)
            if (leaves[i].second < leaves[shortLeaf].second)
                shortLeaf = i;
        const int total = 900 + 2 + 900;
        const int lost = leaves[shortLeaf - 1].second + leaves[shortLeaf + 1].second;
        test::FilledDatabase pages;
        pages.pageSize = uint32_t(pageSize);
        for (const size_t damaged : {shortLeaf - 1, shortLeaf + 1})
            test::ScramblePage(folder.db(), pages, uint32_t(leaves[damaged].first));

        auto store = OnlineStore::Open(folder.db());
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->setAside());
        store.reset();
        const std::set<std::string> kept = test::RowsOfDatabase(folder.db()).at("settings");
        EXPECT_EQ(int(kept.size()), total - lost)
            << "every row off the damaged leaves is kept, the short leaf's too";
    }
}

// A newer version's database as that version leaves it when it is killed: a
// connection makes it in a folder of its own, without checkpoints, and its
// files are copied to dir while the connection is still open (so the log is
// still pending; SQLite would merge it when the connection closes). The
// steps run in order; "checkpoint" writes the log into the file first.
void MakeKilledNewerDatabase(const fs::path& dir, const std::vector<std::string>& steps,
                             bool withSharedMemory)
{
    vell::test::TestFolder maker{"vell-newer-maker"};
    const fs::path made = maker.path() / "online.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(made.c_str(), &db), SQLITE_OK);
    auto run = [db](const std::string& sql) {
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    };
    run("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; PRAGMA application_id=" +
        std::to_string(online::kApplicationId));
    for (const std::string& step : steps)
        run(step == "checkpoint" ? "PRAGMA wal_checkpoint(TRUNCATE)" : step);
    for (const std::string suffix : {"", "-wal", "-shm"})
        if (suffix != "-shm" || withSharedMemory)
            fs::copy_file(made.string() + suffix, dir / ("online.db" + suffix));
    sqlite3_close(db);
}

// A database a newer version made stays exactly where and as it is, its
// pending log and shared memory too, through this version's writes and a
// second start: the store keeps what it is given in memory for the one run,
// and the warning says so.
TEST(OnlineStore, ADatabaseOfANewerVersionIsLeftUntouched)
{
    const std::string ours = "PRAGMA user_version=" + std::to_string(online::kSchemaVersion);
    const std::string raised = "PRAGMA user_version=99; INSERT INTO saves VALUES(7)";
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        bool killed; // with a pending log (else closed, in rollback-journal mode)
        bool withSharedMemory = false;
    };
    const Case cases[] = {
        {"schema 2 in its file",
         {"CREATE TABLE saves(a); INSERT INTO saves VALUES(42); PRAGMA user_version=" +
          std::to_string(online::kSchemaVersion + 1)},
         false},
        {"schema 99 in its file, more saves in a pending log",
         {"CREATE TABLE saves(a); PRAGMA user_version=99", "checkpoint",
          "INSERT INTO saves VALUES(1),(2),(3)"},
         true},
        {"schema raised to 99 in a pending log, with its shared memory",
         {"CREATE TABLE saves(a); " + ours, "checkpoint", raised},
         true,
         true},
        {"schema raised to 99 in a pending log, without its shared memory",
         {"CREATE TABLE saves(a); " + ours, "checkpoint", raised},
         true},
        {"made in a pending log alone",
         {"CREATE TABLE saves(a); INSERT INTO saves VALUES(5); PRAGMA user_version=99"},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder folder;
        // The version is read where the files are: nothing is made in the
        // temporary folder, nor beside the database but the opening's lock.
        const vell::test::TestFolder temporaryFolder{"vell-store-tmp"};
        const fs::path temporary = temporaryFolder.path();
        const vell::test::ScopedEnv tmpdir("TMPDIR", temporary.c_str());
        if (c.killed)
            MakeKilledNewerDatabase(folder.dir, c.steps, c.withSharedMemory);
        else
            MakeForeignDatabase(folder.db(), (c.steps[0] + "; PRAGMA application_id=" +
                                              std::to_string(online::kApplicationId))
                                                 .c_str());
        const std::map<fs::path, std::string> before = FolderBytes(folder.dir);
        ASSERT_TRUE(before.count("online.db"));
        vell::test::CreationWatch watch({folder.dir, temporary});
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            std::vector<LogCaptureSink::Line> lines;
            auto store = OpenCapturingTheLog(folder.db(), lines);
            ASSERT_TRUE(store);
            EXPECT_TRUE(store->keptNewer());
            EXPECT_FALSE(store->onDisk()) << "nothing merges its log at the close";
            EXPECT_TRUE(store->movedAside().empty());
            bool said = false;
            for (const LogCaptureSink::Line& line : lines)
                said |= line.level == spdlog::level::warn &&
                        line.text.find("made by a newer version") != std::string::npos &&
                        line.text.find("left untouched") != std::string::npos;
            EXPECT_TRUE(said);
            EXPECT_FALSE(store->setting(1, 2)) << "nothing of an earlier run is kept";
            EXPECT_TRUE(store->putSetting(1, 2, {6, {1, 2, 3}}));
            EXPECT_EQ(store->setting(1, 2)->data, (std::vector<uint8_t>{1, 2, 3}));
            EXPECT_TRUE(store->writeBoards({{3, 1, "Ada", 500, 2}}));
            EXPECT_EQ(store->rankOf(3, 1), 1u);
        }
        EXPECT_EQ(watch.Created(), std::vector<fs::path>{folder.dir / "online.db-open.lock"});
        std::map<fs::path, std::string> after = FolderBytes(folder.dir);
        // Only the lock file that serialises the opening may be new.
        after.erase("online.db-open.lock");
        EXPECT_EQ(after.size(), before.size());
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(after.count(name) && after[name] == bytes) << name << " changed";
    }
}

// A log beside an empty database file is one SQLite deletes when it opens
// the file, whatever version the log holds: the file is an empty database,
// which becomes this version's.
TEST(OnlineStore, ALogBesideAnEmptyFileIsNoNewerVersion)
{
    StoreFolder folder;
    MakeKilledNewerDatabase(folder.dir, {"CREATE TABLE saves(a); PRAGMA user_version=99"}, false);
    ASSERT_GT(fs::file_size(folder.db().string() + "-wal"), 0u);
    fs::resize_file(folder.db(), 0);
    auto store = OnlineStore::Open(folder.db());
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->keptNewer());
    EXPECT_TRUE(store->onDisk());
    EXPECT_TRUE(store->putSetting(1, 2, {6, {1, 2, 3}}));
}

// A database in the user data folder that is a link out of it, or whose log
// or shared memory is, is not opened: nothing where the link leads is read,
// made or written, the log says so, and the run keeps its saves in memory. A
// link that stays inside is followed.
TEST(OnlineStore, ADatabaseLinkedOutOfTheUserDataFolderIsNotTouched)
{
    struct Case {
        const char* what;
        const char* link;   // made in the user folder
        const char* target; // in the folder outside
        bool made;          // the target exists (a database with a setting)
    };
    const Case cases[] = {
        {"the database, to one outside", "online.db", "theirs.db", true},
        {"the database, to nothing yet outside", "online.db", "later.db", false},
        {"its log", "online.db-wal", "later.db-wal", false},
        {"its shared memory", "online.db-shm", "later.db-shm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vell::test::TestFolder top{"vell-store-link"};
        const fs::path user = top.path() / "user";
        const fs::path outside = top.path() / "outside";
        fs::create_directories(user);
        fs::create_directories(outside);
        if (c.made) {
            ASSERT_TRUE(OnlineStore::Open(outside / c.target)->putSetting(9, 9, {6, {9}}));
        }
        fs::create_symlink(outside / c.target, user / c.link);
        const std::map<fs::path, std::string> before = FolderBytes(outside);
        InitLoggingEarly();
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        {
            auto store = OnlineStore::Open(user / "online.db", user);
            ASSERT_TRUE(store);
            EXPECT_FALSE(store->keptNewer());
            EXPECT_FALSE(store->setting(9, 9)) << "nothing is read from outside";
            EXPECT_TRUE(store->putSetting(1, 2, {6, {1, 2, 3}}));
            EXPECT_EQ(store->setting(1, 2)->data, (std::vector<uint8_t>{1, 2, 3}));
        }
        InitLoggingEarly(); // drops the capture sink
        bool said = false;
        for (const LogCaptureSink::Line& line : sink->Lines())
            said |= line.level == spdlog::level::err &&
                    line.text.find((user / c.link).string() + " leads outside the user data "
                                                              "folder") != std::string::npos;
        EXPECT_TRUE(said);
        EXPECT_EQ(FolderBytes(outside), before);
        std::vector<fs::path> made = FilesIn(user);
        EXPECT_EQ(made, std::vector<fs::path>{user / c.link}) << "nothing made beside the link";
    }

    vell::test::TestFolder top{"vell-store-link"};
    const fs::path user = top.path() / "user";
    fs::create_directories(user / "saves");
    fs::create_symlink(user / "saves" / "online.db", user / "online.db");
    OnlineStore::Open(user / "online.db", user)->putSetting(9, 9, {6, {9}});
    EXPECT_TRUE(fs::is_regular_file(user / "saves" / "online.db"));
    EXPECT_TRUE(OnlineStore::Open(user / "online.db", user)->setting(9, 9)) << "a link inside";

    // A log that is a link, even inside the folder, SQLite does not open: it
    // is said plainly, and the run keeps its saves in memory.
    std::ofstream(user / "saves" / "log").close();
    fs::create_symlink(user / "saves" / "log", user / "online.db-wal");
    std::vector<LogCaptureSink::Line> lines;
    InitLoggingEarly();
    auto sink = std::make_shared<LogCaptureSink>();
    AddSink(sink);
    auto store = OnlineStore::Open(user / "online.db", user);
    InitLoggingEarly();
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->onDisk());
    bool said = false;
    for (const LogCaptureSink::Line& line : sink->Lines())
        said |=
            line.text.find((user / "online.db-wal").string() +
                           " is a symbolic link, which SQLite does not open") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_TRUE(fs::is_symlink(user / "online.db-wal"));
}

// A write on a full disk fails with the disk's own cause (SQLite rolls the
// transaction back by itself then, and a second rollback would say only that
// no transaction is active); the store logs nothing of it, since its caller
// logs the cause once, and it writes again once there is room.
TEST(OnlineStore, AWriteOnAFullDiskFailsWithItsRealCause)
{
    struct Case {
        const char* what;
        std::function<bool(OnlineStore&)> write;
        std::function<bool(OnlineStore&)> kept;
    };
    const std::vector<uint8_t> bytes(544, 0x5A);
    const Case cases[] = {
        {"several settings",
         [&](OnlineStore& s) {
             return s.putSettings(1, {{1, {6, bytes}}, {2, {6, bytes}}});
         },
         [&](OnlineStore& s) { return s.setting(1, 1) && s.setting(1, 2)->data == bytes; }},
        {"one setting",
         [&](OnlineStore& s) {
             return s.putSetting(1, 3, {6, bytes});
         },
         [&](OnlineStore& s) { return s.setting(1, 3) && s.setting(1, 3)->data == bytes; }},
        {"statistics",
         [](OnlineStore& s) {
             return s.writeBoards({{3, 1, "Ada", 500, 2}});
         },
         [](OnlineStore& s) { return s.rankOf(3, 1) == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder folder;
        test::FullDisk disk;
        std::vector<LogCaptureSink::Line> lines;
        auto store = OpenCapturingTheLog(folder.db(), lines);
        ASSERT_TRUE(store);
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        disk.full = true;
        EXPECT_FALSE(c.write(*store));
        disk.full = false;
        EXPECT_EQ(store->lastError(), "database or disk is full");
        InitLoggingEarly(); // drops the capture sink
        for (const LogCaptureSink::Line& line : sink->Lines())
            EXPECT_LT(line.level, spdlog::level::warn) << line.text;
        EXPECT_FALSE(c.kept(*store));
        EXPECT_TRUE(c.write(*store)) << store->lastError();
        EXPECT_TRUE(c.kept(*store));
        store.reset();
        store = OnlineStore::Open(folder.db());
        ASSERT_TRUE(store);
        EXPECT_TRUE(c.kept(*store));
    }
}

// Every save reaches the disk before the store reports it done: the log's
// frames of its commit are synced, so a power cut right after keeps it.
TEST(OnlineStore, EachSaveIsSyncedBeforeItIsReportedDone)
{
    struct Case {
        const char* what;
        std::function<bool(OnlineStore&)> save;
    };
    const std::vector<uint8_t> record(544, 0x3C);
    const Case cases[] = {
        {"a profile", [](OnlineStore& s) { return s.putProfile(0, 7, "Ada", 1); }},
        {"one setting",
         [&](OnlineStore& s) {
             return s.putSetting(7, 1, {6, record});
         }},
        {"several settings",
         [&](OnlineStore& s) {
             return s.putSettings(7, {{1, {6, record}}, {2, {6, record}}});
         }},
        {"an award", [](OnlineStore& s) { return s.unlockAward(7, 3, 1700000000, nullptr); }},
        {"presence", [](OnlineStore& s) { return s.putPresence(7, 0, 1, 2); }},
        {"statistics",
         [](OnlineStore& s) {
             return s.writeBoards({{3, 7, "Ada", 500, 2}});
         }},
        {"saved content", [&](OnlineStore& s) { return s.putContent(7, "SAVE", 1, record); }},
        {"saved content removed", [](OnlineStore& s) { return s.removeContent(7, "SAVE"); }},
    };
    StoreFolder folder;
    test::FullDisk disk; // counts the log's writes and syncs
    auto store = OnlineStore::Open(folder.db());
    ASSERT_TRUE(store);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int syncs = disk.logSyncs;
        ASSERT_TRUE(c.save(*store)) << store->lastError();
        EXPECT_GT(disk.logSyncs, syncs);
        EXPECT_EQ(disk.unsyncedLogWrites, 0) << "the commit's frames are on the disk";
    }
}

// A start on a full disk says the disk is full (the database cannot be made,
// or the shared memory of one that is there cannot), leaves the database as
// it is rather than moving it aside as damaged (a damaged one that no new
// one can replace is moved back), and the next start with room opens it with
// what it held.
TEST(OnlineStore, AStartOnAFullDiskSaysSoAndMovesNothing)
{
    struct Case {
        const char* what;
        bool made;    // a database with a setting is there before the start
        bool damaged; // with a damaged page, in rollback-journal mode (no shared memory)
    };
    const Case cases[] = {
        {"no database yet: it cannot be set up", false, false},
        {"a database: its shared memory cannot be made", true, false},
        {"a damaged database: no new one can be made in its place", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder folder;
        if (c.made) {
            auto store = OnlineStore::Open(folder.db());
            ASSERT_TRUE(store->putSetting(1, 2, {6, {4, 5}}));
            ASSERT_TRUE(store->writeBoards({{3, 1, "Ada", 500, 2}}));
        }
        if (c.damaged) {
            MakeForeignDatabase(folder.db(), "PRAGMA journal_mode=DELETE");
            test::DamageRootOf(folder.db(), "board_rows");
        }
        const std::string bytes = c.made ? FileBytes(folder.db()) : std::string();
        std::unique_ptr<OnlineStore> store;
        std::vector<LogCaptureSink::Line> lines;
        online::OpenFailure failure = online::OpenFailure::Opened;
        {
            test::FullDisk disk;
            disk.full = true;
            store = OpenCapturingTheLog(folder.db(), lines, &failure);
        }
        if (c.damaged) {
            // What still reads is read, and the run goes on with it in
            // memory; the damaged file stays for a start with room.
            ASSERT_TRUE(store);
            EXPECT_EQ(failure, online::OpenFailure::Opened);
            EXPECT_FALSE(store->onDisk());
            ASSERT_TRUE(store->setAside());
            EXPECT_TRUE(store->setAside()->diskFull);
            EXPECT_FALSE(store->setAside()->unwritten.empty());
            EXPECT_TRUE(store->setAside()->to.empty());
            ASSERT_TRUE(store->setting(1, 2));
            EXPECT_EQ(store->setting(1, 2)->data, (std::vector<uint8_t>{4, 5}));
            store.reset();
        } else {
            EXPECT_FALSE(store);
            EXPECT_EQ(failure, online::OpenFailure::DiskFull);
            bool said = false;
            for (const LogCaptureSink::Line& line : lines)
                said |= line.level == spdlog::level::err &&
                        line.text.find("Cannot open the database " + folder.db().string() +
                                       ": the disk is full") != std::string::npos;
            EXPECT_TRUE(said);
        }
        EXPECT_TRUE(folder.movedAside().empty());
        if (c.made) {
            EXPECT_EQ(FileBytes(folder.db()), bytes);
        }
        store = OnlineStore::Open(folder.db(), {}, &failure);
        ASSERT_TRUE(store);
        EXPECT_EQ(failure, online::OpenFailure::Opened);
        EXPECT_EQ(bool(store->setAside()), c.damaged);
        EXPECT_EQ(bool(store->setting(1, 2)), c.made);
        EXPECT_TRUE(store->putSetting(1, 3, {6, {6}}));
    }
}

// A user data folder whose path is too long for SQLite is named, with its
// length and the longest that works, rather than left to "unable to open";
// the longest path that fits opens and saves.
TEST(OnlineStore, AFolderPathTooLongForTheDatabaseIsNamed)
{
    struct Case {
        const char* what;
        size_t beyond; // bytes of the database path beyond the longest
        bool opens;
    };
    const Case cases[] = {
        {"the longest that fits", 0, true},
        {"one byte longer", 1, false},
        {"about a thousand bytes", 1000 - online::LongestDatabasePath(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder top;
        // Folders of at most 200 bytes each, down to the length wanted.
        const size_t length = online::LongestDatabasePath() + c.beyond;
        const size_t name = std::string("/online.db").size();
        fs::path folder = top.dir;
        // Each folder adds a slash and its name; none is left a single byte.
        for (size_t need = length - name - folder.string().size(); need > 0;) {
            size_t take = std::min<size_t>(need - 1, 200);
            if (need - 1 - take == 1)
                --take;
            folder /= std::string(take, 'f');
            need -= take + 1;
        }
        const fs::path db = folder / "online.db";
        ASSERT_EQ(db.string().size(), length);
        if (c.opens)
            fs::create_directories(folder);
        std::vector<LogCaptureSink::Line> lines;
        online::OpenFailure failure = online::OpenFailure::Opened;
        InitLoggingEarly();
        auto sink = std::make_shared<LogCaptureSink>();
        AddSink(sink);
        auto store = OnlineStore::Open(db, folder, &failure);
        InitLoggingEarly(); // drops the capture sink
        if (c.opens) {
            ASSERT_TRUE(store);
            EXPECT_TRUE(store->putSetting(1, 2, {6, {1}})) << store->lastError();
            continue;
        }
        EXPECT_FALSE(store);
        EXPECT_EQ(failure, online::OpenFailure::PathTooLong);
        const std::string words = "The user data folder path " + folder.string() +
                                  " is too long for the database (" +
                                  std::to_string(folder.string().size()) + " bytes, at most " +
                                  std::to_string(online::LongestDatabasePath() - name) + ")";
        bool said = false;
        for (const LogCaptureSink::Line& line : sink->Lines())
            said |= line.level == spdlog::level::err && line.text.find(words) != std::string::npos;
        EXPECT_TRUE(said) << words;
        EXPECT_FALSE(fs::exists(folder)) << "nothing is made for a path that cannot work";
    }
}

// Programs that start together on an empty folder all end up with the one
// database, made once, and each can write to it.
TEST(OnlineStore, ProgramsStartingTogetherShareOneNewDatabase)
{
    for (int round = 0; round < 8; ++round) {
        StoreFolder folder;
        constexpr int kProcesses = 4;
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                auto store = OnlineStore::Open(folder.db());
                const bool ok = store && store->movedAside().empty() &&
                                store->putSetting(uint64_t(i), 1, {6, {uint8_t(i)}});
                _exit(ok ? 0 : 1);
            }
            children.push_back(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        auto store = OnlineStore::Open(folder.db());
        ASSERT_TRUE(store);
        EXPECT_TRUE(folder.movedAside().empty());
        for (int i = 0; i < kProcesses; ++i)
            EXPECT_TRUE(store->setting(uint64_t(i), 1)) << "round " << round << " program " << i;
    }
}

TEST(OnlineStore, AGoodDatabaseIsKept)
{
    StoreFolder folder;
    OnlineStore::Open(folder.db())->putSetting(9, 9, {6, {9}});
    auto store = OnlineStore::Open(folder.db());
    EXPECT_TRUE(store->movedAside().empty());
    EXPECT_EQ(store->setting(9, 9)->type, 6u);
}

// A board row is the player's best run: its level is the level that run
// reached, whatever the other runs reached.
// The program's close merges the log through a connection of its own while
// the store's stays open (the game's thread may still use it): the log is
// left empty, the file alone holds every record, and the next start has
// nothing pending. A transaction another connection keeps open holds the
// merge off: it gives up within its bound and says so.
TEST(OnlineStore, TheCloseMergesTheLogWhileTheStoreIsOpen)
{
    StoreFolder folder;
    auto store = OnlineStore::Open(folder.db());
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->onDisk());
    ASSERT_TRUE(store->putSetting(9, 9, {6, std::vector<uint8_t>(3000, 7)}));
    const fs::path log = folder.db().string() + "-wal";
    ASSERT_GT(fs::file_size(log), 0u);
    EXPECT_TRUE(online::CheckpointDatabase(folder.db()));
    EXPECT_EQ(fs::file_size(log), 0u);
    {
        vell::test::TestFolder copy{"vell-store-copy"};
        fs::copy_file(folder.db(), copy / "online.db");
        EXPECT_EQ(OnlineStore::Open(copy / "online.db")->setting(9, 9)->data,
                  std::vector<uint8_t>(3000, 7))
            << "the file alone holds the record";
    }
    EXPECT_TRUE(store->putSetting(9, 10, {6, {1}})) << "the store writes on";
    EXPECT_EQ(store->setting(9, 10)->data, std::vector<uint8_t>{1});

    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(folder.db().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(writer, "BEGIN IMMEDIATE; DELETE FROM settings", nullptr, nullptr, nullptr),
        SQLITE_OK);
    InitLoggingEarly();
    auto sink = std::make_shared<LogCaptureSink>();
    AddSink(sink);
    EXPECT_FALSE(online::CheckpointDatabase(folder.db()));
    InitLoggingEarly();
    bool said = false;
    for (const LogCaptureSink::Line& line : sink->Lines())
        said |= line.level == spdlog::level::warn &&
                line.text.find("Cannot merge the log of the database " + folder.db().string()) !=
                    std::string::npos;
    EXPECT_TRUE(said);
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

TEST(OnlineStore, ABoardRowKeepsTheLevelOfTheRunWithItsScore)
{
    struct Case {
        const char* what;
        std::vector<online::BoardWrite> runs; // written one after another
        int64_t rating;
        int32_t level;
    };
    const Case cases[] = {
        {"one run", {{3, 7, "p", 37200, 3}}, 37200, 3},
        {"a worse run that got further", {{3, 7, "p", 71278, 4}, {3, 7, "p", 20000, 10}}, 71278, 4},
        {"a better run that ended sooner",
         {{3, 7, "p", 20000, 10}, {3, 7, "p", 49300, 2}},
         49300,
         2},
        {"an equal score later", {{3, 7, "p", 5000, 1}, {3, 7, "p", 5000, 6}}, 5000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder folder;
        auto store = OnlineStore::Open(folder.db());
        for (const online::BoardWrite& run : c.runs)
            ASSERT_TRUE(store->writeBoards({run}));
        const auto rows = store->rowsOf(3, {7});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].rating, c.rating);
        EXPECT_EQ(rows[0].level, c.level);
    }
}

// A child process writes records, telling the parent after each commit; the
// parent kills it at some point of its writing. Every record reported
// committed must be in the database afterwards, and the database must read
// as sound.
TEST(OnlineStore, AKilledProcessKeepsEveryCommittedRecord)
{
    StoreFolder folder;
    constexpr int kRounds = 8;
    uint32_t next = 0; // the first record number of the round
    for (int round = 0; round < kRounds; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            auto store = OnlineStore::Open(folder.db());
            if (!store)
                _exit(2);
            for (uint32_t i = next;; ++i) {
                std::vector<uint8_t> bytes(544, uint8_t(i));
                const bool ok = store->putSettings(1, {{i, {6, bytes}}}) &&
                                store->writeBoards({{1, i, "p", int64_t(i) * 10, int32_t(i)}});
                if (!ok)
                    _exit(3);
                if (write(pipeFds[1], &i, sizeof i) != sizeof i)
                    _exit(4);
            }
        }
        close(pipeFds[1]);
        // Let the child commit a few records (more each round), then kill it
        // without warning while it writes.
        uint32_t last = 0;
        bool any = false;
        for (int seen = 0; seen < 3 + round; ++seen) {
            if (read(pipeFds[0], &last, sizeof last) != sizeof last)
                break;
            any = true;
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Records the child reported before it died.
        while (read(pipeFds[0], &last, sizeof last) == sizeof last)
            any = true;
        close(pipeFds[0]);
        ASSERT_TRUE(any) << "round " << round;

        auto store = OnlineStore::Open(folder.db());
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->movedAside().empty());
        ASSERT_TRUE(store->checkIntegrity());
        for (uint32_t i = 0; i <= last; ++i) {
            const auto setting = store->setting(1, i);
            ASSERT_TRUE(setting) << "record " << i << " of round " << round;
            EXPECT_EQ(setting->data, std::vector<uint8_t>(544, uint8_t(i)));
            EXPECT_NE(store->rankOf(1, i), 0u);
        }
        EXPECT_GE(store->boardSize(1), last + 1);
        next = last + 1;
    }
}

// The files a salvage may leave beside the database: the set-aside files
// (without their notes and side files) and its unfinished new files.
struct SalvageLeft {
    std::vector<fs::path> aside;
    bool build = false;
    bool ready = false;
};

SalvageLeft LeftIn(const StoreFolder& folder)
{
    SalvageLeft left{folder.movedAside(), false, false};
    left.build = fs::exists(folder.db().string() + ".salvage-build");
    left.ready = fs::exists(folder.db().string() + ".salvaged");
    return left;
}

// A salvage that cannot finish (a file size limit, the process killed at any
// of its steps) loses nothing: the damaged file stays in place, or the new
// one is found finished, and the next start keeps every row that reads, with
// one set-aside copy of the damaged bytes and no half-made file left.
TEST(OnlineStore, AStoppedSalvageLosesNothingAndTheNextStartFinishesIt)
{
    StoreFolder made;
    const test::FilledDatabase filled = test::MakeFilledDatabase(made.db());
    const auto& leaves = filled.leaves.at("board_rows");
    const uint32_t leaf = leaves[leaves.size() / 2];
    struct Case {
        std::string what;
        const char* step;  // the step at which the process is killed, else none
        bool sizeLimit;    // a file size limit below the database's size instead
        bool ignoreSignal; // the size limit's signal ignored: the writes fail instead
    };
    const Case cases[] = {
        {"a file size limit", nullptr, true, false},
        {"a file size limit whose signal is ignored", nullptr, true, true},
        {"killed with the new file built", "built", false, false},
        {"killed with the damaged file linked aside", "aside", false, false},
        {"killed with the new file ready", "ready", false, false},
        {"killed with the new file in place", "placed", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder folder;
        fs::copy_file(made.db(), folder.db());
        test::ScramblePage(folder.db(), filled, leaf);
        const std::string bytes = FileBytes(folder.db());

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.sizeLimit) {
                if (c.ignoreSignal)
                    signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{bytes.size() / 2, bytes.size() / 2};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (c.step)
                online::SetSalvageStepHookForTests([step = std::string(c.step)](const char* at) {
                    if (at == step)
                        raise(SIGKILL);
                });
            auto store = OnlineStore::Open(folder.db());
            // A clean failure runs on what was read, in memory.
            _exit(store && !store->onDisk() && store->setAside() &&
                          !store->setAside()->unwritten.empty()
                      ? 10
                      : 11);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.ignoreSignal) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 10)
                << "the failed write is told, and the run goes on in memory";
        } else {
            EXPECT_TRUE(WIFSIGNALED(status)) << "the process was stopped";
        }
        const SalvageLeft between = LeftIn(folder);
        EXPECT_FALSE(between.ready && !between.build && between.aside.empty())
            << "a finished new file only once the damaged one is set aside";
        if (!c.step || std::string(c.step) == "built") {
            EXPECT_EQ(FileBytes(folder.db()), bytes) << "the damaged file is where it was";
        }

        auto store = OnlineStore::Open(folder.db());
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->onDisk());
        EXPECT_TRUE(store->checkIntegrity());
        // The player hears of it: of the salvage made again, or of the one
        // the stopped start finished.
        const std::string step = c.step ? c.step : "";
        if (step != "placed") {
            ASSERT_TRUE(store->setAside());
            EXPECT_EQ(store->setAside()->finishedEarlier, step == "ready");
            EXPECT_NE(online::SetAsideNotice(folder.db(), *store->setAside())
                          .find(store->setAside()->to.string()),
                      std::string::npos);
        }
        store.reset();
        const SalvageLeft left = LeftIn(folder);
        EXPECT_FALSE(left.build);
        EXPECT_FALSE(left.ready);
        ASSERT_EQ(left.aside.size(), 1u) << "one set-aside copy of the damaged file";
        EXPECT_EQ(FileBytes(left.aside.front()), bytes);
        EXPECT_TRUE(fs::exists(left.aside.front().string() + ".txt")) << "with its note";
        const test::TableRowSets now = test::RowsOfDatabase(folder.db());
        for (const auto& [table, rows] : filled.rows) {
            SCOPED_TRACE(table);
            if (table == "board_rows") {
                EXPECT_GE(now.at(table).size(), rows.size() - size_t(filled.leafCells.at(leaf)));
            } else {
                EXPECT_EQ(now.at(table), rows);
            }
        }
    }
}

// Opens the store at db in a process of its own that is killed at the
// salvage's step; true when it was.
bool OpenKilledAt(const fs::path& db, const std::string& step)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        online::SetSalvageStepHookForTests([step](const char* at) {
            if (at == step)
                raise(SIGKILL);
        });
        OnlineStore::Open(db);
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFSIGNALED(status);
}

// A finished new file an earlier start left is put in place only of the file
// it was made of: beside another file (a healthy one, copied in over the
// damaged one, or another damaged one) it is set aside with a note and the
// file there stays; with no file there it takes the name.
TEST(OnlineStore, ALeftoverSalvageReplacesOnlyTheFileItWasMadeOf)
{
    StoreFolder made;
    const test::FilledDatabase filled = test::MakeFilledDatabase(made.db());
    // A leftover: the new file of another database's salvage.
    const fs::path leftover = made.dir / "leftover.db";
    ASSERT_TRUE(OnlineStore::Open(leftover));
    struct Case {
        const char* what;
        bool healthy; // a healthy file at the database's name, else none
    };
    const Case cases[] = {{"beside a healthy file", true}, {"with no file there", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder folder;
        if (c.healthy)
            fs::copy_file(made.db(), folder.db());
        fs::copy_file(leftover, folder.db().string() + ".salvaged");
        std::vector<LogCaptureSink::Line> lines;
        auto store = OpenCapturingTheLog(folder.db(), lines);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->onDisk());
        EXPECT_FALSE(fs::exists(folder.db().string() + ".salvaged"));
        if (!c.healthy) {
            ASSERT_TRUE(store->setAside());
            EXPECT_TRUE(store->setAside()->finishedEarlier);
            continue;
        }
        EXPECT_FALSE(store->setAside()) << "nothing to tell the player";
        store.reset();
        EXPECT_EQ(test::RowsOfDatabase(folder.db()), filled.rows) << "the healthy file stays";
        const std::vector<fs::path> aside = folder.movedAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(aside.front().filename().string().rfind("online.db.salvaged.unusable-", 0), 0u);
        EXPECT_EQ(FileBytes(aside.front()), FileBytes(leftover));
        EXPECT_TRUE(fs::exists(aside.front().string() + ".txt"));
        bool logged = false;
        for (const LogCaptureSink::Line& line : lines)
            logged |=
                line.text.find("was set aside as " + aside.front().string()) != std::string::npos;
        EXPECT_TRUE(logged);
    }

    // The leftover of this file's own salvage (killed once its new file was
    // ready) names the set-aside file that is this file, not the latest name.
    StoreFolder folder;
    fs::copy_file(made.db(), folder.db());
    const auto& leaves = filled.leaves.at("board_rows");
    test::ScramblePage(folder.db(), filled, leaves[leaves.size() / 2]);
    const std::string bytes = FileBytes(folder.db());
    const fs::path later = folder.dir / "online.db.unusable-2099-01-01T00-00-00";
    fs::copy_file(leftover, later);
    ASSERT_TRUE(OpenKilledAt(folder.db(), "ready"));
    auto store = OnlineStore::Open(folder.db());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->setAside());
    EXPECT_TRUE(store->setAside()->finishedEarlier);
    EXPECT_NE(store->setAside()->to, later);
    EXPECT_EQ(FileBytes(store->setAside()->to), bytes) << "the damaged file, named";
}

// Runs what in a process of its own: its exit status and the text it gave.
std::pair<int, std::string> InAChild(const std::function<std::string()>& what)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {-1, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string text = what();
        (void)!write(fds[1], text.data(), text.size());
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    close(fds[0]);
    int status = -1;
    if (child > 0)
        waitpid(child, &status, 0);
    return {status, text};
}

// A new file that cannot be made in a folder its user may not write is told
// in the system's words for that, not in those of a later call.
TEST(OnlineStore, ANewFileRefusedByTheFoldersPermissionsSaysSo)
{
    StoreFolder folder;
    ASSERT_EQ(chmod(folder.dir.c_str(), 0555), 0);
    const auto [status, error] = InAChild([&folder]() -> std::string {
        // Root writes any folder: the child runs as nobody.
        if (geteuid() == 0 && setuid(65534) != 0)
            return "cannot run as nobody";
        online::SalvagedRows rows;
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        rows.db.reset(db);
        sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
        const online::Replaced replaced = online::ReplaceWithSalvage(folder.db(), rows, "test");
        return replaced.done ? "replaced" : replaced.error;
    });
    chmod(folder.dir.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << error;
    EXPECT_NE(error.find(std::strerror(EACCES)), std::string::npos) << error;
    EXPECT_EQ(error.find(std::strerror(ENOENT)), std::string::npos) << error;
    EXPECT_TRUE(FilesIn(folder.dir).empty()) << "nothing of the new file is left";
}

// Another program's file that cannot be moved aside (its folder refuses it)
// stays where it is, and the log says so rather than that it was moved.
TEST(OnlineStore, AFileThatCannotBeMovedAsideIsNotToldAsMoved)
{
    StoreFolder folder;
    MakeForeignDatabase(folder.db(), "CREATE TABLE other(x); INSERT INTO other VALUES(1);");
    const std::string bytes = FileBytes(folder.db());
    ASSERT_EQ(chmod(folder.dir.c_str(), 0555), 0);
    const auto [status, log] = InAChild([&folder]() -> std::string {
        if (geteuid() == 0 && setuid(65534) != 0)
            return "cannot run as nobody";
        std::vector<LogCaptureSink::Line> lines;
        auto store = OpenCapturingTheLog(folder.db(), lines);
        std::string text = store && store->onDisk() ? "opened on disk\n" : "";
        for (const LogCaptureSink::Line& line : lines)
            text += line.text + "\n";
        return text;
    });
    chmod(folder.dir.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    EXPECT_EQ(log.find("moved it to"), std::string::npos) << log;
    EXPECT_NE(log.find("cannot be moved aside"), std::string::npos) << log;
    EXPECT_NE(log.find(std::strerror(EACCES)), std::string::npos) << log;
    EXPECT_EQ(FileBytes(folder.db()), bytes) << "the file is where it was";
    EXPECT_TRUE(folder.movedAside().empty());
}

// A start killed after it copied a damaged log aside leaves the copy; the
// next start makes no second one, tells it once, and the start after that
// finds nothing damaged.
TEST(OnlineStore, ADamagedLogIsCopiedOnceAcrossAKilledStart)
{
    StoreFolder folder;
    {
        auto store = OnlineStore::Open(folder.db());
        ASSERT_TRUE(store);
        ASSERT_TRUE(online::CheckpointDatabase(folder.db()));
        for (uint32_t i = 1; i <= 6; ++i)
            ASSERT_TRUE(store->putSetting(1, i, {6, std::vector<uint8_t>(300, uint8_t(i))}));
        fs::copy_file(folder.db().string() + "-wal", folder.dir / "log");
        fs::copy_file(folder.db(), folder.dir / "base");
    }
    fs::remove(folder.db().string() + "-wal");
    fs::remove(folder.db().string() + "-shm");
    fs::copy_file(folder.dir / "base", folder.db(), fs::copy_options::overwrite_existing);
    std::string log = FileBytes(folder.dir / "log");
    log[17] ^= 0x5A;
    std::ofstream(folder.db().string() + "-wal", std::ios::binary) << log;
    auto copies = [&folder] {
        size_t n = 0;
        for (const fs::path& file : FilesIn(folder.dir))
            n += file.filename().string().starts_with("online.db-wal.unusable-") &&
                 !file.string().ends_with(".txt");
        return n;
    };

    ASSERT_TRUE(OpenKilledAt(folder.db(), "log copied"));
    ASSERT_EQ(copies(), 1u);

    auto store = OnlineStore::Open(folder.db());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->damagedLog()) << "told by the start that did not die";
    EXPECT_EQ(copies(), 1u) << "no second copy";
    EXPECT_EQ(FileBytes(store->damagedLog()->to), log);
    store.reset();
    auto again = OnlineStore::Open(folder.db());
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->damagedLog()) << "told once";
    EXPECT_EQ(copies(), 1u);
}

// Saves committed to the write-ahead log of a killed run that SQLite would
// drop, silently, because a frame before them or the log's header is
// damaged: the log is copied aside as it was before the database opens, and
// the damage is logged and told. A torn last commit is no damage.
TEST(OnlineStore, ADamagedLogIsCopiedAsideAndTold)
{
    // A killed run's files: saves committed to the log, none merged.
    StoreFolder made;
    {
        auto store = OnlineStore::Open(made.db());
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->putSetting(1, 0, {6, {0}}));
        ASSERT_TRUE(online::CheckpointDatabase(made.db()));
        for (uint32_t i = 1; i <= 12; ++i)
            ASSERT_TRUE(store->putSetting(1, i, {6, std::vector<uint8_t>(300, uint8_t(i))}));
        for (const char* suffix : {"", "-wal"})
            fs::copy_file(made.db().string() + suffix, made.dir / (std::string("copy") + suffix));
    }
    const std::string log = FileBytes(made.dir / "copy-wal");
    // The same files once a checkpoint merged the log into the database but
    // left its bytes, as a log is before it begins again.
    {
        for (const char* suffix : {"", "-wal"})
            fs::copy_file(made.dir / (std::string("copy") + suffix),
                          made.dir / (std::string("merged") + suffix));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((made.dir / "merged").c_str(), &db), SQLITE_OK);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // A connection takes the file for one in log mode once it read it.
        ASSERT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    const size_t pageSize = 4096;
    const size_t frame = 24 + pageSize;
    ASSERT_GT(log.size(), 32 + 8 * frame);
    // A new header begun over a merged log, cut in its write: the checkpoint
    // number and the salts of the new one (the first salt one more), the
    // checksum of the old.
    auto torn = [](std::string& l) {
        l[15] = char(l[15] + 1);
        l[19] = char(l[19] + 1);
        l[20] ^= 0x5A;
    };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        bool damaged;
        const char* database = "copy"; // the database beside the log
        bool readsAll = true;          // every commit of the log is read
    };
    const Case cases[] = {
        {"the header's salts",
         [](std::string& l) {
             l[17] ^= 0x5A;
             l[21] ^= 0x33;
         },
         true},
        {"junk throughout",
         [](std::string& l) {
             std::mt19937 random(7);
             for (char& c : l)
                 c = char(random());
         },
         true},
        {"a byte of a middle frame's page",
         [frame](std::string& l) { l[32 + 3 * frame + 24 + 1000] ^= 0x01; }, true},
        {"a torn last commit (the log cut in its last frame)",
         [frame](std::string& l) { l.resize(l.size() - frame / 2); }, false},
        {"a log cut shorter than its header", [](std::string& l) { l.resize(20); }, false, "copy",
         false},
        {"a torn header over commits the database holds already", torn, false, "merged"},
        {"a torn header over commits the database lacks", torn, true},
        {"nothing", [](std::string&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder folder;
        fs::copy_file(made.dir / c.database, folder.db());
        std::string damaged = log;
        c.damage(damaged);
        std::ofstream(folder.db().string() + "-wal", std::ios::binary) << damaged;

        std::vector<LogCaptureSink::Line> lines;
        auto store = OpenCapturingTheLog(folder.db(), lines);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->onDisk());
        EXPECT_TRUE(store->setting(1, 0)) << "the saves merged before are kept";
        EXPECT_EQ(bool(store->damagedLog()), c.damaged);
        bool warned = false;
        for (const LogCaptureSink::Line& line : lines)
            warned |= line.level == spdlog::level::warn &&
                      line.text.find("-wal of the database is damaged") != std::string::npos;
        EXPECT_EQ(warned, c.damaged);
        if (!c.damaged) {
            EXPECT_EQ(bool(store->setting(1, 11)), c.readsAll) << "every whole commit is read";
            continue;
        }
        const online::SetAside& aside = *store->damagedLog();
        EXPECT_TRUE(aside.log);
        EXPECT_EQ(FileBytes(aside.to), damaged) << "the log is copied as it was";
        EXPECT_TRUE(fs::exists(aside.to.string() + ".txt"));
        EXPECT_EQ(fs::status(aside.to).permissions() & fs::perms::all,
                  fs::status(folder.db()).permissions() & fs::perms::all)
            << "the copy is read as the other files are";
        EXPECT_NE(aside.to.filename().string().find("online.db-wal.unusable-"), std::string::npos);
        const std::string told = online::SetAsideNotice(folder.db(), aside);
        EXPECT_NE(told.find("were damaged (in its log, online.db-wal)"), std::string::npos) << told;
        EXPECT_NE(told.find(aside.to.string()), std::string::npos) << told;
        // What the damaged part held, where the database's pages tell it:
        // the settings written after the merge.
        if (std::string(c.what) != "junk throughout") {
            EXPECT_EQ(aside.logTables, std::vector<std::string>{"settings"});
            EXPECT_NE(told.find("they changed your settings and progress"), std::string::npos)
                << told;
        }
        store.reset();
        // The next start has nothing more to say.
        auto again = OpenCapturingTheLog(folder.db(), lines);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->damagedLog());
    }
}

// Something other than a file in the database's place is named for what it
// is, and left as it is; a named pipe is not waited on.
TEST(OnlineStore, ADatabaseThatIsNotAFileIsNamed)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* words;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); },
         "it is a folder, not a file"},
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "it is a named pipe (FIFO), not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder folder;
        c.make(folder.db());
        std::vector<LogCaptureSink::Line> lines;
        online::OpenFailure failure = online::OpenFailure::Opened;
        alarm(30); // a start that waits on the pipe fails the test rather than hangs
        auto store = OpenCapturingTheLog(folder.db(), lines, &failure);
        alarm(0);
        EXPECT_FALSE(store);
        EXPECT_EQ(failure, online::OpenFailure::NotAFile);
        bool said = false;
        for (const LogCaptureSink::Line& line : lines)
            said |= line.text.find(c.words) != std::string::npos;
        EXPECT_TRUE(said);
        EXPECT_TRUE(folder.movedAside().empty());
        EXPECT_NE(online::UnopenedNotice(folder.db(), failure).find("is not a file"),
                  std::string::npos);
    }
}

// A reading that did not end at the file's damage is no verdict on the file:
// one stopped by its time bound, or ended by a cause other than the damage (a
// read error, no memory, a full temporary folder, an interrupt), leaves the
// damaged file where it is and nothing beside it, the run goes on in memory
// with what was read, the player hears why, and the next start reads it again
// and replaces it.
TEST(OnlineStore, AReadingThatDidNotEndAtTheDamageKeepsTheFile)
{
    StoreFolder made;
    const test::FilledDatabase filled = test::MakeFilledDatabase(made.db());
    struct Case {
        const char* what;
        std::chrono::milliseconds bound;
        const char* failure; // set on what was read, as the reading sets it
        const char* told;
    };
    const Case cases[] = {
        {"the time bound", std::chrono::milliseconds(0), nullptr,
         "Reading them took too long and was stopped."},
        {"a read error", std::chrono::milliseconds(20000), "disk I/O error",
         "Reading them did not finish (disk I/O error)."},
        {"a full temporary folder", std::chrono::milliseconds(20000), "database or disk is full",
         "Reading them did not finish (database or disk is full)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder folder;
        fs::copy_file(made.db(), folder.db());
        test::ScramblePage(folder.db(), filled, filled.root.at("settings"));
        const std::string bytes = FileBytes(folder.db());
        online::SetSalvageTimeBound(c.bound);
        if (c.failure)
            online::SetSalvageReadHookForTests(
                [&c](online::SalvagedRows& rows) { rows.failure = c.failure; });
        std::vector<LogCaptureSink::Line> lines;
        auto store = OpenCapturingTheLog(folder.db(), lines);
        online::SetSalvageTimeBound(std::chrono::milliseconds(20000));
        online::SetSalvageReadHookForTests({});
        for (const LogCaptureSink::Line& line : lines)
            EXPECT_EQ(line.text.find("interrupted"), std::string::npos)
                << "a stop is told as what it is: " << line.text;
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->onDisk()) << "the run keeps its saves in memory";
        ASSERT_TRUE(store->setAside());
        const online::SetAside& aside = *store->setAside();
        EXPECT_FALSE(aside.unread.empty());
        EXPECT_TRUE(aside.to.empty());
        EXPECT_EQ(FileBytes(folder.db()), bytes) << "the damaged file is where it was";
        EXPECT_TRUE(folder.movedAside().empty()) << "nothing set aside";
        for (const fs::path& file : FilesIn(folder.dir))
            EXPECT_TRUE(file == folder.db() || file.string().ends_with("-open.lock") ||
                        file.string().ends_with("-wal") || file.string().ends_with("-shm"))
                << file;
        if (!c.failure) {
            for (const online::KeptTable& t : aside.tables)
                EXPECT_FALSE(t.whole) << t.table;
        } else {
            EXPECT_EQ(store->boardSize(1) + store->boardSize(2) + store->boardSize(3),
                      filled.rows.at("board_rows").size())
                << "the run goes on with what was read";
        }
        const std::string told = online::SetAsideNotice(folder.db(), aside);
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        EXPECT_NE(told.find("The damaged file stays where it is; start the game again"),
                  std::string::npos)
            << told;
        store.reset();

        auto again = OnlineStore::Open(folder.db());
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->onDisk());
        ASSERT_TRUE(again->setAside()) << "the next start reads it again";
        EXPECT_TRUE(again->setAside()->unread.empty());
        ASSERT_EQ(folder.movedAside().size(), 1u);
        EXPECT_EQ(FileBytes(folder.movedAside().front()), bytes);
        EXPECT_EQ(again->boardSize(1) + again->boardSize(2) + again->boardSize(3),
                  filled.rows.at("board_rows").size());
    }
}

// What a damaged file holds is read as data, never as SQL: an index name
// with a quote in it names that index, and schema text with a statement
// after its table's definition runs neither.
TEST(OnlineStore, TextReadFromADamagedFileStaysData)
{
    StoreFolder made;
    const test::FilledDatabase filled = test::MakeFilledDatabase(made.db());
    struct Case {
        const char* what;
        std::string sql; // run on the file with its schema writable
    };
    const fs::path elsewhere = made.dir / "elsewhere.db";
    const Case cases[] = {
        {"an index name that would end the query early",
         R"(CREATE INDEX "board_order"" WHERE rowid < 0 --" ON board_rows(rating);)"},
        {"a table's definition with an ATTACH after it",
         "CREATE TABLE extra(a); INSERT INTO extra VALUES(1); UPDATE sqlite_master SET sql = "
         "'CREATE TABLE extra(a); ATTACH ''" +
             elsewhere.string() + "'' AS e; CREATE TABLE e.t(x)' WHERE name = 'extra';"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder folder;
        fs::copy_file(made.db(), folder.db());
        MakeForeignDatabase(folder.db(), ("PRAGMA writable_schema=ON;" + c.sql).c_str());
        const auto& leaves = filled.leaves.at("board_rows");
        test::ScramblePage(folder.db(), filled, leaves[leaves.size() / 2]);
        auto store = OnlineStore::Open(folder.db());
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->setAside());
        for (const online::KeptTable& t : store->setAside()->tables)
            if (t.table == "board_rows") {
                EXPECT_FALSE(t.whole) << "its rows are counted through the index of that name";
                EXPECT_LT(t.kept, filled.rows.at("board_rows").size());
            }
        EXPECT_FALSE(fs::exists(elsewhere)) << "nothing attached";
        EXPECT_EQ(store->boardSize(1) + store->boardSize(2) + store->boardSize(3),
                  test::RowsOfDatabase(folder.db()).at("board_rows").size());
    }
}

} // namespace

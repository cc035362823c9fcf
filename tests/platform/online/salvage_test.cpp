// The reading of a damaged database of the store: what the file holds is
// data only, its header and schema text do not outweigh the store's own,
// every row is checked against the store's schema, and a cause that is not
// the file's damage is told apart from it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

#include "platform/online/online_store.h"
#include "platform/online/salvage.h"
#include "tests/platform/online/filled_database.h"
#include "tests/platform/online/folder_bytes.h"
#include "tests/support/test_folder.h"

namespace {

using namespace vell;
using online::OnlineStore;
using vell::test::FileBytes;
namespace fs = std::filesystem;

// The store's schema as a new store makes it: its CREATE statements and its
// tables' columns.
struct StoreSchema {
    std::string sql;
    online::SchemaColumns columns;
};

const StoreSchema& Schema()
{
    static const StoreSchema schema = [] {
        StoreSchema out;
        vell::test::TestFolder folder{"vell-schema"};
        const fs::path path = folder.path() / "online.db";
        {
            auto store = OnlineStore::Open(path);
            EXPECT_TRUE(store);
        }
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid",
                           -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.sql +=
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + ";\n";
        sqlite3_finalize(s);
        sqlite3_prepare_v2(
            db,
            "SELECT m.name, p.name, lower(p.type), p.pk FROM sqlite_master m, "
            "pragma_table_info(m.name) p WHERE m.type = 'table' ORDER BY m.name, p.cid",
            -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            if (out.columns.empty() || out.columns.back().first != table)
                out.columns.push_back({table, {}});
            out.columns.back().second.push_back(
                {reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                 reinterpret_cast<const char*>(sqlite3_column_text(s, 2)),
                 sqlite3_column_int64(s, 3)});
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }();
    return schema;
}

online::SalvagedRows Read(const fs::path& path,
                          std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    return online::ReadDamaged(path, Schema().sql.c_str(), Schema().columns, bound);
}

// Each table's rows in the database the reading kept.
test::TableRowSets RowsKept(const online::SalvagedRows& rows, const fs::path& folder)
{
    const fs::path copy = folder / "kept.db";
    fs::remove(copy);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(rows.db.get(), "VACUUM INTO ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, copy.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(rows.db.get());
    sqlite3_finalize(s);
    return test::RowsOfDatabase(copy);
}

std::map<std::string, online::KeptTable> Told(const online::SalvagedRows& rows)
{
    std::map<std::string, online::KeptTable> told;
    for (const online::KeptTable& t : rows.tables)
        told[t.table] = t;
    return told;
}

void Exec(const fs::path& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// A filled database of the store, made once, and a copy of it per case.
struct Filled {
    vell::test::TestFolder made{"vell-salvage-made"};
    fs::path path = made.path() / "online.db";
    test::FilledDatabase db = test::MakeFilledDatabase(path);
};

const Filled& TheFilled()
{
    static const Filled filled;
    return filled;
}

struct Copy {
    vell::test::TestFolder folder{"vell-salvage"};
    fs::path dir = folder.path();
    fs::path db = dir / "online.db";
    Copy() { fs::copy_file(TheFilled().path, db); }
};

// The middle leaf of the leaderboards, scrambled: the file needs a salvage.
void DamageABoardLeaf(const fs::path& path)
{
    const auto& leaves = TheFilled().db.leaves.at("board_rows");
    test::ScramblePage(path, TheFilled().db, leaves[leaves.size() / 2]);
}

// Schema rows a damaged file may hold are never run: an ATTACH and a table
// made in the attached file, views whose text writes another program's
// database, a lone COMMIT, a table made of an endless query. The reading
// ends (an endless statement would hang the start for good), keeps every
// row of the tables whose pages are whole, makes none of those tables and
// touches nothing outside; the authorizers of the recovery's connections
// refuse that text as well, should it ever reach them.
TEST(Salvage, SchemaRowsOfTheFileNeverRun)
{
    struct Case {
        const char* what;
        std::function<std::string(const fs::path& outside)> rows; // (type, name, sql) values
    };
    const Case cases[] = {
        {"an ATTACH and a table in the attached file",
         [](const fs::path& outside) {
             return "('table', 'zz1', 'ATTACH ''" + outside.string() +
                    "'' AS e'), ('table', 'zz2', 'CREATE TABLE e.t(x)')";
         }},
        {"views whose text writes another database",
         [](const fs::path& outside) {
             return "('table', 'zz1', 'ATTACH ''" + outside.string() +
                    "'' AS e'), ('view', 'zz2', 'DELETE FROM e.important'), ('view', 'zz3', "
                    "'INSERT INTO e.note VALUES(1)')";
         }},
        {"a lone COMMIT",
         [](const fs::path&) { return std::string("('table', 'zz1', 'COMMIT')"); }},
        {"a table of an endless query",
         [](const fs::path&) {
             return std::string("('table', 'zz1', 'CREATE TABLE zz1 AS WITH RECURSIVE c(i) AS "
                                "(SELECT 1 UNION ALL SELECT i+1 FROM c) SELECT i FROM c')");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Copy copy;
        vell::test::TestFolder elsewhere{"vell-elsewhere"};
        const fs::path outside = elsewhere.path() / "other.db";
        if (std::string(c.what).starts_with("views")) {
            Exec(outside, "CREATE TABLE important(x); INSERT INTO important VALUES(1), (2);"
                          "CREATE TABLE note(x);");
        }
        const std::string before = fs::exists(outside) ? FileBytes(outside) : std::string();
        Exec(copy.db, "PRAGMA writable_schema=ON; INSERT INTO sqlite_master(type, name, tbl_name, "
                      "rootpage, sql) SELECT column1, column2, column2, 0, column3 FROM (VALUES " +
                          c.rows(outside) + ");");
        DamageABoardLeaf(copy.db);

        // The authorizers alone, as the second wall, refuse the text too.
        {
            online::RunDamagedSchemaTextForTests(true);
            alarm(60); // a reading that never ends fails the test rather than hangs it
            const online::SalvagedRows text = Read(copy.db, std::chrono::seconds(5));
            alarm(0);
            online::RunDamagedSchemaTextForTests(false);
            ASSERT_TRUE(text.db);
            EXPECT_FALSE(text.stopped) << "refused before it runs";
            EXPECT_EQ(fs::exists(outside) ? FileBytes(outside) : std::string(), before);
            EXPECT_EQ(RowsKept(text, copy.dir).size(), TheFilled().db.rows.size());
        }

        alarm(60);
        const online::SalvagedRows rows = Read(copy.db, std::chrono::seconds(5));
        alarm(0);
        ASSERT_TRUE(rows.db);
        EXPECT_FALSE(rows.stopped);
        EXPECT_EQ(rows.failure, "");
        EXPECT_EQ(fs::exists(outside) ? FileBytes(outside) : std::string(), before)
            << "nothing outside is made or changed";
        const test::TableRowSets kept = RowsKept(rows, copy.dir);
        EXPECT_EQ(kept.size(), TheFilled().db.rows.size()) << "none of the file's tables is made";
        const auto told = Told(rows);
        for (const auto& [table, all] : TheFilled().db.rows) {
            if (table == "board_rows")
                continue;
            EXPECT_EQ(kept.at(table), all) << table;
            EXPECT_TRUE(told.at(table).whole) << table;
        }
    }
}

// The header outweighs nothing the store knows: with every page whole and
// the first 100 bytes random, or one byte of them changed (the read format,
// the encoding, the schema format SQLite does not know), or the application
// id damaged over the store's own schema, the file is the store's, damaged:
// every row is kept and told whole, and the file lies aside as it was.
TEST(Salvage, TheHeaderDoesNotHideTheRows)
{
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage; // over the first 100 bytes
    };
    const Case cases[] = {
        {"random bytes",
         [](std::string& h) {
             std::mt19937 random(6901);
             for (char& c : h)
                 c = char(random());
         }},
        {"read format 3", [](std::string& h) { h[19] = 3; }},
        {"encoding 2", [](std::string& h) { h[59] = 2; }},
        {"schema format 141", [](std::string& h) { h[47] = char(141); }},
        {"a damaged application id", [](std::string& h) { h.replace(68, 4, "XLQN"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Copy copy;
        std::string header = FileBytes(copy.db).substr(0, 100);
        c.damage(header);
        test::WriteOver(copy.db, 0, header);
        const std::string bytes = FileBytes(copy.db);

        auto store = OnlineStore::Open(copy.db);
        ASSERT_TRUE(store) << "the program runs with its store";
        ASSERT_TRUE(store->setAside());
        const online::SetAside aside = *store->setAside();
        EXPECT_TRUE(aside.damaged) << aside.reason;
        EXPECT_EQ(FileBytes(aside.to), bytes);
        for (const online::KeptTable& t : aside.tables)
            EXPECT_TRUE(t.whole) << t.table;
        store.reset();
        EXPECT_EQ(test::RowsOfDatabase(copy.db), TheFilled().db.rows);
    }
}

// Columns are the store's by their place: a changed letter of a column's
// name in the file's schema text loses nothing of the table.
TEST(Salvage, ColumnsAreTheStoresByPlace)
{
    const std::pair<std::string, std::string> cases[] = {
        {"award_id", "award_ix"},
        {"rating", "ratinx"},
    };
    for (const auto& [name, changed] : cases) {
        SCOPED_TRACE(changed);
        Copy copy;
        std::string bytes = FileBytes(copy.db);
        size_t changes = 0;
        for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at)) {
            bytes.replace(at, name.size(), changed);
            ++changes;
        }
        ASSERT_GT(changes, 0u);
        test::WriteOver(copy.db, 0, bytes);

        auto store = OnlineStore::Open(copy.db);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->setAside());
        EXPECT_TRUE(store->setAside()->damaged);
        for (const online::KeptTable& t : store->setAside()->tables)
            EXPECT_TRUE(t.whole) << t.table;
        store.reset();
        EXPECT_EQ(test::RowsOfDatabase(copy.db), TheFilled().db.rows);
    }
}

// The first and the last rowid on a table's leaf page (not the first page).
std::pair<int64_t, int64_t> RowidsOnLeaf(const std::string& page)
{
    auto byte = [&page](size_t at) { return uint8_t(page.at(at)); };
    auto varint = [&byte](size_t at) {
        int64_t value = 0;
        for (int i = 0; i < 9; ++i, ++at) {
            if (i == 8)
                return (value << 8) | byte(at);
            value = (value << 7) | (byte(at) & 0x7f);
            if (!(byte(at) & 0x80))
                break;
        }
        return value;
    };
    auto rowidOfCell = [&](size_t cell) {
        size_t at = size_t(byte(8 + 2 * cell)) << 8 | byte(9 + 2 * cell);
        while (byte(at) & 0x80) // the payload's size
            ++at;
        return varint(at + 1);
    };
    EXPECT_EQ(byte(0), 0x0d) << "a table's leaf";
    const size_t cells = size_t(byte(3)) << 8 | byte(4);
    return {rowidOfCell(0), rowidOfCell(cells - 1)};
}

// Every row is checked against the store's schema, and what the intact
// b-tree holds wins over stray copies: a leaf of another table in a root's
// place puts no foreign row in the table (nor one of a field more), an older copy of a leaf read
// before the current one does not roll its rows back, and a blob whose
// overflow page is damaged is not kept with other bytes in it. Each of
// those tables is told kept in part.
TEST(Salvage, RowsAreCheckedAgainstTheStoresSchema)
{
    struct Case {
        const char* what;
        const char* table; // told kept in part
        // Damages the file; the rows the table may hold after (its rows as
        // the file holds them now, when they changed).
        std::function<std::set<std::string>(const fs::path&)> damage;
    };
    const test::FilledDatabase& filled = TheFilled().db;
    auto pageAt = [&filled](const fs::path& p, uint32_t page) {
        return FileBytes(p).substr(uint64_t(page - 1) * filled.pageSize, filled.pageSize);
    };
    const Case cases[] = {
        {"a leaf of the saved content over the settings' root", "settings",
         [&](const fs::path& p) {
             test::WriteOver(p, uint64_t(filled.root.at("settings") - 1) * filled.pageSize,
                             pageAt(p, filled.leaves.at("content").front()));
             return filled.rows.at("settings");
         }},
        {"a leaf of presence (a field more) over the awards' root", "awards",
         [&](const fs::path& p) {
             test::WriteOver(p, uint64_t(filled.root.at("awards") - 1) * filled.pageSize,
                             pageAt(p, filled.leaves.at("presence").front()));
             return filled.rows.at("awards");
         }},
        {"an older copy of a leaderboard leaf over the leaf before it", "board_rows",
         [&](const fs::path& p) {
             const auto& leaves = filled.leaves.at("board_rows");
             const uint32_t current = leaves[leaves.size() / 2];
             const std::string older = pageAt(p, current);
             // The current rows of that leaf: each rating's lowest bit
             // turned, which keeps each record's size.
             const auto [low, high] = RowidsOnLeaf(older);
             EXPECT_GT(high, low);
             sqlite3* db = nullptr;
             EXPECT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
             const std::string flip = "UPDATE board_rows SET rating = rating + 1 - 2 * (rating % "
                                      "2) WHERE rowid BETWEEN " +
                                      std::to_string(low) + " AND " + std::to_string(high);
             EXPECT_EQ(sqlite3_exec(db, flip.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
             EXPECT_TRUE(pageAt(p, current) != older) << "the rows changed in place";
             test::WriteOver(p, uint64_t(leaves[leaves.size() / 2 - 1] - 1) * filled.pageSize,
                             older);
             return test::RowsOfDatabase(p).at("board_rows");
         }},
        {"a damaged overflow page of a setting", "settings",
         [&](const fs::path& p) {
             Exec(p, "INSERT INTO settings VALUES(1000, 9999, 6, randomblob(6000))");
             const auto rows = test::RowsOfDatabase(p).at("settings");
             sqlite3* db = nullptr;
             EXPECT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
             sqlite3_stmt* s = nullptr;
             sqlite3_prepare_v2(db,
                                "SELECT pageno FROM dbstat WHERE name = 'settings' AND pagetype "
                                "= 'overflow'",
                                -1, &s, nullptr);
             EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
             const auto page = uint32_t(sqlite3_column_int64(s, 0));
             sqlite3_finalize(s);
             sqlite3_close(db);
             test::ScramblePage(p, filled, page);
             return rows;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Copy copy;
        const std::set<std::string> allowed = c.damage(copy.db);
        const online::SalvagedRows rows = Read(copy.db);
        ASSERT_TRUE(rows.db);
        EXPECT_EQ(rows.failure, "");
        const test::TableRowSets kept = RowsKept(rows, copy.dir);
        const std::set<std::string>& inTable = kept.at(c.table);
        std::vector<std::string> foreign;
        std::set_difference(inTable.begin(), inTable.end(), allowed.begin(), allowed.end(),
                            std::back_inserter(foreign));
        EXPECT_TRUE(foreign.empty()) << foreign.size() << " rows not the file's, e.g. "
                                     << (foreign.empty() ? "" : foreign.front().substr(0, 80));
        EXPECT_FALSE(Told(rows).at(c.table).whole);
        for (const auto& [table, all] : filled.rows)
            if (table != c.table) {
                EXPECT_EQ(kept.at(table), all) << table;
            }
    }
}

// A read of the damaged file that fails (the disk, not the bytes) ends the
// reading with a failure, wherever it comes (its first reads, the count of
// each table's rows, the recovery's reading of the pages), and never passes
// for damage.
TEST(Salvage, AReadErrorIsToldApartFromDamage)
{
    for (const uint64_t from :
         {uint64_t(1), uint64_t(3), uint64_t(30), uint64_t(120), uint64_t(200)}) {
        SCOPED_TRACE(from);
        Copy copy;
        DamageABoardLeaf(copy.db);
        online::FailDamagedReadsFromForTests(from);
        const online::SalvagedRows rows = Read(copy.db);
        online::FailDamagedReadsFromForTests(0);
        ASSERT_TRUE(rows.db);
        EXPECT_NE(rows.failure.find(std::strerror(EIO)), std::string::npos) << rows.failure;
        EXPECT_FALSE(rows.stopped);
        for (const online::KeptTable& t : rows.tables)
            EXPECT_FALSE(t.whole) << t.table;
    }
    Copy copy;
    DamageABoardLeaf(copy.db);
    const online::SalvagedRows rows = Read(copy.db);
    EXPECT_EQ(rows.failure, "") << "damage alone is no failure";
}

} // namespace

// A database of the store with rows in every table, each table filled in one
// go so that it spans pages of its own, with what a test needs to damage it
// the way a disk or a crash does: every table's rows, and which table or
// index owns each page.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/online/online_store.h"

namespace vell::test {

// Each table's rows, a row as its columns' SQL literals (rowids left out: a
// copy into another database may give other ones).
using TableRowSets = std::map<std::string, std::set<std::string>>;

inline TableRowSets RowsOfDatabase(const std::filesystem::path& path)
{
    TableRowSets out;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> tables;
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &s,
                           nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    for (const std::string& table : tables) {
        std::string columns;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?)", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW)
            columns += std::string(columns.empty() ? "" : " || '|' || ") + "quote(\"" +
                       reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) + "\")";
        sqlite3_finalize(s);
        const std::string sql = "SELECT " + columns + " FROM \"" + table + "\"";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
        auto& rows = out[table];
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            rows.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        EXPECT_EQ(rc, SQLITE_DONE) << table << ": " << sqlite3_errmsg(db);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

struct FilledDatabase {
    TableRowSets rows;
    std::map<uint32_t, std::string> owner;               // page -> the table or index it belongs to
    std::map<std::string, uint32_t> root;                // table -> its root page
    std::map<uint32_t, int> leafCells;                   // a table's leaf page -> its rows
    std::map<std::string, std::vector<uint32_t>> leaves; // table -> its leaf pages, in order
    uint32_t pageSize = 0;
    uint32_t pageCount = 0;

    // The pages of a table or an index, in page order.
    std::vector<uint32_t> PagesOf(const std::string& name) const
    {
        std::vector<uint32_t> pages;
        for (const auto& [page, of] : owner)
            if (of == name)
                pages.push_back(page);
        EXPECT_FALSE(pages.empty()) << name;
        return pages;
    }

    // The tables with at least one page among the given ones.
    std::set<std::string> TablesOn(const std::set<uint32_t>& pages) const
    {
        std::set<std::string> out;
        for (uint32_t page : pages)
            if (auto found = owner.find(page); found != owner.end())
                out.insert(found->second);
        return out;
    }
};

// Makes the store's database at path, fills every table and closes it, so
// that the file alone holds it all (no log is left).
inline FilledDatabase MakeFilledDatabase(const std::filesystem::path& path)
{
    {
        auto store = online::OnlineStore::Open(path);
        EXPECT_TRUE(store);
    }
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const char* fill = R"(
        BEGIN;
        WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299)
          INSERT INTO profiles SELECT i, 1000 + i, printf('Player %0150d', i), i % 3 FROM n;
        WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199)
          INSERT INTO settings SELECT 1000 + i % 4, i, 6,
            cast(printf('%0400d', i * 7919) AS BLOB) FROM n;
        WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999)
          INSERT INTO awards SELECT 1000 + i % 4, i, 1700000000 + i FROM n;
        WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999)
          INSERT INTO presence SELECT 1000 + i % 4, i % 2, i, i * 3 FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)
          INSERT INTO board_rows SELECT 1 + i % 3, 5000 + i, printf('Pilot %050d', i),
            (i * 7717) % 100000, 1 + i % 10, i FROM n;
        WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 149)
          INSERT INTO content SELECT 1000 + i % 4, printf('SAVE%04d', i), 1,
            cast(printf('%0308d', i) AS BLOB) FROM n;
        INSERT INTO counters VALUES('board_seq', 600);
        COMMIT;)";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, fill, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);

    FilledDatabase out;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, rootpage FROM sqlite_master WHERE type='table'", -1, &s,
                       nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        out.root[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] =
            uint32_t(sqlite3_column_int(s, 1));
    sqlite3_finalize(s);
    // Pages in the order of the b-tree's path, so a table's leaves come in
    // rowid order.
    sqlite3_prepare_v2(db, "SELECT name, pageno, pagetype, ncell FROM dbstat ORDER BY name, path",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const auto page = uint32_t(sqlite3_column_int(s, 1));
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        out.owner[page] = name;
        if (type == "leaf" && out.root.count(name)) {
            out.leafCells[page] = sqlite3_column_int(s, 3);
            out.leaves[name].push_back(page);
        }
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "SELECT * FROM pragma_page_size, pragma_page_count", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) {
        out.pageSize = uint32_t(sqlite3_column_int(s, 0));
        out.pageCount = uint32_t(sqlite3_column_int(s, 1));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
    out.rows = RowsOfDatabase(path);
    return out;
}

// Writes bytes over the file at offset.
inline void WriteOver(const std::filesystem::path& path, uint64_t offset, const std::string& bytes)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(offset));
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// Damages a page the way the header of a leaf that lies about its cells does.
inline void DamagePage(const std::filesystem::path& path, const FilledDatabase& db, uint32_t page)
{
    WriteOver(path, uint64_t(page - 1) * db.pageSize, "\x0d\xff\xff\xff\xff\xff\xff\xff");
}

// Writes seeded random bytes over the whole of a page: nothing of it reads.
inline void ScramblePage(const std::filesystem::path& path, const FilledDatabase& db, uint32_t page)
{
    std::string junk(db.pageSize, '\0');
    uint32_t state = 20261226u + page;
    for (char& c : junk) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    WriteOver(path, uint64_t(page - 1) * db.pageSize, junk);
}

// Writes random bytes over the root page of a table of the database at path (closed, its log
// merged), as found from the schema and the page size.
inline void DamageRootOf(const std::filesystem::path& path, const std::string& table)
{
    FilledDatabase found;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    const std::string sql = "SELECT rootpage, page_size FROM sqlite_master, pragma_page_size "
                            "WHERE name='" +
                            table + "'";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW) << table;
    const auto root = uint32_t(sqlite3_column_int(s, 0));
    found.pageSize = uint32_t(sqlite3_column_int(s, 1));
    sqlite3_finalize(s);
    sqlite3_close(db);
    std::error_code none;
    const uintmax_t log = std::filesystem::file_size(path.string() + "-wal", none);
    ASSERT_TRUE(log == 0 || log == uintmax_t(-1)) << "nothing is pending in the log";
    ScramblePage(path, found, root);
}

} // namespace vell::test

// The SQLite the program links (third_party/sqlite) is built the way Debian's
// library is: the options that change what SQL does, and the system functions
// its configure finds (reads at an offset, short sleeps while a lock is busy).
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/types.h>

#include <atomic>
#include <string>

#include "tests/support/test_folder.h"

namespace {

TEST(VendoredSqlite, ReportsDebiansOptionsAndThePageTable)
{
    struct Option {
        const char* name;
        bool used;
    };
    const Option options[] = {
        {"THREADSAFE=1", true},
        {"SECURE_DELETE", true},
        {"ENABLE_DBSTAT_VTAB", true},
        {"LIKE_DOESNT_MATCH_BLOBS", true},
        {"MAX_SCHEMA_RETRY=25", true},
        {"MAX_VARIABLE_NUMBER=250000", true},
        {"MAX_DEFAULT_PAGE_SIZE=32768", true},
        {"USE_URI", true},
        {"OMIT_LOOKASIDE", true},
        {"DEFAULT_SYNCHRONOUS=2", true},
        {"DEFAULT_WAL_SYNCHRONOUS=2", true},
        // Ours: the recovery reads pages through sqlite_dbpage, and nothing
        // the program opens may load code.
        {"ENABLE_DBPAGE_VTAB", true},
        {"OMIT_LOAD_EXTENSION", true},
        {"ENABLE_LOAD_EXTENSION", false},
    };
    for (const Option& option : options)
        EXPECT_EQ(sqlite3_compileoption_used(option.name) != 0, option.used) << option.name;

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    struct Query {
        const char* sql;
        int result;
    };
    const Query queries[] = {
        {"SELECT x'616263' LIKE 'abc'", 0}, // a blob never matches LIKE
        {"SELECT 'abc' LIKE 'ABC'", 1},
        // A subquery's rowid can be named, as in Debian's library.
        {"SELECT count(*) FROM (SELECT rowid FROM (SELECT 1))", 1},
        {"SELECT count(*) FROM sqlite_dbpage", 0},
    };
    for (const Query& query : queries) {
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, query.sql, -1, &stmt, nullptr), SQLITE_OK)
            << query.sql << ": " << sqlite3_errmsg(db);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW) << query.sql;
        EXPECT_EQ(sqlite3_column_int(stmt, 0), query.result) << query.sql;
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

// The busy handler's waits and sqlite3_sleep last milliseconds (usleep), not
// whole seconds.
TEST(VendoredSqlite, SleepsForMilliseconds)
{
    EXPECT_EQ(sqlite3_sleep(1), 1);
}

// Counts the calls of the unix VFS's pread64 and pwrite64 while a file is
// written and read again, then puts the system's functions back.
std::atomic<int> preads{0};
std::atomic<int> pwrites{0};
sqlite3_syscall_ptr systemPread = nullptr;
sqlite3_syscall_ptr systemPwrite = nullptr;

ssize_t CountedPread(int fd, void* buf, size_t count, off_t offset)
{
    ++preads;
    return reinterpret_cast<ssize_t (*)(int, void*, size_t, off_t)>(systemPread)(fd, buf, count,
                                                                                 offset);
}

ssize_t CountedPwrite(int fd, const void* buf, size_t count, off_t offset)
{
    ++pwrites;
    return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(systemPwrite)(
        fd, buf, count, offset);
}

TEST(VendoredSqlite, ReadsAndWritesAtAnOffsetInOneCall)
{
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    ASSERT_NE(vfs, nullptr);
    systemPread = vfs->xGetSystemCall(vfs, "pread64");
    systemPwrite = vfs->xGetSystemCall(vfs, "pwrite64");
    // The entries are empty where the library seeks and then reads or writes.
    ASSERT_NE(systemPread, nullptr);
    ASSERT_NE(systemPwrite, nullptr);
    ASSERT_EQ(
        vfs->xSetSystemCall(vfs, "pread64", reinterpret_cast<sqlite3_syscall_ptr>(CountedPread)),
        SQLITE_OK);
    ASSERT_EQ(
        vfs->xSetSystemCall(vfs, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(CountedPwrite)),
        SQLITE_OK);
    preads = 0;
    pwrites = 0;

    vell::test::TestFolder folder("vendored-sqlite");
    const std::string path = (folder / "file.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (randomblob(20000));",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "SELECT length(x) FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    vfs->xSetSystemCall(vfs, "pread64", systemPread);
    vfs->xSetSystemCall(vfs, "pwrite64", systemPwrite);
    EXPECT_GT(preads.load(), 0);
    EXPECT_GT(pwrites.load(), 0);
}

} // namespace

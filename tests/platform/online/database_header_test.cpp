// The version of a database read from its files the way SQLite would read it
// after a crash: the pending write-ahead log's last commit, the rollback
// journal's first page, else the file's own header. Each database here is
// left by a child process that writes with SQLite and ends with _exit, as a
// killed program leaves it; SQLite itself, opening a copy, says what the
// version really is.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/online/database_header.h"
#include "platform/online/online_store.h"
#include "tests/platform/online/folder_bytes.h"
#include "tests/platform/online/sealed_log.h"
#include "tests/support/creation_watch.h"
#include "tests/support/test_folder.h"

namespace {

using namespace vell::online;
namespace fs = std::filesystem;

constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kLogHeader = 32;
constexpr uint32_t kFrame = 24 + kPageSize;
const std::string kOurs = "PRAGMA application_id=" + std::to_string(kApplicationId);

using vell::test::FileBytes;
using vell::test::FolderBytes;

void WriteBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

// A step of WriteAndDie that keeps the rollback journal as it is from then on
// (a second name for the file): the commit after it writes the database and
// deletes the journal's name, and the kept journal takes its place again,
// which leaves the database as a program killed between the two.
const std::string kKeepJournal = "keep the journal";

// The database as a program leaves it that SQLite was writing when it ended
// without closing anything: a child runs the statements on it and ends with
// _exit. Its exit code tells which statement failed.
void WriteAndDie(const fs::path& db, const std::vector<std::string>& statements)
{
    const fs::path journal = db.string() + "-journal";
    const fs::path kept = db.string() + "-kept";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* connection = nullptr;
        if (sqlite3_open(db.c_str(), &connection) != SQLITE_OK)
            _exit(100);
        for (size_t i = 0; i < statements.size(); ++i) {
            if (statements[i] == kKeepJournal
                    ? link(journal.c_str(), kept.c_str()) != 0
                    : sqlite3_exec(connection, statements[i].c_str(), nullptr, nullptr, nullptr) !=
                          SQLITE_OK)
                _exit(int(i + 1));
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << "step " << WEXITSTATUS(status) << " failed";
    if (fs::exists(kept)) {
        ASSERT_FALSE(fs::exists(journal)) << "the commit deleted it";
        fs::rename(kept, journal);
    }
}

// The version SQLite reads from a copy of the database with its log or
// journal (and without its shared memory, which a crash leaves stale): it
// recovers the log or rolls the journal back first. A rollback that leaves a
// damaged database (a journal damaged itself) fails the read, after which
// the version is the one the rolled-back copy's header holds. Nothing when
// SQLite cannot open the copy at all.
std::optional<int64_t> VersionSQLiteReads(const fs::path& db)
{
    vell::test::TestFolder copy{"vell-sqlite-reads"};
    for (const std::string suffix : {"", "-wal", "-journal"})
        if (fs::exists(db.string() + suffix))
            fs::copy_file(db.string() + suffix, copy / ("copy.db" + suffix));
    sqlite3* connection = nullptr;
    std::optional<int64_t> version;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2((copy / "copy.db").c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(connection);
        return std::nullopt;
    }
    if (sqlite3_prepare_v2(connection, "PRAGMA user_version", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    const std::string rolledBack = FileBytes(copy / "copy.db");
    if (!version && rolledBack.size() >= 100) {
        const auto* b = reinterpret_cast<const uint8_t*>(rolledBack.data()) + 60;
        version = int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    }
    return version;
}

// A reader over bytes in memory that fails the test when asked for any byte
// past their end: the readers check every length before they read.
ReadAt Over(const std::string& bytes)
{
    return [&bytes](uint64_t offset, std::span<uint8_t> into) {
        if (offset > bytes.size() || into.size() > bytes.size() - offset) {
            ADD_FAILURE() << "a read of " << into.size() << " bytes at " << offset
                          << " past the end of " << bytes.size();
            return false;
        }
        std::memcpy(into.data(), bytes.data() + offset, into.size());
        return true;
    };
}

std::optional<int64_t> VersionOf(const std::optional<DatabaseHeader>& header)
{
    return header ? std::optional<int64_t>(header->version) : std::nullopt;
}

// Where the journal's first record starts: one sector, as its header says,
// after its start.
size_t FirstRecord(const std::string& journal)
{
    EXPECT_GE(journal.size(), 24u);
    if (journal.size() < 24)
        return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(journal.data()) + 20;
    return size_t(b[0]) << 24 | size_t(b[1]) << 16 | size_t(b[2]) << 8 | b[3];
}

void Flip(std::string& bytes, size_t at)
{
    ASSERT_LT(at, bytes.size());
    bytes[at] = char(bytes[at] ^ 0x40);
}

TEST(DatabaseHeader, TheFirstPageGivesItsVersionAndApplication)
{
    std::string page(kPageSize, '\0');
    std::memcpy(page.data(), "SQLite format 3", 16);
    const uint8_t version[4] = {0xff, 0xff, 0xff, 0xfe}; // -2
    const uint8_t application[4] = {0x56, 0x4c, 0x4f, 0x4e};
    std::memcpy(page.data() + 60, version, 4);
    std::memcpy(page.data() + 68, application, 4);
    auto bytes = [](const std::string& s) {
        return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    const std::optional<DatabaseHeader> header = HeaderOfFirstPage(bytes(page));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->version, -2);
    EXPECT_EQ(header->application, 0x564C4F4E);
    EXPECT_TRUE(HeaderOfFirstPage(bytes(page.substr(0, 100))));
    EXPECT_FALSE(HeaderOfFirstPage(bytes(page.substr(0, 99)))) << "cut short";
    EXPECT_FALSE(HeaderOfFirstPage(bytes(std::string()))) << "empty";
    std::string other = page;
    other[15] = 'x'; // the magic's NUL
    EXPECT_FALSE(HeaderOfFirstPage(bytes(other))) << "not a database";

    vell::test::TestFolder folder{"vell-header"};
    EXPECT_FALSE(HeaderOfDatabaseFile(folder / "missing.db"));
    EXPECT_FALSE(HeaderOfDatabaseFile(folder.path())) << "a folder";
    EXPECT_FALSE(HeaderOfLogFile(folder.path()));
    EXPECT_FALSE(HeaderOfJournalFile(folder / "missing.db-journal"));
    EXPECT_EQ(VersionOf(HeaderOfDatabaseFile(folder.Write("page.db", page))), -2);
}

// A log with two commits after the checkpointed version 1 (version 2 with a
// row, then version 99), and what damage to it leaves: a frame that fails
// its checksum or salts ends the log there, a header that fails ends all of
// it, a cut takes the frames it cuts. SQLite reading a copy agrees each time.
TEST(DatabaseHeader, APendingLogGivesTheVersionOfItsLastCommit)
{
    const std::vector<std::string> made = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA wal_autocheckpoint=0",
        "CREATE TABLE saves(a)",
        kOurs,
        "PRAGMA user_version=1",
        "PRAGMA wal_checkpoint(TRUNCATE)",
        "BEGIN; PRAGMA user_version=2; INSERT INTO saves VALUES(1); COMMIT",
        "PRAGMA user_version=99",
    };
    // The log: frame 0 page 1 at version 2, frame 1 the row's page (commit),
    // frame 2 page 1 at version 99 (commit).
    const size_t lastFrame = kLogHeader + 2 * kFrame;
    struct Case {
        const char* what;
        std::function<void(std::string& log)> damage;
        std::optional<int64_t> inLog; // what the log gives; the file says 1
        std::vector<std::string> statements = {};
    };
    const Case cases[] = {
        {"whole", [](std::string&) {}, 99},
        {"the last frame cut short", [&](std::string& log) { log.resize(lastFrame + 100); }, 2},
        {"the last frame's header only", [&](std::string& log) { log.resize(lastFrame + 24); }, 2},
        {"the last page damaged", [&](std::string& log) { Flip(log, lastFrame + 24 + 4000); }, 2},
        {"the last frame's salt changed", [&](std::string& log) { Flip(log, lastFrame + 8); }, 2},
        {"the last frame's checksum changed", [&](std::string& log) { Flip(log, lastFrame + 23); },
         2},
        {"the last frame's page number zero",
         [&](std::string& log) { std::memset(log.data() + lastFrame, 0, 4); }, 2},
        {"the first page damaged", [](std::string& log) { Flip(log, kLogHeader + 24 + 60); },
         std::nullopt},
        {"the header's checksum changed", [](std::string& log) { Flip(log, 31); }, std::nullopt},
        {"the header's salt changed", [](std::string& log) { Flip(log, 17); }, std::nullopt},
        {"the other byte order", [](std::string& log) { log[3] ^= 1; }, std::nullopt},
        {"a page size of 1000",
         [](std::string& log) {
             const uint8_t size[4] = {0, 0, 0x03, 0xe8};
             std::memcpy(log.data() + 8, size, 4);
         },
         std::nullopt},
        {"the header cut short", [](std::string& log) { log.resize(31); }, std::nullopt},
        {"the first frame cut short", [](std::string& log) { log.resize(kLogHeader + kFrame - 1); },
         std::nullopt},
        {"only the header", [](std::string& log) { log.resize(kLogHeader); }, std::nullopt},
        {"the last commit's mark cleared, its checksums sealed again",
         [&](std::string& log) {
             std::memset(log.data() + lastFrame + 4, 0, 4);
             vell::test::SealLog(log);
         },
         2},
        {"the commit of the row only", [&](std::string& log) { log.resize(lastFrame); }, 2},
        {"a commit that leaves the first page alone",
         [](std::string&) {},
         std::nullopt,
         {"PRAGMA journal_mode=WAL", "PRAGMA wal_autocheckpoint=0", "CREATE TABLE saves(a)",
          "PRAGMA user_version=1", "PRAGMA wal_checkpoint(TRUNCATE)",
          "INSERT INTO saves VALUES(1)"}},
        {"an open transaction's frames after the commit",
         [](std::string&) {},
         2,
         {"PRAGMA journal_mode=WAL", "PRAGMA wal_autocheckpoint=0", "PRAGMA cache_size=2",
          "CREATE TABLE saves(a)", "PRAGMA user_version=1", "PRAGMA wal_checkpoint(TRUNCATE)",
          "PRAGMA user_version=2",
          "BEGIN; PRAGMA user_version=99; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
          "i + 1 FROM n WHERE i < 400) INSERT INTO saves SELECT randomblob(1000) FROM n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vell::test::TestFolder folder{"vell-header-log"};
        const fs::path db = folder / "online.db";
        WriteAndDie(db, c.statements.empty() ? made : c.statements);
        const fs::path log = db.string() + "-wal";
        ASSERT_TRUE(fs::exists(db.string() + "-shm")) << "the crash leaves its shared memory";
        std::string bytes = FileBytes(log);
        if (c.statements.empty()) {
            ASSERT_EQ(bytes.size(), lastFrame + kFrame) << "three frames";
        }
        c.damage(bytes);
        WriteBytes(log, bytes);
        const std::map<fs::path, std::string> before = FolderBytes(folder.path());
        vell::test::CreationWatch watch({folder.path()});

        EXPECT_EQ(VersionOf(HeaderInLog(Over(bytes), bytes.size())), c.inLog);
        const std::optional<DatabaseHeader> fromFile = HeaderOfLogFile(log);
        EXPECT_EQ(VersionOf(fromFile), c.inLog);
        if (fromFile && c.statements.empty()) {
            EXPECT_EQ(fromFile->application, kApplicationId);
        }
        EXPECT_EQ(VersionOf(HeaderOfDatabaseFile(db)), 1) << "the file holds the checkpoint";
        EXPECT_TRUE(watch.Created().empty()) << "nothing is made anywhere";
        EXPECT_EQ(FolderBytes(folder.path()), before) << "nothing is changed";
        EXPECT_EQ(VersionSQLiteReads(db), c.inLog.value_or(1));
    }
}

// The first page as rolling a hot journal back leaves it, for a program
// killed after its commit wrote version 99 into the file and before it
// deleted the journal: the page the journal kept, found through its
// segments' record counts or, in a journal written without syncs, to its end.
// A journal SQLite would not roll back (never synced, so its magic is not
// written yet; damaged; cut short) gives nothing, and the file's own header
// counts, as it does for SQLite.
TEST(DatabaseHeader, AHotJournalGivesTheVersionItRollsBackTo)
{
    // Version 1 is in the file; the killed transaction sets 99 and writes
    // enough rows that its pages spill into the file, which syncs the
    // journal and starts a new segment of it each time.
    const std::vector<std::string> base = {"PRAGMA journal_mode=DELETE", "CREATE TABLE saves(a)",
                                           kOurs, "PRAGMA user_version=1", "PRAGMA cache_size=2"};
    const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < 300) INSERT INTO saves SELECT randomblob(1000) FROM n";
    auto with = [&base](std::vector<std::string> more) {
        std::vector<std::string> all = base;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<std::string> killed =
        with({"BEGIN", "PRAGMA user_version=99", kKeepJournal, rows, "COMMIT"});
    struct Case {
        const char* what;
        std::vector<std::string> statements;
        std::function<void(std::string& journal)> damage;
        std::optional<int64_t> inJournal; // the file says 99, unless never synced
    };
    const Case cases[] = {
        {"synced", killed, [](std::string&) {}, 1},
        {"written without syncs",
         with({"PRAGMA synchronous=OFF", "BEGIN", "PRAGMA user_version=99", kKeepJournal, rows,
               "COMMIT"}),
         [](std::string&) {}, 1},
        {"the first page in a later segment",
         with({"BEGIN", rows, kKeepJournal, "PRAGMA user_version=99", rows, "COMMIT"}),
         [](std::string&) {}, 1},
        {"never synced", with({"BEGIN; PRAGMA user_version=99"}), [](std::string&) {},
         std::nullopt},
        // A byte the checksum counts (every 200th from the page's end).
        {"the first page's record damaged", killed,
         [](std::string& journal) { Flip(journal, FirstRecord(journal) + 4 + kPageSize - 200); },
         std::nullopt},
        {"the first page's record damaged where its checksum does not look", killed,
         [](std::string& journal) { Flip(journal, FirstRecord(journal) + 4 + 1000); }, 1},
        {"the first page's checksum damaged", killed,
         [](std::string& journal) { Flip(journal, FirstRecord(journal) + 4 + kPageSize + 3); },
         std::nullopt},
        {"the first record's page number zero", killed,
         [](std::string& journal) { std::memset(journal.data() + FirstRecord(journal), 0, 4); },
         std::nullopt},
        {"cut inside the first record", killed,
         [](std::string& journal) { journal.resize(FirstRecord(journal) + 2000); }, std::nullopt},
        {"cut inside the first record, written without syncs",
         with({"PRAGMA synchronous=OFF", "BEGIN", "PRAGMA user_version=99", kKeepJournal, rows,
               "COMMIT"}),
         [](std::string& journal) { journal.resize(FirstRecord(journal) + 2000); }, std::nullopt},
        {"cut inside its header", killed, [](std::string& journal) { journal.resize(20); },
         std::nullopt},
        {"its magic cleared", killed,
         [](std::string& journal) { std::memset(journal.data(), 0, 8); }, std::nullopt},
        {"a sector size that is no power of two", killed,
         [](std::string& journal) { journal[23] = 100; }, std::nullopt},
        {"a page size of 100", killed,
         [](std::string& journal) {
             std::memset(journal.data() + 24, 0, 4);
             journal[27] = 100;
         },
         std::nullopt},
        {"of the transaction that made the database",
         {"PRAGMA journal_mode=DELETE", "PRAGMA cache_size=2", "BEGIN", "CREATE TABLE saves(a)",
          kOurs, kKeepJournal, "PRAGMA user_version=99", rows, "COMMIT"},
         [](std::string&) {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vell::test::TestFolder folder{"vell-header-journal"};
        const fs::path db = folder / "online.db";
        WriteAndDie(db, c.statements);
        const fs::path journal = db.string() + "-journal";
        ASSERT_TRUE(fs::exists(journal));
        std::string bytes = FileBytes(journal);
        c.damage(bytes);
        WriteBytes(journal, bytes);
        const std::map<fs::path, std::string> before = FolderBytes(folder.path());
        vell::test::CreationWatch watch({folder.path()});

        EXPECT_EQ(VersionOf(HeaderInJournal(Over(bytes), bytes.size())), c.inJournal);
        EXPECT_EQ(VersionOf(HeaderOfJournalFile(journal)), c.inJournal);
        const std::optional<int64_t> inFile = VersionOf(HeaderOfDatabaseFile(db));
        EXPECT_TRUE(watch.Created().empty()) << "nothing is made anywhere";
        EXPECT_EQ(FolderBytes(folder.path()), before) << "nothing is changed";
        if (c.statements.back() == "COMMIT") {
            EXPECT_EQ(inFile, 99) << "the commit wrote the file";
        }
        EXPECT_EQ(VersionSQLiteReads(db), c.inJournal ? c.inJournal : inFile);
    }
}

} // namespace

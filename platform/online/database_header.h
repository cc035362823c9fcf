// The schema version and application id of a database as its files on disk
// give them, read without SQLite and without writing anything: SQLite merges a
// pending write-ahead log into its database when its last connection closes,
// rolls a hot journal back when it first reads, and keeps its shared memory
// beside them, and a newer version's files must stay exactly as that version
// left them. The readers take a file's bytes through ReadAt and check every
// length, magic number and checksum SQLite checks, so a truncated or damaged
// file gives nothing rather than a wrong word.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vell::online {

struct DatabaseHeader {
    int64_t version = 0;     // PRAGMA user_version: bytes 60..63 of the first page
    int64_t application = 0; // PRAGMA application_id: bytes 68..71
};

// Fills into with the bytes at offset; false when the file holds fewer.
using ReadAt = std::function<bool(uint64_t offset, std::span<uint8_t> into)>;

// The 100-byte header the store always writes, for a database of pages of
// pageSize bytes: "SQLite format 3", write-ahead log mode (format bytes 18
// and 19 = 2; 1 when withLog is false, which reads the same pages when no
// log lies beside the file, without making one), no bytes reserved, the
// payload fractions SQLite requires,
// schema format 4, UTF-8, no auto-vacuum, applicationId and schemaVersion.
// Of found (the file's own first bytes, as many as it has) only what changes
// with the file's use is kept: its change counter, its schema cookie and its
// freelist (when its first page and count fit in pageCount pages). The
// database's size is left 0, so that SQLite takes the file's size.
std::array<uint8_t, 100> StoreHeader(std::span<const uint8_t> found, uint32_t pageSize,
                                     uint64_t pageCount, int32_t applicationId,
                                     int32_t schemaVersion, bool withLog = true);

// The page size a header's bytes 16 and 17 give; 0 when they give none.
uint32_t PageSizeOfHeader(std::span<const uint8_t> header);

// The header of a database's first page; nothing for bytes that do not start
// one (fewer than 100, or no "SQLite format 3").
std::optional<DatabaseHeader> HeaderOfFirstPage(std::span<const uint8_t> page);

// The first page as the last transaction a write-ahead log committed leaves
// it: the frames SQLite's recovery of the log takes (whose salts match the
// log's header and whose running checksums hold, up to the last commit
// frame). Nothing when the log is not one or commits no first page.
std::optional<DatabaseHeader> HeaderInLog(const ReadAt& read, uint64_t size);

// The first page as rolling the rollback journal back would put it: its first
// record of page 1 whose checksum holds, in any of its segments, before any
// record that fails its checksum. An empty header (version 0) for the journal
// of a transaction that made the database, which the rollback empties.
// Nothing when the journal is not one or holds no such record.
std::optional<DatabaseHeader> HeaderInJournal(const ReadAt& read, uint64_t size);

// What a write-ahead log holds beyond what SQLite's recovery of it takes.
// SQLite stops at the first frame whose salts or running checksum do not
// hold and drops it and every frame after it; that is right for the frames
// of a transaction that never committed (a torn last commit), and for frames
// an earlier use of the log left behind (other salts), but a frame that
// fails while a commit frame of the log's own salts, whose checksum holds
// from the frame before it, lies beyond it means committed saves are dropped.
// A log that is there but whose header does not check counts as damaged too.
//
// A log shorter than its header holds no frame, and SQLite reads it as
// empty: no save is lost. A header whose checksum does not hold is a header
// torn by a stop while the log began again after a checkpoint (SQLite syncs
// it before any frame after it is written), unless the frames after it hold
// a commit whose pages the database does not hold already (database reads
// the database's file; without it, any commit counts).
struct LogCheck {
    bool damaged = false;
    std::string reason;       // why, when damaged
    uint64_t framesTaken = 0; // frames SQLite's recovery takes
    // The pages of the frames SQLite drops that a commit holds, when damaged.
    std::vector<uint32_t> lostPages;
};
LogCheck CheckLog(const ReadAt& read, uint64_t size, const ReadAt& database = {});
// Of the log file ("<database>-wal"), with its database beside it; an empty or
// missing one is whole.
LogCheck CheckLogFile(const std::filesystem::path& file);

// The readers over a file opened read-only (the database, its "-wal", its
// "-journal"); nothing when the file is missing or cannot be read.
std::optional<DatabaseHeader> HeaderOfDatabaseFile(const std::filesystem::path& file);
std::optional<DatabaseHeader> HeaderOfLogFile(const std::filesystem::path& file);
std::optional<DatabaseHeader> HeaderOfJournalFile(const std::filesystem::path& file);

} // namespace vell::online

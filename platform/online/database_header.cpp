#include "platform/online/database_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace vell::online {

namespace {

// The database file's first bytes: "SQLite format 3" and its NUL.
constexpr char kDatabaseMagic[] = "SQLite format 3";
constexpr size_t kDatabaseHeaderSize = 100;

// The write-ahead log: a 32-byte header (magic, format, page size, checkpoint
// number, two salts, the header's checksum), then frames of a 24-byte header
// (page number, the database's size in pages for a commit frame else 0, the
// salts, the running checksum) and the page. The magic's low bit says in
// which byte order the checksums read the log's words.
constexpr uint32_t kLogMagic = 0x377f0682;
constexpr uint32_t kLogFormat = 3007000;
constexpr uint64_t kLogHeaderSize = 32;
constexpr uint64_t kFrameHeaderSize = 24;

// The rollback journal: segments that each start with a header on a sector
// boundary (magic, record count, the checksum's starting value, the
// database's size in pages before the transaction, sector size, page size;
// the sizes in the first header only count) and go on with records of a page
// number, the page as it was and a checksum.
constexpr std::array<uint8_t, 8> kJournalMagic = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr uint64_t kJournalHeaderSize = 28;
constexpr uint32_t kRecordsToTheEnd = 0xffffffff; // a journal written without syncs
constexpr uint32_t kLargestSector = 0x10000;

uint32_t BigEndian(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

uint32_t LittleEndian(const uint8_t* bytes)
{
    return uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 |
           uint32_t(bytes[0]);
}

bool PowerOfTwoWithin(uint32_t value, uint32_t least, uint32_t most)
{
    return value >= least && value <= most && (value & (value - 1)) == 0;
}

bool PageSizeValid(uint32_t size)
{
    return PowerOfTwoWithin(size, 512, 65536);
}

// The log's running checksum: two sums over pairs of 32-bit words, each word
// read in the byte order the log's magic names.
struct LogChecksum {
    uint32_t first = 0;
    uint32_t second = 0;
    bool bigEndian = true;

    // bytes holds a whole number of word pairs (every part the log sums does).
    void add(std::span<const uint8_t> bytes)
    {
        for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
            const uint8_t* pair = bytes.data() + at;
            first += (bigEndian ? BigEndian(pair) : LittleEndian(pair)) + second;
            second += (bigEndian ? BigEndian(pair + 4) : LittleEndian(pair + 4)) + first;
        }
    }
    bool matches(const uint8_t* stored) const
    {
        return BigEndian(stored) == first && BigEndian(stored + 4) == second;
    }
};

// The journal record's checksum: its starting value plus every 200th byte of
// the page counted from its end.
uint32_t JournalChecksum(uint32_t start, std::span<const uint8_t> page)
{
    uint32_t sum = start;
    for (size_t at = page.size() - 200; at > 0 && at < page.size(); at -= 200)
        sum += page[at];
    return sum;
}

// Whether the n bytes at offset lie inside a file of size bytes.
bool Within(uint64_t offset, uint64_t n, uint64_t size)
{
    return offset <= size && n <= size - offset;
}

// The first page's header as a committed frame or a journal record holds it:
// a page that holds no database header counts as one that says nothing.
struct PageSeen {
    bool seen = false;
    std::optional<DatabaseHeader> header;
};

// The size and the bytes of a file opened read-only, read through a reader.
class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const std::filesystem::path& file)
    {
        do {
            fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        } while (fd_ < 0 && errno == EINTR);
        struct stat info {};
        if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))
            size_ = uint64_t(info.st_size);
        else if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~ReadOnlyFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }
    bool read(uint64_t offset, std::span<uint8_t> into) const
    {
        size_t done = 0;
        while (done < into.size()) {
            const ssize_t got =
                ::pread(fd_, into.data() + done, into.size() - done, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += size_t(got);
        }
        return true;
    }

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

template <typename Reader>
std::optional<DatabaseHeader> FromFile(const std::filesystem::path& file, Reader reader)
{
    const ReadOnlyFile opened(file);
    if (!opened)
        return std::nullopt;
    return reader(
        [&opened](uint64_t offset, std::span<uint8_t> into) { return opened.read(offset, into); },
        opened.size());
}

} // namespace

namespace {

// The SQLite version the store links (third_party/sqlite), as the header
// names the last one that wrote the file.
constexpr uint32_t kWriterVersion = 3040001;

void PutBigEndian(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

} // namespace

std::array<uint8_t, 100> StoreHeader(std::span<const uint8_t> found, uint32_t pageSize,
                                     uint64_t pageCount, int32_t applicationId,
                                     int32_t schemaVersion, bool withLog)
{
    std::array<uint8_t, kDatabaseHeaderSize> header{};
    std::array<uint8_t, kDatabaseHeaderSize> file{};
    std::memcpy(file.data(), found.data(), std::min(found.size(), file.size()));
    std::memcpy(header.data(), kDatabaseMagic, sizeof kDatabaseMagic);
    const uint32_t size = pageSize == 65536 ? 1 : pageSize; // 65536 is written as 1
    header[16] = uint8_t(size >> 8);
    header[17] = uint8_t(size);
    header[18] = withLog ? 2 : 1; // written and read in write-ahead log mode
    header[19] = withLog ? 2 : 1;
    header[20] = 0;  // no bytes reserved at the end of each page
    header[21] = 64; // the payload fractions, fixed by the format
    header[22] = 32;
    header[23] = 32;
    std::memcpy(&header[24], &file[24], 4); // change counter
    const uint32_t trunk = BigEndian(&file[32]);
    const uint32_t free = BigEndian(&file[36]);
    if (trunk > 0 && trunk <= pageCount && free < pageCount) {
        PutBigEndian(&header[32], trunk);
        PutBigEndian(&header[36], free);
    }
    std::memcpy(&header[40], &file[40], 4); // schema cookie
    PutBigEndian(&header[44], 4);           // schema format
    PutBigEndian(&header[56], 1);           // UTF-8
    PutBigEndian(&header[60], uint32_t(schemaVersion));
    PutBigEndian(&header[68], uint32_t(applicationId));
    std::memcpy(&header[92], &file[24], 4); // valid for this change counter
    PutBigEndian(&header[96], kWriterVersion);
    return header;
}

uint32_t PageSizeOfHeader(std::span<const uint8_t> header)
{
    if (header.size() < 18)
        return 0;
    const uint32_t size = uint32_t(header[16]) << 8 | header[17];
    const uint32_t pageSize = size == 1 ? 65536 : size;
    return PageSizeValid(pageSize) ? pageSize : 0;
}

std::optional<DatabaseHeader> HeaderOfFirstPage(std::span<const uint8_t> page)
{
    if (page.size() < kDatabaseHeaderSize ||
        std::memcmp(page.data(), kDatabaseMagic, sizeof kDatabaseMagic) != 0)
        return std::nullopt;
    return DatabaseHeader{int64_t(int32_t(BigEndian(page.data() + 60))),
                          int64_t(int32_t(BigEndian(page.data() + 68)))};
}

std::optional<DatabaseHeader> HeaderInLog(const ReadAt& read, uint64_t size)
{
    std::array<uint8_t, kLogHeaderSize> header{};
    if (size < kLogHeaderSize || !read(0, header))
        return std::nullopt;
    const uint32_t magic = BigEndian(header.data());
    const uint32_t pageSize = BigEndian(header.data() + 8);
    if ((magic & ~1u) != kLogMagic || BigEndian(header.data() + 4) != kLogFormat ||
        !PageSizeValid(pageSize))
        return std::nullopt;
    LogChecksum sum;
    sum.bigEndian = (magic & 1u) != 0;
    sum.add(std::span(header).first(24));
    if (!sum.matches(header.data() + 24))
        return std::nullopt;

    // Frames count while their salts are the header's and the running
    // checksum holds; what the last commit frame among them leaves is what
    // a reader of the database sees.
    std::vector<uint8_t> frame(kFrameHeaderSize + pageSize);
    PageSeen latest;
    PageSeen committed;
    for (uint64_t offset = kLogHeaderSize; Within(offset, frame.size(), size);
         offset += frame.size()) {
        if (!read(offset, frame))
            break;
        const std::span<const uint8_t> page = std::span(frame).subspan(kFrameHeaderSize);
        const uint32_t pageNumber = BigEndian(frame.data());
        if (pageNumber == 0 || std::memcmp(frame.data() + 8, header.data() + 16, 8) != 0)
            break;
        sum.add(std::span(frame).first(8));
        sum.add(page);
        if (!sum.matches(frame.data() + 16))
            break;
        if (pageNumber == 1)
            latest = {true, HeaderOfFirstPage(page)};
        if (BigEndian(frame.data() + 4) != 0)
            committed = latest;
    }
    return committed.seen ? committed.header : std::nullopt;
}

namespace {

// The frames after a log header that does not check, read as SQLite wrote
// them: those of the first frame's salts whose running checksum holds from
// the frame before (the first from the header's stored checksum). The pages
// a commit among them holds, each at the offset of its latest frame.
std::map<uint32_t, uint64_t> CommittedBehindHeader(const ReadAt& read, uint64_t size,
                                                   const std::array<uint8_t, 32>& header,
                                                   uint32_t pageSize, bool bigEndian)
{
    std::map<uint32_t, uint64_t> committed;
    std::map<uint32_t, uint64_t> pending;
    std::vector<uint8_t> frame(kFrameHeaderSize + pageSize);
    std::array<uint8_t, 8> salts{};
    std::array<uint8_t, 8> before{};
    std::copy(header.begin() + 24, header.end(), before.begin());
    for (uint64_t offset = kLogHeaderSize; Within(offset, frame.size(), size);
         offset += frame.size()) {
        if (!read(offset, frame))
            break;
        const uint32_t page = BigEndian(frame.data());
        if (offset == kLogHeaderSize)
            std::copy(frame.begin() + 8, frame.begin() + 16, salts.begin());
        LogChecksum sum;
        sum.bigEndian = bigEndian;
        sum.first = BigEndian(before.data());
        sum.second = BigEndian(before.data() + 4);
        sum.add(std::span(frame).first(8));
        sum.add(std::span(frame).subspan(kFrameHeaderSize));
        std::copy(frame.begin() + 16, frame.begin() + 24, before.begin());
        if (page == 0 || !std::equal(salts.begin(), salts.end(), frame.begin() + 8) ||
            !sum.matches(frame.data() + 16)) {
            pending.clear();
            continue;
        }
        pending[page] = offset;
        if (BigEndian(frame.data() + 4) != 0) {
            for (const auto& [p, at] : pending)
                committed[p] = at;
            pending.clear();
        }
    }
    return committed;
}

} // namespace

LogCheck CheckLog(const ReadAt& read, uint64_t size, const ReadAt& database)
{
    LogCheck out;
    // Shorter than its header: a header whose write was cut, no frame.
    if (size < kLogHeaderSize)
        return out;
    std::array<uint8_t, kLogHeaderSize> header{};
    if (!read(0, header))
        return {true, "its header cannot be read", 0, {}};
    const uint32_t magic = BigEndian(header.data());
    const uint32_t pageSize = BigEndian(header.data() + 8);
    if ((magic & ~1u) != kLogMagic || BigEndian(header.data() + 4) != kLogFormat ||
        !PageSizeValid(pageSize))
        return {true, "its header is not a log's", 0, {}};
    LogChecksum sum;
    sum.bigEndian = (magic & 1u) != 0;
    sum.add(std::span(header).first(24));
    if (!sum.matches(header.data() + 24)) {
        // A commit behind it that the database holds already is one an
        // earlier checkpoint merged: the header was torn beginning the log
        // again, and nothing is lost.
        std::vector<uint8_t> page(pageSize);
        for (const auto& [number, at] :
             CommittedBehindHeader(read, size, header, pageSize, sum.bigEndian)) {
            std::vector<uint8_t> logged(pageSize);
            const bool same = database && read(at + kFrameHeaderSize, logged) &&
                              database(uint64_t(number - 1) * pageSize, page) && page == logged;
            if (!same)
                out.lostPages.push_back(number);
        }
        if (out.lostPages.empty())
            return out;
        out.damaged = true;
        out.reason = "its header's checksum does not hold";
        return out;
    }

    std::vector<uint8_t> frame(kFrameHeaderSize + pageSize);
    const uint64_t frames = (size - kLogHeaderSize) / frame.size();
    auto offsetOf = [&frame](uint64_t n) { return kLogHeaderSize + n * frame.size(); };
    auto ours = [&frame, &header] {
        return BigEndian(frame.data()) != 0 &&
               std::memcmp(frame.data() + 8, header.data() + 16, 8) == 0;
    };
    // The frames SQLite takes: while salts and the running checksum hold.
    uint64_t n = 0;
    uint64_t committed = 0;
    for (; n < frames; ++n) {
        if (!read(offsetOf(n), frame) || !ours())
            break;
        sum.add(std::span(frame).first(8));
        sum.add(std::span(frame).subspan(kFrameHeaderSize));
        if (!sum.matches(frame.data() + 16))
            break;
        if (BigEndian(frame.data() + 4) != 0)
            committed = n + 1;
    }
    out.framesTaken = committed;
    // Beyond the first frame that fails: a commit frame of the log's own
    // salts whose checksum, run on from the stored checksum of the frame
    // before it, holds.
    std::array<uint8_t, 8> before{};
    for (uint64_t k = n + 1; k < frames; ++k) {
        if (!read(offsetOf(k - 1) + 16, before) || !read(offsetOf(k), frame))
            break;
        if (!ours() || BigEndian(frame.data() + 4) == 0)
            continue;
        LogChecksum local;
        local.bigEndian = sum.bigEndian;
        local.first = BigEndian(before.data());
        local.second = BigEndian(before.data() + 4);
        local.add(std::span(frame).first(8));
        local.add(std::span(frame).subspan(kFrameHeaderSize));
        if (local.matches(frame.data() + 16)) {
            // The pages of the frames dropped up to that commit: from the
            // last commit that holds on (the frames before the failing one
            // belong to the lost transaction too).
            std::array<uint8_t, 4> number{};
            for (uint64_t d = committed; d <= k; ++d)
                if (read(offsetOf(d), number) && BigEndian(number.data()) != 0 &&
                    std::find(out.lostPages.begin(), out.lostPages.end(),
                              BigEndian(number.data())) == out.lostPages.end())
                    out.lostPages.push_back(BigEndian(number.data()));
            out.damaged = true;
            out.reason = "frame " + std::to_string(n + 1) + " of " + std::to_string(frames) +
                         " does not check, and a commit in frame " + std::to_string(k + 1) +
                         " lies beyond it";
            return out;
        }
    }
    return out;
}

LogCheck CheckLogFile(const std::filesystem::path& file)
{
    const ReadOnlyFile opened(file);
    if (!opened)
        return {};
    std::string name = file.string();
    if (name.ends_with("-wal"))
        name.resize(name.size() - 4);
    const ReadOnlyFile database(name);
    const ReadAt fromDatabase = [&database](uint64_t offset, std::span<uint8_t> into) {
        return database && offset + into.size() <= database.size() && database.read(offset, into);
    };
    return CheckLog(
        [&opened](uint64_t offset, std::span<uint8_t> into) { return opened.read(offset, into); },
        opened.size(), fromDatabase);
}

std::optional<DatabaseHeader> HeaderInJournal(const ReadAt& read, uint64_t size)
{
    std::array<uint8_t, kJournalHeaderSize> header{};
    if (size < kJournalHeaderSize || !read(0, header) ||
        !std::equal(kJournalMagic.begin(), kJournalMagic.end(), header.begin()))
        return std::nullopt;
    const uint32_t databasePages = BigEndian(header.data() + 16);
    const uint32_t sectorSize = BigEndian(header.data() + 20);
    const uint32_t pageSize = BigEndian(header.data() + 24);
    if (!PowerOfTwoWithin(sectorSize, 32, kLargestSector) || !PageSizeValid(pageSize) ||
        size < sectorSize)
        return std::nullopt;
    // The transaction made the database: rolled back, it is empty again.
    if (databasePages == 0)
        return DatabaseHeader{};

    const uint64_t recordSize = 4 + uint64_t(pageSize) + 4;
    std::vector<uint8_t> record(recordSize);
    for (uint64_t segment = 0; Within(segment, sectorSize, size);) {
        if (segment != 0 &&
            (!read(segment, header) ||
             !std::equal(kJournalMagic.begin(), kJournalMagic.end(), header.begin())))
            break;
        uint64_t records = BigEndian(header.data() + 8);
        const uint32_t checksumStart = BigEndian(header.data() + 12);
        uint64_t offset = segment + sectorSize;
        if (records == kRecordsToTheEnd)
            records = segment == 0 ? (size - offset) / recordSize : 0;
        for (uint64_t n = 0; n < records; ++n, offset += recordSize) {
            // A record cut short or failing its checksum ends the rollback.
            if (!Within(offset, recordSize, size) || !read(offset, record))
                return std::nullopt;
            const uint32_t pageNumber = BigEndian(record.data());
            const std::span<const uint8_t> page = std::span(record).subspan(4, pageSize);
            if (pageNumber == 0 ||
                JournalChecksum(checksumStart, page) != BigEndian(record.data() + 4 + pageSize))
                return std::nullopt;
            if (pageNumber == 1)
                return HeaderOfFirstPage(page);
        }
        // The next segment starts on the next sector boundary.
        segment = (offset + sectorSize - 1) / sectorSize * sectorSize;
    }
    return std::nullopt;
}

std::optional<DatabaseHeader> HeaderOfDatabaseFile(const std::filesystem::path& file)
{
    return FromFile(file, [](const ReadAt& read, uint64_t size) -> std::optional<DatabaseHeader> {
        std::array<uint8_t, kDatabaseHeaderSize> bytes{};
        if (size < bytes.size() || !read(0, bytes))
            return std::nullopt;
        return HeaderOfFirstPage(bytes);
    });
}

std::optional<DatabaseHeader> HeaderOfLogFile(const std::filesystem::path& file)
{
    return FromFile(file, HeaderInLog);
}

std::optional<DatabaseHeader> HeaderOfJournalFile(const std::filesystem::path& file)
{
    return FromFile(file, HeaderInJournal);
}

} // namespace vell::online

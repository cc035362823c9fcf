// A read-only view of a damaged database for its salvage: an SQLite VFS of
// its own name over the default one, through which the salvage opens the
// damaged file (and SQLite its log). It serves the first 100 bytes of the
// file, and of a first page the log holds, from a header the salvage
// rebuilds of what the store always writes, so that what the damaged header
// says (a page size, a format, an encoding) cannot hide pages that read. It
// writes nothing to the file or its log, and it keeps the system's cause of
// the first read that failed, which is no damage of the file's bytes.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <string>

namespace vell::online {

class DamagedFileView {
  public:
    DamagedFileView();
    ~DamagedFileView();
    DamagedFileView(const DamagedFileView&) = delete;
    DamagedFileView& operator=(const DamagedFileView&) = delete;

    // The VFS name to open the damaged file with; empty when the view could
    // not be registered (no memory).
    const std::string& vfsName() const { return name_; }
    // The VFS it reads through.
    sqlite3_vfs* underlying() const { return real_; }

    // The header served from now on, for pages of pageSize bytes.
    void setHeader(const std::array<uint8_t, 100>& header, uint32_t pageSize);

    // The errno of the first read of the file or its log that failed (EIO
    // when the system gave none); 0 when none did.
    int readError() const { return readError_; }

    // For tests: every read from the from-th on (counting from 1, over all
    // the views) fails with EIO; 0 fails none.
    static void FailReadsFromForTests(uint64_t from);

    // The view's file (the default VFS's file follows it).
    struct File;

  private:
    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                    int* outFlags);
    static int Read(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset);

    sqlite3_vfs vfs_{};
    sqlite3_vfs* real_ = nullptr;
    std::string name_;
    std::array<uint8_t, 100> header_{};
    uint32_t pageSize_ = 0;
    bool headerSet_ = false;
    int readError_ = 0;
};

} // namespace vell::online

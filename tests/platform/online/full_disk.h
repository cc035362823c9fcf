// A full disk for SQLite: while a FullDisk lives it is the default VFS, passing
// every call to the system's VFS except writes, which fail as on a disk with
// no room left (SQLITE_FULL) while `full` is set, and the mapping of the
// shared-memory file, which then fails as the system's does when the file
// cannot grow (an I/O error, errno ENOSPC). It also keeps count of the
// write-ahead log's writes and syncs, to show when a commit reached the disk.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace vell::test {

class FullDisk {
  public:
    FullDisk()
    {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "vell-full-disk";
        vfs_.szOsFile = int(sizeof(File)) + base_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &Open;
        registered_ = sqlite3_vfs_register(&vfs_, 1) == SQLITE_OK;
        EXPECT_TRUE(registered_);
    }
    ~FullDisk()
    {
        if (!registered_)
            return;
        sqlite3_vfs_register(base_, 1);
        sqlite3_vfs_unregister(&vfs_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    std::atomic<bool> full{false};
    // The log's syncs, and its writes since the last of them.
    std::atomic<int> logSyncs{0};
    std::atomic<int> unsyncedLogWrites{0};

  private:
    // Our file, with the system's file right after it.
    struct File {
        sqlite3_file file;
        FullDisk* disk;
        bool log;
        sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* Real(sqlite3_file* f) { return Of(f)->Real(); }

    static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
                    int* outFlags)
    {
        auto* disk = static_cast<FullDisk*>(vfs->pAppData);
        File* ours = Of(file);
        ours->file.pMethods = nullptr;
        ours->disk = disk;
        ours->log = (flags & SQLITE_OPEN_WAL) != 0;
        const int rc = disk->base_->xOpen(disk->base_, name, ours->Real(), flags, outFlags);
        if (rc == SQLITE_OK && ours->Real()->pMethods) {
            disk->methods_ = *ours->Real()->pMethods;
            Forward(disk->methods_);
            ours->file.pMethods = &disk->methods_;
        }
        return rc;
    }

    // Every method calls the system file's; writes fail while the disk is full.
    static void Forward(sqlite3_io_methods& m)
    {
        m.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
        m.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
            return Real(f)->pMethods->xRead(Real(f), p, n, at);
        };
        m.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
            if (Of(f)->disk->full)
                return SQLITE_FULL;
            const int rc = Real(f)->pMethods->xWrite(Real(f), p, n, at);
            if (rc == SQLITE_OK && Of(f)->log)
                ++Of(f)->disk->unsyncedLogWrites;
            return rc;
        };
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return Real(f)->pMethods->xTruncate(Real(f), size);
        };
        m.xSync = [](sqlite3_file* f, int flags) {
            const int rc = Real(f)->pMethods->xSync(Real(f), flags);
            if (rc == SQLITE_OK && Of(f)->log) {
                ++Of(f)->disk->logSyncs;
                Of(f)->disk->unsyncedLogWrites = 0;
            }
            return rc;
        };
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return Real(f)->pMethods->xFileSize(Real(f), size);
        };
        m.xLock = [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); };
        m.xUnlock = [](sqlite3_file* f, int lock) {
            return Real(f)->pMethods->xUnlock(Real(f), lock);
        };
        m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
        };
        m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return Real(f)->pMethods->xFileControl(Real(f), op, arg);
        };
        m.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) {
            return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
        };
        if (m.iVersion < 2)
            return;
        m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            if (Of(f)->disk->full) {
                errno = ENOSPC;
                return SQLITE_IOERR_SHMSIZE;
            }
            return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
        };
        m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
        };
        m.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
        m.xShmUnmap = [](sqlite3_file* f, int remove) {
            return Real(f)->pMethods->xShmUnmap(Real(f), remove);
        };
        if (m.iVersion < 3)
            return;
        m.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
            return Real(f)->pMethods->xFetch(Real(f), at, n, out);
        };
        m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
            return Real(f)->pMethods->xUnfetch(Real(f), at, p);
        };
    }

    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    sqlite3_io_methods methods_{};
    bool registered_ = false;
};

} // namespace vell::test

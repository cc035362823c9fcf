/*
 * Registers a separate SQLite VFS whose calls go on to the default one, changing what is read and
 * refusing writes where the damaged database or its log is concerned. The constructor registers it
 * under a name of its own; a connection opened with that name comes through Open, which marks each
 * file as database, log or neither. Read then fetches the bytes from the default VFS and lays the
 * header from setHeader over them, and it notes the first failed read of a marked file in the
 * view. The header has to be set before the reads that need it, and the view has to outlive its
 * connections.
 */
#include "platform/online/damaged_file_view.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace vell::online {

namespace {

std::atomic<uint64_t> readsSeen{0};
// The test threshold, shared with the counter by all views; at 0 reads are not counted at all.
std::atomic<uint64_t> failReadsFrom{0};
std::atomic<unsigned> viewCount{0};

constexpr uint64_t kViewLogHeaderSize = 32;
constexpr uint64_t kViewFrameHeaderSize = 24;

} // namespace

// The view's file: the default VFS's file follows it in the same block.
struct DamagedFileView::File {
    // Must stay the first member: SQLite holds a sqlite3_file pointer, and Of casts that same
    // address back to File.
    sqlite3_file base;
    DamagedFileView* view;
    bool database; // the damaged file itself
    bool log;      // its write-ahead log
    // The default VFS's file starts right behind this struct, in the room the constructor adds to
    // szOsFile.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

namespace {

using File = DamagedFileView::File;

File* Of(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file);
}

sqlite3_file* Real(sqlite3_file* file)
{
    return Of(file)->real();
}

// Only files opened as the main database or as a write-ahead log count; others, such as temporary
// files, stay writable.
bool Guarded(sqlite3_file* file)
{
    return Of(file)->database || Of(file)->log;
}

int Close(sqlite3_file* file)
{
    sqlite3_file* real = Real(file);
    // The default VFS's file has no methods when its open failed, and then there is nothing to
    // close.
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

// Nothing of the damaged file or its log is ever written.
int Write(sqlite3_file* file, const void* from, int amount, sqlite3_int64 offset)
{
    if (Guarded(file))
        return SQLITE_READONLY;
    return Real(file)->pMethods->xWrite(Real(file), from, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    if (Guarded(file))
        return SQLITE_READONLY;
    return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags)
{
    return Real(file)->pMethods->xSync(Real(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Lock(sqlite3_file* file, int level)
{
    return Real(file)->pMethods->xLock(Real(file), level);
}

int Unlock(sqlite3_file* file, int level)
{
    return Real(file)->pMethods->xUnlock(Real(file), level);
}

int CheckReservedLock(sqlite3_file* file, int* out)
{
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}

int FileControl(sqlite3_file* file, int op, void* arg)
{
    return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}

int SectorSize(sqlite3_file* file)
{
    return Real(file)->pMethods->xSectorSize(Real(file));
}

int DeviceCharacteristics(sqlite3_file* file)
{
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    sqlite3_file* real = Real(file);
    // The view's own table claims version 3 whatever the real file offers, so SQLite cannot tell
    // that shared memory is lacking. In a version 1 table the xShmMap member must not even be
    // read, hence the version test first.
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmMap)
        return SQLITE_IOERR_SHMMAP;
    return real->pMethods->xShmMap(real, region, size, extend, out);
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}

void ShmBarrier(sqlite3_file* file)
{
    Real(file)->pMethods->xShmBarrier(Real(file));
}

int ShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}

// No memory map: every page comes through Read, which serves the header.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** out)
{
    *out = nullptr;
    // Success with a null pointer tells SQLite that no mapping is available, and it falls back to
    // xRead.
    return SQLITE_OK;
}

int Unfetch(sqlite3_file*, sqlite3_int64, void*)
{
    return SQLITE_OK;
}

uint32_t PageNumberAt(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

// The VFS calls that name no file go to the default VFS as they are.
sqlite3_vfs* RealOf(sqlite3_vfs* vfs)
{
    return static_cast<DamagedFileView*>(vfs->pAppData)->underlying();
}

int Delete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    return RealOf(vfs)->xDelete(RealOf(vfs), name, syncDir);
}

int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    return RealOf(vfs)->xAccess(RealOf(vfs), name, flags, out);
}

int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return RealOf(vfs)->xFullPathname(RealOf(vfs), name, size, out);
}

int Randomness(sqlite3_vfs* vfs, int size, char* out)
{
    return RealOf(vfs)->xRandomness(RealOf(vfs), size, out);
}

int Sleep(sqlite3_vfs* vfs, int microseconds)
{
    return RealOf(vfs)->xSleep(RealOf(vfs), microseconds);
}

int CurrentTime(sqlite3_vfs* vfs, double* out)
{
    return RealOf(vfs)->xCurrentTime(RealOf(vfs), out);
}

int GetLastError(sqlite3_vfs* vfs, int size, char* out)
{
    return RealOf(vfs)->xGetLastError(RealOf(vfs), size, out);
}

int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    return RealOf(vfs)->xCurrentTimeInt64(RealOf(vfs), out);
}

const sqlite3_io_methods kMethods = {
    3,
    Close,
    nullptr /* Read, set below */,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

} // namespace

DamagedFileView::DamagedFileView()
{
    real_ = sqlite3_vfs_find(nullptr);
    if (!real_)
        return;
    // SQLite finds a VFS by its name, so the counter keeps views that exist together apart: the
    // first is "vell-damaged-0".
    const std::string name = "vell-damaged-" + std::to_string(viewCount++);
    vfs_.iVersion = 2;
    // SQLite allocates this many bytes for each file it opens, enough for File and the default
    // VFS's file behind it.
    vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
    vfs_.mxPathname = real_->mxPathname;
    vfs_.zName = nullptr;
    vfs_.pAppData = this;
    vfs_.xOpen = Open;
    vfs_.xDelete = Delete;
    vfs_.xAccess = Access;
    vfs_.xFullPathname = FullPathname;
    vfs_.xRandomness = Randomness;
    vfs_.xSleep = Sleep;
    vfs_.xCurrentTime = CurrentTime;
    vfs_.xGetLastError = GetLastError;
    vfs_.xCurrentTimeInt64 = CurrentTimeInt64;
    name_ = name;
    // SQLite keeps this pointer, not a copy, so it points into the member, which lives as long as
    // the registration.
    vfs_.zName = name_.c_str();
    // The 0 keeps the default VFS the default, so only connections that ask for this name are
    // affected.
    if (sqlite3_vfs_register(&vfs_, 0) != SQLITE_OK)
        name_.clear();
}

DamagedFileView::~DamagedFileView()
{
    // An empty name means that nothing was registered.
    if (!name_.empty())
        sqlite3_vfs_unregister(&vfs_);
}

void DamagedFileView::setHeader(const std::array<uint8_t, 100>& header, uint32_t pageSize)
{
    // Until this runs, reads return the file's own bytes. The page size serves to recognise whole
    // pages in the log.
    header_ = header;
    pageSize_ = pageSize;
    headerSet_ = true;
}

void DamagedFileView::FailReadsFromForTests(uint64_t from)
{
    // Counting starts afresh: with from 3, the next two watched reads pass and the third and all
    // later ones fail.
    readsSeen = 0;
    failReadsFrom = from;
}

int DamagedFileView::Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                          int* outFlags)
{
    auto* view = static_cast<DamagedFileView*>(vfs->pAppData);
    File* f = Of(file);
    // SQLite calls xClose after a failed open too if the methods are set, so they stay null until
    // the default VFS has set its own.
    f->base.pMethods = nullptr;
    f->view = view;
    f->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->log = (flags & SQLITE_OPEN_WAL) != 0;
    sqlite3_file* real = f->real();
    real->pMethods = nullptr;
    const int rc = view->real_->xOpen(view->real_, name, real, flags, outFlags);
    if (real->pMethods) {
        // Read is a private member that the table above cannot name, so a copy is completed here,
        // once, and kept for as long as open files may point at it.
        static const sqlite3_io_methods methods = [] {
            sqlite3_io_methods m = kMethods;
            m.xRead = Read;
            return m;
        }();
        f->base.pMethods = &methods;
    }
    return rc;
}

int DamagedFileView::Read(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset)
{
    File* f = Of(file);
    DamagedFileView* view = f->view;
    sqlite3_file* real = f->real();
    const bool watched = f->database || f->log;
    if (watched && failReadsFrom > 0 && ++readsSeen >= failReadsFrom) {
        if (!view->readError_)
            view->readError_ = EIO;
        errno = EIO;
        return SQLITE_IOERR_READ;
    }
    // Cleared so that an errno left by an earlier call is not taken for this read's cause.
    errno = 0;
    const int rc = real->pMethods->xRead(real, into, amount, offset);
    // A short read is no failure of the system: the file merely ends there. It goes on, so the
    // header is still laid over the buffer, and SQLite still gets the short-read code.
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) {
        const int cause = errno;
        if (watched && !view->readError_)
            view->readError_ = cause ? cause : EIO;
        return rc;
    }
    if (!view->headerSet_ || amount <= 0)
        return rc;
    auto* bytes = static_cast<uint8_t*>(into);
    if (f->database && offset < sqlite3_int64(view->header_.size())) {
        // Replaces just the overlap of the read with the header: 16 bytes read at offset 24 become
        // header bytes 24 to 39, while a whole page keeps what follows byte 99.
        for (sqlite3_int64 at = offset;
             at < sqlite3_int64(view->header_.size()) && at < offset + amount; ++at)
            bytes[at - offset] = view->header_[size_t(at)];
        return rc;
    }
    // A page the log holds: its frame's header says which page it is.
    const uint64_t page = view->pageSize_;
    const uint64_t first = kViewLogHeaderSize + kViewFrameHeaderSize;
    // Only a read of exactly one page where a frame's page starts qualifies. With 4096-byte pages
    // the first is at 32 + 24 = 56 and the next 4120 bytes on, at 4176.
    if (f->log && page > 0 && uint64_t(amount) == page && uint64_t(offset) >= first &&
        (uint64_t(offset) - first) % (page + kViewFrameHeaderSize) == 0) {
        uint8_t number[4];
        // The page number is the first field of the frame header, 24 bytes before the page. If it
        // cannot be read, the page is served as the log holds it.
        if (real->pMethods->xRead(real, number, 4, offset - sqlite3_int64(kViewFrameHeaderSize)) ==
                SQLITE_OK &&
            PageNumberAt(number) == 1)
            std::memcpy(bytes, view->header_.data(), view->header_.size());
    }
    return rc;
}

} // namespace vell::online

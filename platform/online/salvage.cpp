#include "platform/online/salvage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell::online {

namespace fs = std::filesystem;

void CloseDatabase::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

namespace {

std::function<void(const char*)>& SalvageHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

void SalvageStep(const char* name)
{
    if (SalvageHook())
        SalvageHook()(name);
}

bool Exec(sqlite3* db, const std::string& sql, std::string* error = nullptr)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// The sync of a file or a folder by its path; false with errno set.
bool SyncPath(const fs::path& path, bool folder)
{
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int cause = errno;
    ::close(fd);
    errno = cause;
    return ok;
}

fs::path FolderOf(const fs::path& path)
{
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// True when a file size limit (ulimit -f) stops the file at path from
// growing by another page or so.
bool SizeLimitReached(const fs::path& path)
{
    rlimit limit{};
    struct stat info {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           ::stat(path.c_str(), &info) == 0 &&
           uint64_t(info.st_size) + 65536 >= uint64_t(limit.rlim_cur);
}

// Writes the bytes whole; false with errno set (ENOSPC for a write that
// took nothing).
bool WriteAll(int fd, const char* bytes, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t put = ::write(fd, bytes + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        done += size_t(put);
    }
    return true;
}

// A copy of a regular file, synced; false with the cause in error.
bool CopySynced(const fs::path& from, const fs::path& to, std::string& error, bool& full)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (in < 0 || ::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = from.string() + " cannot be read" +
                (in < 0 ? std::string(": ") + std::strerror(errno) : "");
        if (in >= 0)
            ::close(in);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    int cause = errno;
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            cause = errno;
            break;
        }
        ok = WriteAll(out, buffer.data(), size_t(got));
        cause = errno;
    }
    if (ok && ::fsync(out) != 0) {
        ok = false;
        cause = errno;
    }
    if (out >= 0 && ::close(out) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    ::close(in);
    if (!ok) {
        error = to.string() + " cannot be written: " + std::strerror(cause);
        full = NoRoom(cause, FolderOf(to));
        if (out >= 0)
            ::unlink(to.c_str());
    }
    return ok;
}

// A second name for a file (the file a link leads to), or a synced copy
// where the file system has no hard links.
bool LinkOrCopy(const fs::path& from, const fs::path& to, std::string& error, bool& full)
{
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == ENOSPC || errno == EDQUOT || errno == EEXIST || errno == ENOENT) {
        error = to.string() + " cannot be made: " + std::strerror(errno);
        full = NoRoom(errno, FolderOf(to));
        return false;
    }
    return CopySynced(from, to, error, full);
}

bool NonEmptyFile(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

std::string Suffixed(const fs::path& path, const char* suffix)
{
    return path.string() + suffix;
}

// Puts the finished new file in place of the damaged one: the damaged
// file's log and shared memory go first (a log left beside the new file
// would be read into it), then the new file takes the name.
bool PlaceReady(const fs::path& path, std::string& error)
{
    for (const char* side : {"-wal", "-shm", "-journal"})
        if (::unlink(Suffixed(path, side).c_str()) != 0 && errno != ENOENT) {
            error = Suffixed(path, side) + " cannot be removed: " + std::strerror(errno);
            return false;
        }
    if (::rename(Suffixed(path, ".salvaged").c_str(), path.c_str()) != 0) {
        error = path.string() + " cannot be replaced: " + std::strerror(errno);
        return false;
    }
    SyncPath(FolderOf(path), true);
    return true;
}

// A set-aside name that an earlier start, killed before it finished,
// already gave the damaged file (the same file under it): the salvage
// begun again keeps that one rather than a second.
fs::path EarlierAside(const fs::path& path)
{
    struct stat damaged {};
    if (::stat(path.c_str(), &damaged) != 0)
        return {};
    const std::string prefix = path.filename().string() + ".unusable-";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(FolderOf(path), ec)) {
        const std::string name = entry.path().filename().string();
        struct stat info {};
        if (name.rfind(prefix, 0) == 0 && ::lstat(entry.path().c_str(), &info) == 0 &&
            info.st_dev == damaged.st_dev && info.st_ino == damaged.st_ino)
            return entry.path();
    }
    return {};
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    struct stat x {};
    struct stat y {};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

} // namespace

bool NoRoom(int cause, const fs::path& folder)
{
    if (cause == ENOSPC || cause == EDQUOT)
        return true;
    if (cause == EFBIG) // a file size limit: a cause of its own
        return false;
    struct statvfs disk {};
    return ::statvfs(folder.c_str(), &disk) == 0 && disk.f_bavail == 0;
}

void SetSalvageStepHookForTests(std::function<void(const char*)> hook)
{
    SalvageHook() = std::move(hook);
}

fs::path AsideName(const fs::path& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%S", &local);
    for (int n = 0;; ++n) {
        const fs::path target =
            path.string() + ".unusable-" + stamp + (n ? "-" + std::to_string(n) : "");
        std::error_code ec;
        bool taken = false;
        for (const char* side : {"", "-wal", "-shm", "-journal", ".txt"})
            taken = taken || fs::exists(fs::symlink_status(Suffixed(target, side), ec));
        if (!taken)
            return target;
    }
}

bool WriteAsideNote(const fs::path& aside, const std::string& text)
{
    const fs::path note = Suffixed(aside, ".txt");
    const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (!ok) {
        Log(logcat::Online(), spdlog::level::warn,
            "Cannot write the note {} on the file set aside: {}", note.string(),
            std::strerror(errno));
        ::unlink(note.c_str());
    }
    return ok;
}

std::string KeptList(const std::vector<KeptTable>& tables)
{
    std::string kept;
    std::string lost;
    for (const KeptTable& t : tables) {
        kept += (kept.empty() ? "" : ", ") + t.table + " " + std::to_string(t.kept);
        if (!t.whole)
            lost += (lost.empty() ? "" : ", ") + t.table;
    }
    return kept + "; lost rows: " + (lost.empty() ? "none" : lost);
}

Replaced ReplaceWithSalvage(const fs::path& path, SalvagedRows& rows, const std::string& reason)
{
    Replaced out;
    const fs::path folder = FolderOf(path);
    const fs::path build = Suffixed(path, ".salvage-build");
    const fs::path ready = Suffixed(path, ".salvaged");
    std::vector<fs::path> made; // removed again on a failure
    auto fail = [&](const std::string& why, bool full) {
        for (const fs::path& file : made)
            ::unlink(file.c_str());
        for (const char* side : {"-wal", "-shm", "-journal"})
            ::unlink(Suffixed(build, side).c_str());
        out.error = why;
        out.diskFull = full;
        return out;
    };
    std::error_code ec;
    fs::remove(build, ec);
    made.push_back(build);

    // The new file, whole: every row in one write, then log mode set and the
    // file synced, all under a name of its own.
    {
        sqlite3_stmt* vacuum = nullptr;
        int rc = sqlite3_prepare_v2(rows.db.get(), "VACUUM INTO ?1", -1, &vacuum, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(vacuum, 1, build.c_str(), -1, SQLITE_TRANSIENT);
            rc = sqlite3_step(vacuum);
        }
        sqlite3_finalize(vacuum);
        if (rc != SQLITE_DONE) {
            const int cause = sqlite3_system_errno(rows.db.get());
            const bool limit = cause == EFBIG || SizeLimitReached(build);
            return fail(build.string() + " cannot be written: " + sqlite3_errmsg(rows.db.get()) +
                            (limit   ? std::string(" (the file size limit is reached)")
                             : cause ? std::string(" (") + std::strerror(cause) + ")"
                                     : std::string()),
                        !limit && ((sqlite3_errcode(rows.db.get()) & 0xFF) == SQLITE_FULL ||
                                   NoRoom(cause, folder)));
        }
        sqlite3* db = nullptr;
        std::string error;
        const bool logMode =
            sqlite3_open_v2(build.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK &&
            Exec(db, "PRAGMA journal_mode=WAL", &error);
        const int cause = db ? sqlite3_system_errno(db) : 0;
        if (!logMode)
            error = db ? sqlite3_errmsg(db) : "cannot be opened";
        sqlite3_close(db);
        if (!logMode)
            return fail(build.string() + " cannot be written: " + error, NoRoom(cause, folder));
        if (!SyncPath(build, false))
            return fail(build.string() + " cannot be synced: " + std::strerror(errno),
                        NoRoom(errno, folder));
    }
    SalvageStep("built");

    // The damaged file and its log keep their bytes under the set-aside
    // name, with the note that says why.
    const fs::path earlier = EarlierAside(path);
    const fs::path aside = earlier.empty() ? AsideName(path) : earlier;
    std::string error;
    bool full = false;
    if (earlier.empty()) {
        if (!LinkOrCopy(path, aside, error, full))
            return fail(error, full);
        made.push_back(aside);
    }
    ::unlink(Suffixed(aside, ".txt").c_str());
    if (NonEmptyFile(Suffixed(path, "-wal")) &&
        !SameFile(Suffixed(path, "-wal"), Suffixed(aside, "-wal"))) {
        ::unlink(Suffixed(aside, "-wal").c_str());
        if (!LinkOrCopy(Suffixed(path, "-wal"), Suffixed(aside, "-wal"), error, full))
            return fail(error, full);
        made.push_back(Suffixed(aside, "-wal"));
    }
    WriteAsideNote(aside, path.filename().string() + " was set aside here as " +
                              aside.filename().string() + " because it could not be used (" +
                              reason + ").\nWhat still read of it went into a new " +
                              path.filename().string() + ": rows kept " + KeptList(rows.tables) +
                              ".\n");
    made.push_back(Suffixed(aside, ".txt"));
    if (!SyncPath(folder, true))
        return fail(folder.string() + " cannot be synced: " + std::strerror(errno),
                    NoRoom(errno, folder));
    SalvageStep("aside");

    // From here on the new file is finished: a start that finds it under
    // its ready name puts it in place.
    if (::rename(build.c_str(), ready.c_str()) != 0)
        return fail(ready.string() + " cannot be made: " + std::strerror(errno), false);
    made.clear();
    SyncPath(folder, true);
    SalvageStep("ready");

    if (!PlaceReady(path, error)) {
        out.error = error + " (the next start puts " + ready.string() + " in place)";
        return out;
    }
    SalvageStep("placed");
    out.done = true;
    out.aside = aside;
    return out;
}

fs::path FinishEarlierSalvage(const fs::path& path)
{
    std::error_code ec;
    const fs::path build = Suffixed(path, ".salvage-build");
    if (fs::exists(fs::symlink_status(build, ec))) {
        Log(logcat::Online(), spdlog::level::warn,
            "A new database an earlier start did not finish making is removed: {}", build.string());
        for (const char* side : {"", "-wal", "-shm", "-journal"})
            ::unlink(Suffixed(build, side).c_str());
    }
    const fs::path ready = Suffixed(path, ".salvaged");
    struct stat info {};
    if (::lstat(ready.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    std::string error;
    if (!PlaceReady(path, error)) {
        Log(logcat::Online(), spdlog::level::err,
            "The new database an earlier start made of damaged saves cannot be put in place: {}",
            error);
        return {};
    }
    Log(logcat::Online(), spdlog::level::warn,
        "The new database an earlier start made of what still read of the damaged saves is now "
        "{} (the damaged file lies beside it, named in its note)",
        path.string());
    // The set-aside names sort by their date and time.
    fs::path latest;
    const std::string prefix = path.filename().string() + ".unusable-";
    for (const auto& entry : fs::directory_iterator(FolderOf(path), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && !name.ends_with(".txt") && !name.ends_with("-wal") &&
            !name.ends_with("-shm") && entry.path() > latest)
            latest = entry.path();
    }
    return latest.empty() ? path : latest;
}

fs::path CopyLogAside(const fs::path& path, const std::string& reason, std::string& error,
                      bool& diskFull)
{
    const fs::path log = Suffixed(path, "-wal");
    const fs::path aside = AsideName(log);
    if (!CopySynced(log, aside, error, diskFull))
        return {};
    WriteAsideNote(aside, log.filename().string() + " was copied here as " +
                              aside.filename().string() + " because it is damaged (" + reason +
                              "): the saves it holds from the damage on could not be read, and " +
                              path.filename().string() + " went on without them.\n");
    SyncPath(FolderOf(path), true);
    return aside;
}

} // namespace vell::online

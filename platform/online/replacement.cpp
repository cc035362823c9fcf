#include "platform/online/replacement.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell::online {

namespace fs = std::filesystem;

namespace {

std::function<void(const char*)>& ReplacementHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

void ReplacementStep(const char* name)
{
    if (ReplacementHook())
        ReplacementHook()(name);
}

std::string Suffixed(const fs::path& path, const char* suffix)
{
    return path.string() + suffix;
}

fs::path FolderOf(const fs::path& path)
{
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The folder a name relative to at's folder lies in, for the question
// whether its disk has room: the name's own folder when at names a path.
fs::path FolderOf(const At& at)
{
    return at.folder == AT_FDCWD ? FolderOf(fs::path(at.name)) : fs::path(".");
}

StepError Failed(const std::string& what, const std::string& verb, int cause,
                 const fs::path& folder)
{
    return {what + " cannot be " + verb + ": " + std::strerror(cause), NoRoom(cause, folder)};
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

// Why a new file at path cannot be made, as the system says it when one is
// made there (SQLite's own errno may be of a later call than the open that
// failed); 0 when one can be.
int WhyNoNewFile(const fs::path& path)
{
    const fs::path probe = Suffixed(path, "-probe");
    const int fd =
        ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return 0;
}

bool Exec(sqlite3* db, const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// Writes the rows into a new file at build, whole and synced, in log mode.
bool BuildNewFile(sqlite3* rows, const fs::path& build, StepError& error)
{
    const fs::path folder = FolderOf(build);
    sqlite3_stmt* vacuum = nullptr;
    int rc = sqlite3_prepare_v2(rows, "VACUUM INTO ?1", -1, &vacuum, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(vacuum, 1, build.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(vacuum);
    }
    sqlite3_finalize(vacuum);
    if (rc != SQLITE_DONE) {
        int cause = sqlite3_system_errno(rows);
        const bool cantOpen = (sqlite3_extended_errcode(rows) & 0xFF) == SQLITE_CANTOPEN;
        if (cantOpen)
            cause = WhyNoNewFile(build);
        const bool limit = cause == EFBIG || SizeLimitReached(build);
        error = {build.string() + " cannot be written: " + sqlite3_errmsg(rows) +
                     (limit   ? std::string(" (the file size limit is reached)")
                      : cause ? std::string(" (") + std::strerror(cause) + ")"
                              : std::string()),
                 !limit &&
                     ((sqlite3_errcode(rows) & 0xFF) == SQLITE_FULL || NoRoom(cause, folder))};
        return false;
    }
    sqlite3* db = nullptr;
    std::string why;
    const bool logMode =
        sqlite3_open_v2(build.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
            SQLITE_OK &&
        Exec(db, "PRAGMA journal_mode=WAL", why);
    const int cause = db ? sqlite3_system_errno(db) : 0;
    if (!logMode && why.empty())
        why = db ? sqlite3_errmsg(db) : "cannot be opened";
    sqlite3_close(db);
    if (!logMode) {
        error = {build.string() + " cannot be written: " + why, NoRoom(cause, folder)};
        return false;
    }
    if (!SyncFile(build)) {
        error = Failed(build.string(), "synced", errno, folder);
        return false;
    }
    return true;
}

// A set-aside file of path's that is path's very file: the name an earlier
// start, stopped before it finished, already gave the damaged file.
fs::path AsideOf(const fs::path& path)
{
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0)
        return {};
    const std::string prefix = path.filename().string() + ".unusable-";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(FolderOf(path), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && !name.ends_with(".txt") && !name.ends_with("-wal") &&
            !name.ends_with("-shm") && !name.ends_with("-journal") &&
            SameFileOrCopy(entry.path(), path))
            return entry.path();
    }
    return {};
}

// The latest set-aside file of path (the names sort by their date and time).
fs::path LatestAside(const fs::path& path)
{
    fs::path latest;
    const std::string prefix = path.filename().string() + ".unusable-";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(FolderOf(path), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && !name.ends_with(".txt") && !name.ends_with("-wal") &&
            !name.ends_with("-shm") && !name.ends_with("-journal") && entry.path() > latest)
            latest = entry.path();
    }
    return latest;
}

bool NonEmptyFile(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// Puts the finished new file in place of the damaged one: the damaged
// file's log and shared memory go first (a log left beside the new file
// would be read into it), then the new file takes the name.
bool PlaceReady(const fs::path& path, StepError& error)
{
    const fs::path folder = FolderOf(path);
    for (const char* side : {"-wal", "-shm", "-journal"})
        if (::unlink(Suffixed(path, side).c_str()) != 0 && errno != ENOENT) {
            error = Failed(Suffixed(path, side), "removed", errno, folder);
            return false;
        }
    if (::rename(Suffixed(path, ".salvaged").c_str(), path.c_str()) != 0) {
        error = Failed(path.string(), "replaced", errno, folder);
        return false;
    }
    // The rename is made: a folder that does not sync leaves it to the
    // system's own writing, and a power cut before that to the next start,
    // which finds the new file ready again.
    if (!SyncFolder(folder))
        Log(logcat::Online(), spdlog::level::warn,
            "The folder {} cannot be synced after the new database took its place: {}",
            folder.string(), std::strerror(errno));
    return true;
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

namespace {

// Syncs and closes the file open as fd (none when fd is negative); false
// with errno set.
bool SyncAndClose(int fd)
{
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int cause = errno;
    ::close(fd);
    errno = cause;
    return ok;
}

} // namespace

bool SyncFolder(int folder)
{
    return SyncAndClose(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool SyncFolder(const fs::path& folder)
{
    return SyncAndClose(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool SyncFile(const fs::path& path)
{
    return SyncAndClose(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
}

namespace {

// Writes into a new file what fill gives it, synced; nothing of it is left
// on a failure.
template <typename Fill> bool WriteNew(const At& file, mode_t mode, StepError& error, Fill&& fill)
{
    const int out = ::openat(file.folder, file.name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out < 0) {
        error = Failed(file.name, "made", errno, FolderOf(file));
        return false;
    }
    // The mode asked for, whatever the process's file mode mask takes off.
    bool ok = ::fchmod(out, mode) == 0 && fill(out) && ::fsync(out) == 0;
    int cause = errno;
    if (::close(out) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        error = Failed(file.name, "written", cause, FolderOf(file));
        ::unlinkat(file.folder, file.name.c_str(), 0);
    }
    return ok;
}

} // namespace

bool WriteNewFileSynced(const At& file, std::string_view bytes, mode_t mode, StepError& error)
{
    return WriteNew(file, mode, error,
                    [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
}

bool CopySynced(const At& from, const At& to, mode_t mode, StepError& error)
{
    const int in = ::openat(from.folder, from.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (in < 0 || ::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = {from.name + " cannot be read" +
                     (in < 0 ? std::string(": ") + std::strerror(errno) : ": it is not a file"),
                 false};
        if (in >= 0)
            ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    const bool ok = WriteNew(to, mode, error, [&](int out) {
        for (;;) {
            const ssize_t got = ::read(in, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return got == 0;
            if (!WriteAll(out, buffer.data(), size_t(got)))
                return false;
        }
    });
    ::close(in);
    return ok;
}

bool LinkOrCopy(const At& from, const At& to, mode_t mode, StepError& error)
{
    if (::linkat(from.folder, from.name.c_str(), to.folder, to.name.c_str(), AT_SYMLINK_FOLLOW) ==
        0)
        return true;
    if (errno == ENOSPC || errno == EDQUOT || errno == EEXIST || errno == ENOENT ||
        errno == EACCES || errno == EROFS) {
        error = Failed(to.name, "made", errno, FolderOf(to));
        return false;
    }
    return CopySynced(from, to, mode, error);
}

bool RenameSynced(const At& from, const At& to, StepError& error)
{
    if (::renameat(from.folder, from.name.c_str(), to.folder, to.name.c_str()) != 0) {
        error = Failed(to.name, "made of " + from.name, errno, FolderOf(to));
        return false;
    }
    const auto sync = [&error](const At& at) {
        const bool ok =
            at.folder == AT_FDCWD ? SyncFolder(FolderOf(fs::path(at.name))) : SyncFolder(at.folder);
        if (!ok)
            error = Failed(FolderOf(at).string(), "synced", errno, FolderOf(at));
        return ok;
    };
    return sync(to) &&
           (from.folder == to.folder && FolderOf(from) == FolderOf(to) ? true : sync(from));
}

bool SameFileOrCopy(const fs::path& a, const fs::path& b)
{
    struct stat x {};
    struct stat y {};
    if (::stat(a.c_str(), &x) != 0 || ::stat(b.c_str(), &y) != 0)
        return false;
    if (x.st_dev == y.st_dev && x.st_ino == y.st_ino)
        return true;
    if (!S_ISREG(x.st_mode) || !S_ISREG(y.st_mode) || x.st_size != y.st_size)
        return false;
    const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    bool same = fa >= 0 && fb >= 0;
    std::vector<char> ba(1 << 16);
    std::vector<char> bb(1 << 16);
    for (off_t at = 0; same && at < x.st_size;) {
        const ssize_t ga = ::pread(fa, ba.data(), ba.size(), at);
        const ssize_t gb = ga > 0 ? ::pread(fb, bb.data(), size_t(ga), at) : -1;
        same = ga > 0 && gb == ga && std::memcmp(ba.data(), bb.data(), size_t(ga)) == 0;
        at += ga > 0 ? ga : 0;
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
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
    ::unlink(note.c_str());
    StepError error;
    if (WriteNewFileSynced(PathAt(note), text, 0644, error))
        return true;
    Log(logcat::Online(), spdlog::level::warn, "Cannot write the note on the file set aside: {}",
        error.text);
    return false;
}

std::string WhyNotReplace(const SalvagedRows& rows)
{
    if (!rows.failure.empty())
        return rows.failure;
    if (rows.stopped)
        return "the reading was stopped by its time bound";
    return {};
}

Replaced ReplaceWithSalvage(const fs::path& path, SalvagedRows& rows, const std::string& reason)
{
    Replaced out;
    const fs::path folder = FolderOf(path);
    const fs::path build = Suffixed(path, ".salvage-build");
    const fs::path ready = Suffixed(path, ".salvaged");
    std::vector<fs::path> made; // removed again on a failure
    auto fail = [&](const StepError& error) {
        for (const fs::path& file : made)
            ::unlink(file.c_str());
        for (const char* side : {"-wal", "-shm", "-journal"})
            ::unlink(Suffixed(build, side).c_str());
        out.error = error.text;
        out.diskFull = error.diskFull;
        return out;
    };
    StepError error;
    ::unlink(build.c_str());
    made.push_back(build);
    if (!BuildNewFile(rows.db.get(), build, error))
        return fail(error);
    ReplacementStep("built");

    // The damaged file and its log keep their bytes under the set-aside
    // name, with the note that says why.
    const fs::path earlier = AsideOf(path);
    const fs::path aside = earlier.empty() ? AsideName(path) : earlier;
    if (earlier.empty()) {
        if (!LinkOrCopy(PathAt(path), PathAt(aside), 0644, error))
            return fail(error);
        made.push_back(aside);
    }
    const fs::path log = Suffixed(path, "-wal");
    const fs::path asideLog = Suffixed(aside, "-wal");
    if (NonEmptyFile(log) && !SameFileOrCopy(log, asideLog)) {
        ::unlink(asideLog.c_str());
        if (!LinkOrCopy(PathAt(log), PathAt(asideLog), 0644, error))
            return fail(error);
        made.push_back(asideLog);
    }
    WriteAsideNote(aside, path.filename().string() + " was set aside here as " +
                              aside.filename().string() + " because it could not be used (" +
                              reason + ").\nWhat still read of it went into a new " +
                              path.filename().string() + ": rows kept " + KeptList(rows.tables) +
                              ".\n");
    made.push_back(Suffixed(aside, ".txt"));
    if (!SyncFolder(folder))
        return fail(Failed(folder.string(), "synced", errno, folder));
    ReplacementStep("aside");

    // From here on the new file is finished: a start that finds it under
    // its ready name puts it in place.
    if (!RenameSynced(PathAt(build), PathAt(ready), error)) {
        if (::access(ready.c_str(), F_OK) != 0)
            return fail(error);
        out.error = error.text + " (the next start puts " + ready.string() + " in place)";
        out.diskFull = error.diskFull;
        return out;
    }
    made.clear();
    ReplacementStep("ready");

    if (!PlaceReady(path, error)) {
        out.error = error.text + " (the next start puts " + ready.string() + " in place)";
        out.diskFull = error.diskFull;
        return out;
    }
    ReplacementStep("placed");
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
    // Made of the file now at path, or of one that is no longer there: any
    // other file at path (a healthy one, another damaged one) is not what the
    // leftover was made of, and stays.
    const bool there = ::lstat(path.c_str(), &info) == 0;
    const fs::path aside = there ? AsideOf(path) : LatestAside(path);
    if (there && aside.empty()) {
        const fs::path away = AsideName(ready);
        StepError error;
        if (!RenameSynced(PathAt(ready), PathAt(away), error)) {
            Log(logcat::Online(), spdlog::level::err,
                "A new database an earlier start made of another file than {} cannot be set "
                "aside: {}",
                path.string(), error.text);
            return {};
        }
        WriteAsideNote(away, ready.filename().string() + " was set aside here as " +
                                 away.filename().string() +
                                 ": an earlier start made it of a "
                                 "damaged " +
                                 path.filename().string() +
                                 ", but the file there now is another one, which stays.\n");
        Log(logcat::Online(), spdlog::level::warn,
            "A new database an earlier start made of another file than the one at {} was set "
            "aside as {}, with a note beside it; {} stays as it is",
            path.string(), away.string(), path.string());
        return {};
    }
    StepError error;
    if (!PlaceReady(path, error)) {
        Log(logcat::Online(), spdlog::level::err,
            "The new database an earlier start made of damaged saves cannot be put in place: {}",
            error.text);
        return {};
    }
    Log(logcat::Online(), spdlog::level::warn,
        "The new database an earlier start made of what still read of the damaged saves is now "
        "{} (the damaged file lies beside it as {}, with its note)",
        path.string(), aside.empty() ? std::string("an unknown name") : aside.string());
    return aside.empty() ? path : aside;
}

fs::path CopyLogAside(const fs::path& path, const std::string& reason, StepError& error,
                      bool& earlier)
{
    const fs::path log = Suffixed(path, "-wal");
    earlier = false;
    const std::string prefix = log.filename().string() + ".unusable-";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(FolderOf(path), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && !name.ends_with(".txt") &&
            SameFileOrCopy(entry.path(), log)) {
            earlier = true;
            return entry.path();
        }
    }
    const fs::path aside = AsideName(log);
    if (!CopySynced(PathAt(log), PathAt(aside), 0644, error))
        return {};
    WriteAsideNote(aside, log.filename().string() + " was copied here as " +
                              aside.filename().string() + " because it is damaged (" + reason +
                              "): the saves it holds from the damage on could not be read, and " +
                              path.filename().string() + " went on without them.\n");
    if (!SyncFolder(FolderOf(path))) {
        error = Failed(FolderOf(path).string(), "synced", errno, FolderOf(path));
        for (const char* side : {"", ".txt"})
            ::unlink(Suffixed(aside, side).c_str());
        return {};
    }
    ReplacementStep("log copied");
    return aside;
}

fs::path MoveAside(const fs::path& path, const std::string& reason, StepError& error)
{
    const fs::path target = AsideName(path);
    std::vector<std::pair<fs::path, fs::path>> moved;
    for (const char* side : {"", "-wal", "-shm", "-journal"}) {
        const fs::path from = Suffixed(path, side);
        const fs::path to = Suffixed(target, side);
        struct stat info {};
        if (*side && ::lstat(from.c_str(), &info) != 0)
            continue;
        if (::rename(from.c_str(), to.c_str()) != 0) {
            error = Failed(from.string(), "moved aside", errno, FolderOf(path));
            // Everything goes back where it was: a log left beside a new
            // database would be read into it.
            for (const auto& [back, now] : moved)
                ::rename(now.c_str(), back.c_str());
            return {};
        }
        moved.emplace_back(from, to);
    }
    WriteAsideNote(target, path.filename().string() + " was moved here as " +
                               target.filename().string() + " because it could not be used (" +
                               reason + "); a new " + path.filename().string() +
                               " was made in its place.\n");
    if (!SyncFolder(FolderOf(path)))
        Log(logcat::Online(), spdlog::level::warn,
            "The folder {} cannot be synced after {} was moved aside: {}", FolderOf(path).string(),
            path.string(), std::strerror(errno));
    return target;
}

void PutBack(const fs::path& aside, const fs::path& path)
{
    for (const char* side : {"", "-wal", "-shm", "-journal"}) {
        const fs::path from = Suffixed(aside, side);
        const fs::path to = Suffixed(path, side);
        ::unlink(to.c_str());
        struct stat info {};
        if (::lstat(from.c_str(), &info) == 0 && ::rename(from.c_str(), to.c_str()) != 0)
            Log(logcat::Online(), spdlog::level::err, "Cannot move {} back to {}: {}",
                from.string(), to.string(), std::strerror(errno));
    }
    if (!SyncFolder(FolderOf(path)))
        Log(logcat::Online(), spdlog::level::warn,
            "The folder {} cannot be synced after {} was moved back: {}", FolderOf(path).string(),
            path.string(), std::strerror(errno));
}

void SetSalvageStepHookForTests(std::function<void(const char*)> hook)
{
    ReplacementHook() = std::move(hook);
}

} // namespace vell::online

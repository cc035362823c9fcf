#include "platform/online/replacement.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/sys/held_folder.h"
#include "platform/sys/sys_files.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell::online {

namespace fs = std::filesystem;
using sys::At;
using sys::Entry;
using sys::Failed;
using sys::NoRoom;
using sys::StepError;
using sys::SyncFolder;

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

fs::path FolderOf(const fs::path& path)
{
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The database's folder, opened once for every step that follows.
std::optional<sys::HeldFolder> OpenFolderOf(const fs::path& path, StepError& error)
{
    std::string why;
    std::optional<sys::HeldFolder> folder = sys::HeldFolder::Open(FolderOf(path), why);
    if (!folder)
        error = {"the database's folder cannot be opened: " + why, why, false};
    return folder;
}

// Removes the entry (not a folder); one that is not there counts as removed.
bool RemoveFile(const sys::HeldFolder& folder, const std::string& name)
{
    return ::unlinkat(folder.fd(), name.c_str(), 0) == 0 || errno == ENOENT;
}

// What the entry is, a link followed; nothing when it is not there.
std::optional<struct stat> Followed(const At& at)
{
    struct stat info {};
    if (::fstatat(at.folder, at.name.c_str(), &info, 0) != 0)
        return std::nullopt;
    return info;
}

// True when a file size limit (ulimit -f) stops the file from growing by
// another page or so.
bool SizeLimitReached(const At& file)
{
    rlimit limit{};
    const std::optional<struct stat> info = Followed(file);
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && info &&
           uint64_t(info->st_size) + 65536 >= uint64_t(limit.rlim_cur);
}

// Why a new file of that name cannot be made in the folder, as the system
// says it when one is made there (SQLite's own errno may be of a later call
// than the open that failed); 0 when one can be.
int WhyNoNewFile(const sys::HeldFolder& folder, const std::string& name)
{
    const std::string probe = name + "-probe";
    const int fd = ::openat(folder.fd(), probe.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlinkat(folder.fd(), probe.c_str(), 0);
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

// Writes the rows into a new file of that name in the folder, whole and
// synced, in log mode. SQLite writes it by its path.
bool BuildNewFile(sqlite3* rows, const sys::HeldFolder& folder, const std::string& name,
                  StepError& error)
{
    const At at = Entry(folder, name);
    const fs::path build = at.shown;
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
            cause = WhyNoNewFile(folder, name);
        const bool limit = cause == EFBIG || SizeLimitReached(at);
        error.cause = std::string(sqlite3_errmsg(rows)) +
                      (limit   ? std::string(" (the file size limit is reached)")
                       : cause ? std::string(" (") + std::strerror(cause) + ")"
                               : std::string());
        error.text = build.string() + " cannot be written: " + error.cause;
        error.diskFull =
            !limit && ((sqlite3_errcode(rows) & 0xFF) == SQLITE_FULL || NoRoom(cause, at));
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
        error = {build.string() + " cannot be written: " + why, why, NoRoom(cause, at)};
        return false;
    }
    const int fd = ::openat(folder.fd(), name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = Failed(at, "opened", errno);
        return false;
    }
    sys::FileCause synced;
    const bool ok = sys::SyncFile(fd, build, synced);
    ::close(fd);
    if (!ok)
        error = Failed(at, "synced", synced.error);
    return ok;
}

// True when the entry's name is that of a set-aside database of prefix
// ("<db>.unusable-"), not one of its side files or its note.
bool IsAsideDatabase(const std::string& entry, const std::string& prefix)
{
    return entry.rfind(prefix, 0) == 0 && !entry.ends_with(".txt") && !entry.ends_with("-wal") &&
           !entry.ends_with("-shm") && !entry.ends_with("-journal");
}

// The names of the folder's entries; none when it cannot be read.
std::vector<std::string> NamesIn(const sys::HeldFolder& folder)
{
    std::string why;
    return folder.List(why).value_or(std::vector<std::string>{});
}

// A set-aside file of the database `name` that is its very file: the name
// an earlier start, stopped before it finished, already gave the damaged
// file.
std::string AsideOf(const sys::HeldFolder& folder, const std::string& name)
{
    if (!Followed(Entry(folder, name)))
        return {};
    const std::string prefix = name + ".unusable-";
    for (const std::string& entry : NamesIn(folder))
        if (IsAsideDatabase(entry, prefix) &&
            SameFileOrCopy(Entry(folder, entry), Entry(folder, name)))
            return entry;
    return {};
}

// The latest set-aside file of the database `name` (the names sort by their
// date and time).
std::string LatestAside(const sys::HeldFolder& folder, const std::string& name)
{
    std::string latest;
    const std::string prefix = name + ".unusable-";
    for (const std::string& entry : NamesIn(folder))
        if (IsAsideDatabase(entry, prefix) && entry > latest)
            latest = entry;
    return latest;
}

bool NonEmptyFile(const At& at)
{
    const std::optional<struct stat> info = Followed(at);
    return info && S_ISREG(info->st_mode) && info->st_size > 0;
}

// The name a file set aside as `name` gets: name.unusable-<local date and
// time>, with -1, -2, ... when that name or one of its side files is taken.
std::string AsideName(const sys::HeldFolder& folder, const std::string& name)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%S", &local);
    for (int n = 0;; ++n) {
        const std::string target = name + ".unusable-" + stamp + (n ? "-" + std::to_string(n) : "");
        bool taken = false;
        for (const char* side : {"", "-wal", "-shm", "-journal", ".txt"})
            taken = taken || folder.Has(target + side);
        if (!taken)
            return target;
    }
}

// Writes the note beside a file set aside ("<aside>.txt"), synced, in place
// of one that is there; false when it could not be written (the set-aside
// stands without it).
bool WriteAsideNote(const sys::HeldFolder& folder, const std::string& aside,
                    const std::string& text)
{
    const std::string note = aside + ".txt";
    RemoveFile(folder, note);
    StepError error;
    if (WriteNewFileSynced(Entry(folder, note), text, 0644, error))
        return true;
    Log(logcat::Online(), spdlog::level::warn, "Cannot write the note on the file set aside: {}",
        error.text);
    return false;
}

// Puts the finished new file in place of the damaged one: the damaged
// file's log and shared memory go first (a log left beside the new file
// would be read into it), then the new file takes the name.
bool PlaceReady(const sys::HeldFolder& folder, const std::string& name, StepError& error)
{
    for (const char* side : {"-wal", "-shm", "-journal"})
        if (!RemoveFile(folder, name + side)) {
            error = Failed(Entry(folder, name + side), "removed", errno);
            return false;
        }
    const std::string ready = name + ".salvaged";
    if (::renameat(folder.fd(), ready.c_str(), folder.fd(), name.c_str()) != 0) {
        error = Failed(Entry(folder, name), "replaced", errno);
        return false;
    }
    // The rename is made: a folder that does not sync leaves it to the
    // system's own writing, and a power cut before that to the next start,
    // which finds the new file ready again.
    if (StepError unsynced; !SyncFolder(Entry(folder, "."), unsynced))
        Log(logcat::Online(), spdlog::level::warn,
            "The folder {} cannot be synced after the new database took its place: {}",
            folder.path().string(), unsynced.cause);
    return true;
}

} // namespace

bool SameFileOrCopy(const At& a, const At& b)
{
    const std::optional<struct stat> x = Followed(a);
    const std::optional<struct stat> y = Followed(b);
    if (!x || !y)
        return false;
    if (x->st_dev == y->st_dev && x->st_ino == y->st_ino)
        return true;
    if (!S_ISREG(x->st_mode) || !S_ISREG(y->st_mode) || x->st_size != y->st_size)
        return false;
    const int fa = ::openat(a.folder, a.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int fb = ::openat(b.folder, b.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    bool same = fa >= 0 && fb >= 0;
    std::vector<char> ba(1 << 16);
    std::vector<char> bb(1 << 16);
    for (off_t at = 0; same && at < x->st_size;) {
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
    StepError error;
    const std::optional<sys::HeldFolder> held = OpenFolderOf(path, error);
    if (!held) {
        out.error = error.text;
        return out;
    }
    const sys::HeldFolder& folder = *held;
    const std::string name = path.filename().string();
    const std::string build = name + ".salvage-build";
    const std::string ready = name + ".salvaged";
    std::vector<std::string> made; // removed again on a failure
    auto fail = [&](const StepError& failed) {
        for (const std::string& file : made)
            RemoveFile(folder, file);
        for (const char* side : {"-wal", "-shm", "-journal"})
            RemoveFile(folder, build + side);
        out.error = failed.text;
        out.diskFull = failed.diskFull;
        return out;
    };
    RemoveFile(folder, build);
    made.push_back(build);
    if (!BuildNewFile(rows.db.get(), folder, build, error))
        return fail(error);
    ReplacementStep("built");

    // The damaged file and its log keep their bytes under the set-aside
    // name, with the note that says why.
    const std::string earlier = AsideOf(folder, name);
    const std::string aside = earlier.empty() ? AsideName(folder, name) : earlier;
    if (earlier.empty()) {
        if (!LinkOrCopy(Entry(folder, name), Entry(folder, aside), 0644, error))
            return fail(error);
        made.push_back(aside);
    }
    const std::string log = name + "-wal";
    const std::string asideLog = aside + "-wal";
    if (NonEmptyFile(Entry(folder, log)) &&
        !SameFileOrCopy(Entry(folder, log), Entry(folder, asideLog))) {
        RemoveFile(folder, asideLog);
        if (!LinkOrCopy(Entry(folder, log), Entry(folder, asideLog), 0644, error))
            return fail(error);
        made.push_back(asideLog);
    }
    WriteAsideNote(folder, aside,
                   name + " was set aside here as " + aside + " because it could not be used (" +
                       reason + ").\nWhat still read of it went into a new " + name +
                       ": rows kept " + KeptList(rows.tables) + ".\n");
    made.push_back(aside + ".txt");
    if (!SyncFolder(Entry(folder, "."), error))
        return fail(error);
    ReplacementStep("aside");

    // From here on the new file is finished: a start that finds it under
    // its ready name puts it in place.
    if (!RenameSynced(Entry(folder, build), Entry(folder, ready), error)) {
        if (!folder.Has(ready))
            return fail(error);
        out.error =
            error.text + " (the next start puts " + folder.Named(ready).string() + " in place)";
        out.diskFull = error.diskFull;
        return out;
    }
    made.clear();
    ReplacementStep("ready");

    if (!PlaceReady(folder, name, error)) {
        out.error =
            error.text + " (the next start puts " + folder.Named(ready).string() + " in place)";
        out.diskFull = error.diskFull;
        return out;
    }
    ReplacementStep("placed");
    out.done = true;
    out.aside = folder.Named(aside);
    return out;
}

fs::path FinishEarlierSalvage(const fs::path& path)
{
    StepError error;
    const std::optional<sys::HeldFolder> held = OpenFolderOf(path, error);
    if (!held) {
        Log(logcat::Online(), spdlog::level::err,
            "What an earlier start left of a new database cannot be looked for: {}", error.text);
        return {};
    }
    const sys::HeldFolder& folder = *held;
    const std::string name = path.filename().string();
    const std::string build = name + ".salvage-build";
    if (folder.Has(build)) {
        Log(logcat::Online(), spdlog::level::warn,
            "A new database an earlier start did not finish making is removed: {}",
            folder.Named(build).string());
        for (const char* side : {"", "-wal", "-shm", "-journal"})
            RemoveFile(folder, build + side);
    }
    const std::string ready = name + ".salvaged";
    const std::optional<struct stat> info = folder.Status(ready);
    if (!info || !S_ISREG(info->st_mode))
        return {};
    // Made of the file now at path, or of one that is no longer there: any
    // other file at path (a healthy one, another damaged one) is not what the
    // leftover was made of, and stays.
    const bool there = folder.Has(name);
    const std::string aside = there ? AsideOf(folder, name) : LatestAside(folder, name);
    if (there && aside.empty()) {
        const std::string away = AsideName(folder, ready);
        if (!RenameSynced(Entry(folder, ready), Entry(folder, away), error)) {
            Log(logcat::Online(), spdlog::level::err,
                "A new database an earlier start made of another file than {} cannot be set "
                "aside: {}",
                path.string(), error.text);
            return {};
        }
        WriteAsideNote(folder, away,
                       ready + " was set aside here as " + away +
                           ": an earlier start made it of a damaged " + name +
                           ", but the file there now is another one, which stays.\n");
        Log(logcat::Online(), spdlog::level::warn,
            "A new database an earlier start made of another file than the one at {} was set "
            "aside as {}, with a note beside it; {} stays as it is",
            path.string(), folder.Named(away).string(), path.string());
        return {};
    }
    if (!PlaceReady(folder, name, error)) {
        Log(logcat::Online(), spdlog::level::err,
            "The new database an earlier start made of damaged saves cannot be put in place: {}",
            error.text);
        return {};
    }
    Log(logcat::Online(), spdlog::level::warn,
        "The new database an earlier start made of what still read of the damaged saves is now "
        "{} (the damaged file lies beside it as {}, with its note)",
        path.string(),
        aside.empty() ? std::string("an unknown name") : folder.Named(aside).string());
    return aside.empty() ? path : folder.Named(aside);
}

fs::path CopyLogAside(const fs::path& path, const std::string& reason, StepError& error,
                      bool& earlier)
{
    earlier = false;
    const std::optional<sys::HeldFolder> held = OpenFolderOf(path, error);
    if (!held)
        return {};
    const sys::HeldFolder& folder = *held;
    const std::string log = path.filename().string() + "-wal";
    const std::string prefix = log + ".unusable-";
    for (const std::string& entry : NamesIn(folder))
        if (entry.rfind(prefix, 0) == 0 && !entry.ends_with(".txt") &&
            SameFileOrCopy(Entry(folder, entry), Entry(folder, log))) {
            earlier = true;
            return folder.Named(entry);
        }
    const std::string aside = AsideName(folder, log);
    if (!CopySynced(Entry(folder, log), Entry(folder, aside), 0644, error))
        return {};
    WriteAsideNote(folder, aside,
                   log + " was copied here as " + aside + " because it is damaged (" + reason +
                       "): the saves it holds from the damage on could not be read, and " +
                       path.filename().string() + " went on without them.\n");
    if (!SyncFolder(Entry(folder, "."), error)) {
        for (const char* side : {"", ".txt"})
            RemoveFile(folder, aside + side);
        return {};
    }
    ReplacementStep("log copied");
    return folder.Named(aside);
}

fs::path MoveAside(const fs::path& path, const std::string& reason, StepError& error)
{
    const std::optional<sys::HeldFolder> held = OpenFolderOf(path, error);
    if (!held)
        return {};
    const sys::HeldFolder& folder = *held;
    const std::string name = path.filename().string();
    const std::string target = AsideName(folder, name);
    std::vector<std::pair<std::string, std::string>> moved;
    for (const char* side : {"", "-wal", "-shm", "-journal"}) {
        const std::string from = name + side;
        const std::string to = target + side;
        if (*side && !folder.Has(from))
            continue;
        if (::renameat(folder.fd(), from.c_str(), folder.fd(), to.c_str()) != 0) {
            error = Failed(Entry(folder, from), "moved aside", errno);
            // Everything goes back where it was: a log left beside a new
            // database would be read into it.
            for (const auto& [back, now] : moved)
                ::renameat(folder.fd(), now.c_str(), folder.fd(), back.c_str());
            return {};
        }
        moved.emplace_back(from, to);
    }
    WriteAsideNote(folder, target,
                   name + " was moved here as " + target + " because it could not be used (" +
                       reason + "); a new " + name + " was made in its place.\n");
    if (StepError unsynced; !SyncFolder(Entry(folder, "."), unsynced))
        Log(logcat::Online(), spdlog::level::warn,
            "The folder {} cannot be synced after {} was moved aside: {}", folder.path().string(),
            path.string(), unsynced.cause);
    return folder.Named(target);
}

void PutBack(const fs::path& aside, const fs::path& path)
{
    StepError error;
    const std::optional<sys::HeldFolder> held = OpenFolderOf(path, error);
    if (!held) {
        Log(logcat::Online(), spdlog::level::err, "Cannot move {} back to {}: {}", aside.string(),
            path.string(), error.text);
        return;
    }
    const sys::HeldFolder& folder = *held;
    const std::string asideName = aside.filename().string();
    const std::string name = path.filename().string();
    for (const char* side : {"", "-wal", "-shm", "-journal"}) {
        const std::string from = asideName + side;
        const std::string to = name + side;
        RemoveFile(folder, to);
        if (folder.Has(from) && ::renameat(folder.fd(), from.c_str(), folder.fd(), to.c_str()) != 0)
            Log(logcat::Online(), spdlog::level::err, "Cannot move {} back to {}: {}",
                folder.Named(from).string(), folder.Named(to).string(), std::strerror(errno));
    }
    if (StepError unsynced; !SyncFolder(Entry(folder, "."), unsynced))
        Log(logcat::Online(), spdlog::level::warn,
            "The folder {} cannot be synced after {} was moved back: {}", folder.path().string(),
            path.string(), unsynced.cause);
}

void SetSalvageStepHookForTests(std::function<void(const char*)> hook)
{
    ReplacementHook() = std::move(hook);
}

} // namespace vell::online

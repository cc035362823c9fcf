#include "platform/sys/sys_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/sys/guest_files.h"
#include "platform/sys/held_folder.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/memory/guest_memory.h"

namespace fs = std::filesystem;
using namespace vell::sys;

namespace {

bool WantsRead(uint32_t access)
{
    return access & (kGenericRead | kGenericAll);
}

bool WantsWrite(uint32_t access)
{
    return access & (kGenericWrite | kGenericAll);
}

// The open handles of every file, for the share-mode checks.
class ShareTable {
  public:
    struct Open {
        uint32_t access;
        uint32_t share;
    };

    // Adds an open of key unless it conflicts with one already there.
    bool TryAdd(const std::string& key, Open open)
    {
        std::lock_guard lock(mutex_);
        std::vector<Open>& opens = files_[key];
        for (const Open& other : opens) {
            if ((WantsRead(open.access) && !(other.share & kShareRead)) ||
                (WantsWrite(open.access) && !(other.share & kShareWrite)) ||
                (WantsRead(other.access) && !(open.share & kShareRead)) ||
                (WantsWrite(other.access) && !(open.share & kShareWrite)))
                return false;
        }
        opens.push_back(open);
        return true;
    }

    void Remove(const std::string& key, Open open)
    {
        std::lock_guard lock(mutex_);
        auto it = files_.find(key);
        if (it == files_.end())
            return;
        std::vector<Open>& opens = it->second;
        for (auto o = opens.begin(); o != opens.end(); ++o) {
            if (o->access == open.access && o->share == open.share) {
                opens.erase(o);
                break;
            }
        }
        if (opens.empty())
            files_.erase(it);
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::vector<Open>> files_;
};

ShareTable& Shares()
{
    static ShareTable table;
    return table;
}

FileCallHook& CallHook()
{
    static FileCallHook hook;
    return hook;
}

// What the test's hook makes of a call: 0, an errno, or kWritesNothing.
int Injected(FileCall call, const fs::path& file)
{
    return CallHook() ? CallHook()(call, file) : 0;
}

// True when file lies in folder (by name, as the data roots resolve both).
bool Under(const fs::path& file, const fs::path& folder)
{
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f)
        if (f == file.end() || *f != *d)
            return false;
    return true;
}

// A watched folder: its watchers, and the faults kept under it for them.
struct FaultWatch {
    std::set<std::string> watchers;
    std::vector<FileFault> faults;
};

// The watched folders.
struct FaultWatches {
    std::mutex mutex;
    std::map<fs::path, FaultWatch> folders;
};

FaultWatches& Watches()
{
    static FaultWatches watches;
    return watches;
}

void KeepFault(const fs::path& file, const std::string& why)
{
    FaultWatches& w = Watches();
    std::lock_guard lock(w.mutex);
    for (auto& [folder, watch] : w.folders)
        if (Under(file, folder))
            watch.faults.push_back({file, why});
}

// An open file behind a handle. Reads and writes share the descriptor's one
// position, as on the console. Nothing is buffered: a write is the system's
// write, and the close of a written file syncs it first, so that a write or
// close answers what the disk did.
class FileObject : public vell::HandleObject {
  public:
    FileObject(int fd, fs::path path, std::string key, ShareTable::Open open)
        : fd_(fd), path_(std::move(path)), key_(std::move(key)), open_(open)
    {
    }
    ~FileObject() override
    {
        finish();
        Shares().Remove(key_, open_);
    }

    bool close() override { return finish(); }

    bool canRead() const { return WantsRead(open_.access); }
    bool canWrite() const { return WantsWrite(open_.access); }

    // The bytes read, up to count (fewer only at the end of the file);
    // nothing when the system fails the read.
    std::optional<size_t> read(uint8_t* data, size_t count)
    {
        std::lock_guard lock(mutex_);
        size_t done = 0;
        while (fd_ >= 0 && done < count) {
            const ssize_t n = ::read(fd_, data + done, count - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                vell::Log(vell::logcat::Files(), spdlog::level::warn, "Cannot read {}: {}",
                          path_.string(), std::strerror(errno));
                return std::nullopt;
            }
            if (n == 0)
                break;
            done += size_t(n);
        }
        return done;
    }

    // True when all count bytes were written; done counts those that were.
    bool write(const uint8_t* data, size_t count, size_t& done)
    {
        std::lock_guard lock(mutex_);
        done = 0;
        std::string why;
        if (fd_ < 0 || WriteAll(fd_, path_, data, count, done, why))
            return fd_ >= 0;
        fault("write", why);
        return false;
    }

    std::optional<uint64_t> size()
    {
        std::lock_guard lock(mutex_);
        struct stat st;
        if (fd_ < 0 || ::fstat(fd_, &st) != 0)
            return std::nullopt;
        return uint64_t(st.st_size);
    }

  private:
    // Closes the descriptor, once: a written file is synced first. False
    // when the sync or the close failed.
    bool finish()
    {
        std::lock_guard lock(mutex_);
        if (fd_ < 0)
            return closedWell_;
        std::string why;
        closedWell_ = !canWrite() || SyncFile(fd_, path_, why);
        if (!closedWell_)
            fault("sync", why);
        const int injected = Injected(FileCall::Close, path_);
        // A close the system interrupts has still let the descriptor go.
        const int error = ::close(fd_) == 0 || errno == EINTR ? 0 : errno;
        fd_ = -1;
        if (injected > 0 || error) {
            fault("close", path_.string() + ": " + std::strerror(injected > 0 ? injected : error));
            closedWell_ = false;
        }
        return closedWell_;
    }

    // The first fault of the handle is logged (with the file and the cause)
    // and kept for the folder's watch; the later ones fail their calls only.
    void fault(const char* call, const std::string& why)
    {
        if (faulted_)
            return;
        faulted_ = true;
        vell::Log(vell::logcat::Files(), spdlog::level::err, "Cannot {} {}", call, why);
        KeepFault(path_, why);
    }

    std::mutex mutex_;
    int fd_;
    fs::path path_;
    std::string key_;
    ShareTable::Open open_;
    bool closedWell_ = true;
    bool faulted_ = false;
};

std::shared_ptr<FileObject> OpenFile(const fs::path& path, uint32_t access, uint32_t share,
                                     uint32_t disposition)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status)) {
        vell::Log(vell::logcat::Files(), spdlog::level::warn, "Cannot open {}: it is not a file",
                  path.string());
        // A file that was to be written is not: a watched folder's close
        // learns it as it does a failed write.
        if (WantsWrite(access))
            KeepFault(path, path.string() + ": it is not a file");
        return nullptr;
    }
    bool truncate;
    switch (disposition) {
    case kCreateNew:
        if (exists)
            return nullptr;
        truncate = true;
        break;
    case kCreateAlways:
        truncate = true;
        break;
    case kOpenExisting:
        if (!exists)
            return nullptr;
        truncate = false;
        break;
    case kOpenAlways:
        truncate = !exists;
        break;
    case kTruncateExisting:
        if (!exists || !WantsWrite(access))
            return nullptr;
        truncate = true;
        break;
    default:
        return nullptr;
    }

    const std::string key = fs::weakly_canonical(path, ec).string();
    if (ec)
        return nullptr;
    const ShareTable::Open open{access, share};
    if (!Shares().TryAdd(key, open))
        return nullptr;
    const int flags = O_CLOEXEC | (truncate             ? O_RDWR | O_CREAT | O_TRUNC
                                   : WantsWrite(access) ? O_RDWR
                                                        : O_RDONLY);
    // Through the user data folder the lock holds, should that be where it
    // lies: a folder moved since the path was resolved is still the one
    // written into.
    std::string cause;
    const int fd = vell::sys::OpenHeldFile(path, flags, 0666, cause);
    if (fd < 0) {
        // The file is there (or may be made) and still cannot be opened: the
        // caller only learns that it failed, so the log says why.
        const std::string why = std::strerror(errno);
        vell::Log(vell::logcat::Files(), spdlog::level::warn, "Cannot open {}: {}", path.string(),
                  why);
        if (WantsWrite(access) || truncate)
            KeepFault(path, path.string() + ": " + why);
        Shares().Remove(key, open);
        return nullptr;
    }
    return std::make_shared<FileObject>(fd, path, key, open);
}

} // namespace

namespace vell::sys {

bool WriteAll(int fd, const fs::path& file, const uint8_t* bytes, size_t size, size_t& done,
              FileCause& cause)
{
    done = 0;
    while (done < size) {
        const int injected = Injected(FileCall::Write, file);
        ssize_t n = injected == kWritesNothing ? 0 : -1;
        int error = injected;
        if (injected == 0) {
            n = ::write(fd, bytes + done, size - done);
            error = errno;
        }
        if (n < 0 && error == EINTR)
            continue;
        if (n < 0) {
            cause = {error, std::strerror(error)};
            return false;
        }
        if (n == 0) {
            // No errno says why: the system took none of the bytes.
            cause = {ENOSPC,
                     "the system wrote none of the last " + std::to_string(size - done) + " bytes"};
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const fs::path& file, const uint8_t* bytes, size_t size, size_t& done,
              std::string& why)
{
    FileCause cause;
    if (WriteAll(fd, file, bytes, size, done, cause))
        return true;
    why = file.string() + ": " + cause.words;
    return false;
}

bool SyncFile(int fd, const fs::path& file, FileCause& cause)
{
    const int injected = Injected(FileCall::Sync, file);
    const int error = injected > 0 ? injected : ::fsync(fd) == 0 ? 0 : errno;
    if (error)
        cause = {error, std::strerror(error)};
    return error == 0;
}

bool SyncFile(int fd, const fs::path& file, std::string& why)
{
    FileCause cause;
    if (SyncFile(fd, file, cause))
        return true;
    why = file.string() + ": " + cause.words;
    return false;
}

void WatchFileFaults(const fs::path& folder, const std::string& watcher)
{
    FaultWatches& w = Watches();
    std::lock_guard lock(w.mutex);
    FaultWatch& watch = w.folders[folder];
    // A watcher watching again without an end between (its folder was let
    // go another way) begins afresh only when no other watcher shares it.
    watch.watchers.erase(watcher);
    if (watch.watchers.empty())
        watch.faults.clear();
    watch.watchers.insert(watcher);
}

std::vector<FileFault> EndFileFaultWatch(const fs::path& folder, const std::string& watcher)
{
    FaultWatches& w = Watches();
    std::lock_guard lock(w.mutex);
    auto it = w.folders.find(folder);
    if (it == w.folders.end() || !it->second.watchers.erase(watcher))
        return {};
    if (!it->second.watchers.empty())
        return it->second.faults;
    std::vector<FileFault> faults = std::move(it->second.faults);
    w.folders.erase(it);
    return faults;
}

void SetFileCallHook(FileCallHook hook)
{
    CallHook() = std::move(hook);
}

} // namespace vell::sys

uint32_t Sys_CreateFile(vell::GuestAddr path, uint32_t access, uint32_t shareMode,
                        vell::GuestAddr /*security*/, uint32_t disposition, uint32_t /*attributes*/,
                        vell::GuestAddr /*templateFile*/)
{
    std::optional<fs::path> host = ResolveGuestFile(path);
    if (!host)
        return kInvalidHandle;
    std::shared_ptr<FileObject> file = OpenFile(*host, access, shareMode, disposition);
    if (!file)
        return kInvalidHandle;
    return vell::Memory().handles().add(std::move(file));
}

uint32_t Sys_ReadFile(uint32_t file, vell::GuestAddr buffer, uint32_t count,
                      vell::GuestAddr bytesRead, vell::GuestAddr overlapped)
{
    vell::GuestMemory& memory = vell::Memory();
    if (bytesRead)
        memory.write<uint32_t>(bytesRead, 0);
    auto object = memory.handles().get<FileObject>(file);
    auto data = memory.span(buffer, count);
    if (!object || !object->canRead() || !data.data() || overlapped)
        return 0;
    const std::optional<size_t> n = object->read(data.data(), count);
    if (!n)
        return 0;
    if (bytesRead)
        memory.write<uint32_t>(bytesRead, uint32_t(*n));
    return 1;
}

uint32_t Sys_WriteFile(uint32_t file, vell::GuestAddr buffer, uint32_t count,
                       vell::GuestAddr bytesWritten, vell::GuestAddr overlapped)
{
    vell::GuestMemory& memory = vell::Memory();
    if (bytesWritten)
        memory.write<uint32_t>(bytesWritten, 0);
    auto object = memory.handles().get<FileObject>(file);
    auto data = memory.span(buffer, count);
    if (!object || !object->canWrite() || !data.data() || overlapped)
        return 0;
    size_t n = 0;
    const bool whole = object->write(data.data(), count, n);
    if (bytesWritten)
        memory.write<uint32_t>(bytesWritten, uint32_t(n));
    return whole ? 1 : 0;
}

uint32_t Sys_GetFileSize(uint32_t file, vell::GuestAddr sizeHigh)
{
    vell::GuestMemory& memory = vell::Memory();
    auto object = memory.handles().get<FileObject>(file);
    std::optional<uint64_t> size = object ? object->size() : std::nullopt;
    if (!size)
        return kInvalidFileSize;
    if (sizeHigh)
        memory.write<uint32_t>(sizeHigh, uint32_t(*size >> 32));
    return uint32_t(*size);
}

uint32_t Sys_GetFileSizeEx(uint32_t file, vell::GuestAddr size)
{
    vell::GuestMemory& memory = vell::Memory();
    auto object = memory.handles().get<FileObject>(file);
    std::optional<uint64_t> bytes = object ? object->size() : std::nullopt;
    if (!bytes || !memory.write<uint64_t>(size, *bytes))
        return 0;
    return 1;
}

#include "platform/online/sys_content.h"

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/online/content_folders.h"
#include "platform/online/online.h"
#include "platform/online/online_internal.h"
#include "platform/sys/held_folder.h"
#include "platform/sys/sys_files.h"
#include "platform/sys/sys_results.h"
#include "platform/sys/sys_ui.h"
#include "platform/sys/user_folder.h"
#include "platform/sys/users.h"
#include "runtime/host/guest_path.h"
#include "runtime/kernel/data_roots.h"

namespace vell::online {

namespace {

using namespace detail;
using sys::RequestOutcome;
namespace fs = std::filesystem;

constexpr uint32_t kMostItems = 256;
constexpr size_t kLongestRootName = 31;

// A root name: 1 to 31 letters, digits or '_', none of the system's devices.
std::optional<std::string> ReadRootName(GuestAddr text)
{
    if (!text)
        return std::nullopt;
    const std::string name = Memory().readString(text, kLongestRootName + 1);
    if (name.empty() || name.size() > kLongestRootName)
        return std::nullopt;
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return std::nullopt;
    }
    std::string lower;
    for (char c : name)
        lower.push_back((c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c);
    if (lower == "game" || lower == "d" || lower == "cache")
        return std::nullopt;
    return lower;
}

// Writes the package's copy of its descriptor into the folder it is made
// in; the close syncs it with the package's files. One that cannot be
// written costs the package nothing but a way back into a damaged index, so
// the creation goes on, and the log says so.
void KeepDescriptorCopy(const fs::path& folder, const std::vector<uint8_t>& descriptor)
{
    std::string why;
    if (!WriteDescriptorCopy(folder, descriptor, why))
        vell::Log(vell::logcat::Online(), spdlog::level::warn,
                  "Cannot keep a copy of the descriptor in the saved content {} ({}): should the "
                  "index lose its entry, it cannot be listed again",
                  folder.string(), why);
}

// True when a package's folder, its links followed, stays inside the user
// data folder: a package or Content folder that is a link to elsewhere is
// never emptied, written or mounted.
bool InsideUserData(const fs::path& folder)
{
    return IsInside(folder, kernel::DataRoots().userData);
}

// A package made while it is open, the first time or again: its new files go
// to its staging folder, mounted under the root name, until the close puts
// them in place and only then lists it (a package made the first time is in
// no entry of the index until its files are whole on the disk).
struct StagedPackage {
    uint64_t player = 0;
    fs::path package;
    std::vector<uint8_t> descriptor;
    bool first = false; // no earlier package
};

struct StagedPackages {
    std::mutex mutex;
    std::map<std::string, StagedPackage> byRoot;
    // The packages a create or a close is working on, and the signal when
    // one is let go.
    std::set<fs::path> held;
    std::condition_variable letGo;
};

StagedPackages& Staged()
{
    static StagedPackages staged;
    return staged;
}

// A package held by a create, from its check of the staging mark until it
// has settled and staged it, or by a close, from clearing the mark until the
// new files are in place: the other waits, so a create never settles (and
// drops) the files a close is putting in place.
class PackageHold {
  public:
    explicit PackageHold(const fs::path& package) : package_(package)
    {
        StagedPackages& s = Staged();
        std::unique_lock lock(s.mutex);
        if (s.held.count(package_)) {
            vell::Log(vell::logcat::Online(), spdlog::level::info,
                      "The saved content {} is being created or closed on another thread: this "
                      "waits until it is done",
                      package_.string());
            s.letGo.wait(lock, [&] { return !s.held.count(package_); });
        }
        s.held.insert(package_);
    }
    ~PackageHold()
    {
        StagedPackages& s = Staged();
        {
            std::lock_guard lock(s.mutex);
            s.held.erase(package_);
        }
        s.letGo.notify_all();
    }
    PackageHold(const PackageHold&) = delete;
    PackageHold& operator=(const PackageHold&) = delete;

  private:
    fs::path package_;
};

// The package staged under the root name while the root is still mounted on
// its staging folder (the mounts are dropped when the data roots change).
std::optional<StagedPackage> StagedUnder(const std::string& root)
{
    StagedPackages& s = Staged();
    std::lock_guard lock(s.mutex);
    auto it = s.byRoot.find(root);
    if (it == s.byRoot.end())
        return std::nullopt;
    const GuestMounts mounts = kernel::DataMounts();
    const auto mount = mounts.find(root);
    if (mount == mounts.end() || mount->second != StagingFolder(it->second.package)) {
        s.byRoot.erase(it);
        return std::nullopt;
    }
    return it->second;
}

// True when the package is being made again under some root name.
bool BeingStaged(const fs::path& package)
{
    std::vector<std::string> roots;
    {
        StagedPackages& s = Staged();
        std::lock_guard lock(s.mutex);
        for (const auto& [root, staged] : s.byRoot)
            if (staged.package == package)
                roots.push_back(root);
    }
    for (const std::string& root : roots)
        if (StagedUnder(root))
            return true;
    return false;
}

// Keeps `value` under the root name in a table guarded by `mutex`, or drops
// the root's entry when there is none.
template <typename T>
void SetOrDrop(std::mutex& mutex, std::map<std::string, T>& byRoot, const std::string& root,
               std::optional<T> value)
{
    std::lock_guard lock(mutex);
    if (value)
        byRoot[root] = std::move(*value);
    else
        byRoot.erase(root);
}

void SetStaged(const std::string& root, std::optional<StagedPackage> staged)
{
    SetOrDrop(Staged().mutex, Staged().byRoot, root, std::move(staged));
}

// A close whose package had a file that could not be written: the new files
// are not kept. A package made again keeps its earlier files, one made for
// the first time is not made (its staging folder goes, and it was never
// listed); one opened and written in place keeps what reached it. The faults
// themselves were logged by the file calls.
RequestOutcome DropFaulted(const std::vector<sys::FileFault>& faults, const fs::path& mounted,
                           const std::optional<StagedPackage>& staged)
{
    std::string files;
    for (const sys::FileFault& fault : faults)
        files += (files.empty() ? "" : ", ") + fault.file.filename().string();
    std::string why;
    if (staged) {
        const bool dropped = DropStaged(staged->package, why);
        const std::string left = " (its new ones are left: " + why + ")";
        if (staged->first)
            vell::Log(vell::logcat::Online(), spdlog::level::err,
                      "The saved content {} is not saved: {} could not be written; the package "
                      "is removed{}",
                      staged->package.string(), files, dropped ? "" : left);
        else
            vell::Log(vell::logcat::Online(), spdlog::level::err,
                      "The saved content {} is not saved: {} could not be written; it keeps its "
                      "earlier files{}",
                      staged->package.string(), files,
                      dropped ? ", and its new ones are dropped" : left);
    } else {
        vell::Log(vell::logcat::Online(), spdlog::level::err,
                  "The saved content {} is damaged: {} could not be written", mounted.string(),
                  files);
    }
    return Failed(kHresultWriteFault);
}

class ContentEnumerator : public DeliveringEnumerator<ContentEnumerator> {
  public:
    uint64_t player = 0;
    uint32_t deviceId = 0;
    uint32_t contentType = 0;
    uint32_t items = 0;
    size_t next = 0;

    RequestOutcome Deliver(GuestAddr buffer, uint32_t size)
    {
        OnlineStore* store = Store();
        if (!store)
            return Failed(kHresultWriteFault);
        // Packages whose folder is gone are not listed, and a folder is
        // listed once: an entry under another name whose descriptor names
        // it (a copy an earlier start indexed) is not a package of its own.
        std::vector<std::vector<uint8_t>> found;
        std::set<std::string> listed;
        for (std::vector<uint8_t>& d : store->contents(player, deviceId)) {
            if (d.size() != kContentDescriptorSize)
                continue;
            const uint32_t type =
                (uint32_t(d[4]) << 24) | (uint32_t(d[5]) << 16) | (uint32_t(d[6]) << 8) | d[7];
            const auto folder = PackageFolder(player, DescriptorFileName(d));
            if (type != contentType || !folder || !sys::HeldIsFolder(*folder) ||
                !listed.insert(DescriptorFileName(d)).second)
                continue;
            if (!InsideUserData(*folder)) {
                vell::Log(vell::logcat::Online(), spdlog::level::warn,
                          "The saved content {} is not listed: it leads outside the user data "
                          "folder {} (a symbolic link)",
                          folder->string(), kernel::DataRoots().userData.string());
                continue;
            }
            found.push_back(std::move(d));
        }
        const uint32_t room = std::min(items, size / kContentDescriptorSize);
        uint32_t n = 0;
        GuestMemory& m = Memory();
        while (next < found.size() && n < room) {
            if (!m.writeBytes(buffer + kContentDescriptorSize * n, found[next]))
                return Failed(kHresultBufferTooSmall);
            ++next;
            ++n;
        }
        if (n == 0)
            return NoMoreItems();
        return Done(n);
    }
};

} // namespace

} // namespace vell::online

using namespace vell;
using namespace vell::online;
using namespace vell::online::detail;
using sys::RequestOutcome;

uint32_t Sys_ContentCreateEnumerator(uint32_t user, uint32_t deviceId, uint32_t contentType,
                                     uint32_t /*flags*/, uint32_t items, GuestAddr outSize,
                                     GuestAddr outHandle)
{
    GuestMemory& memory = Memory();
    if (items == 0 || items > kMostItems || !outSize || !memory.span(outSize, 4).data() ||
        !outHandle || !memory.span(outHandle, 4).data())
        return sys::kErrorBadArguments;
    uint64_t player = 0;
    if (const uint32_t refused = CheckUser(user, player))
        return refused;
    if (deviceId != sys::kStorageDeviceId)
        return sys::kErrorInvalidDrive;
    auto e = std::make_shared<ContentEnumerator>();
    e->player = player;
    e->deviceId = deviceId;
    e->contentType = contentType;
    e->items = items;
    memory.write<uint32_t>(outSize, items * kContentDescriptorSize);
    memory.write<uint32_t>(outHandle, memory.handles().add(std::move(e)));
    return 0;
}

uint32_t Sys_ContentCreate(uint32_t user, GuestAddr rootName, GuestAddr descriptor,
                           uint32_t disposition, GuestAddr outDisposition, GuestAddr /*outLicense*/,
                           GuestAddr record)
{
    GuestMemory& memory = Memory();
    const std::optional<std::string> root = ReadRootName(rootName);
    std::vector<uint8_t> bytes(kContentDescriptorSize);
    if (!root || disposition < 1 || disposition > 4 || !memory.readBytes(descriptor, bytes))
        return sys::kErrorBadArguments;
    uint64_t player = 0;
    if (const uint32_t refused = CheckUser(user, player))
        return refused;
    const uint32_t deviceId = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                              (uint32_t(bytes[2]) << 8) | bytes[3];
    const std::optional<fs::path> folder = PackageFolder(player, DescriptorFileName(bytes));
    if (!folder || deviceId != sys::kStorageDeviceId)
        return sys::kErrorBadArguments;
    if (kernel::DataMounts().count(*root))
        return sys::kErrorAlreadyExists;
    return sys::RunRequest(record, [=]() -> RequestOutcome {
        // Looked at again as the request runs: the folder may have moved since.
        if (!sys::UserFolderInPlace(*folder, "saved content"))
            return Failed(kHresultWriteFault);
        if (!InsideUserData(*folder)) {
            vell::Log(vell::logcat::Online(), spdlog::level::err,
                      "Cannot create the saved content {}: it leads outside the user data folder "
                      "{} (a symbolic link); nothing there is touched",
                      folder->string(), kernel::DataRoots().userData.string());
            return Failed(kHresultWriteFault);
        }
        OnlineStore* store = Store();
        if (!store) {
            vell::Log(vell::logcat::Online(), spdlog::level::err,
                      "Cannot create the saved content {}: the online services database is not "
                      "open",
                      folder->string());
            return Failed(kHresultWriteFault);
        }
        const PackageHold hold(*folder);
        const bool staging = BeingStaged(*folder);
        if (!staging)
            SettlePackage(store, player, *folder);
        const bool exists = sys::HeldIsFolder(*folder);
        // Being made under another root: made again, or the first time (when
        // only its staging folder is there).
        if (staging && (disposition <= 2 || !exists))
            return Failed(sys::kHresultAlreadyExists);
        if (exists && disposition == 1)
            return Failed(sys::kHresultAlreadyExists);
        if (!exists && disposition == 3)
            return Failed(sys::kHresultNotFound);
        if (!exists || disposition == 2) {
            // A package made the first time, or "create always" over one that
            // exists: it starts empty in its staging folder, and the package
            // keeps its earlier files (and the index its earlier descriptor,
            // or none) until the close puts the new ones in place. The
            // folders above it are made first, each synced into its parent.
            const fs::path staged = StagingFolder(*folder);
            std::string why;
            if (!sys::MakeHeldFolders(folder->parent_path(), kernel::DataRoots().userData, why) ||
                !sys::RemoveHeld(staged, why) ||
                !sys::MakeHeldFolders(staged, kernel::DataRoots().userData, why)) {
                vell::Log(vell::logcat::Online(), spdlog::level::err,
                          "Cannot create the saved content {}{}: {}", folder->string(),
                          exists ? " again" : "", why);
                return Failed(kHresultWriteFault);
            }
            KeepDescriptorCopy(staged, bytes);
            SetStaged(*root, StagedPackage{player, *folder, bytes, !exists});
            sys::WatchFileFaults(staged, *root);
            kernel::MountDevice(*root, staged);
        } else {
            if (!store->putContent(player, DescriptorFileName(bytes), deviceId, bytes)) {
                vell::Log(vell::logcat::Online(), spdlog::level::err,
                          "Cannot record the saved content {} in the database: {}",
                          folder->string(), store->lastError());
                return Failed(kHresultWriteFault);
            }
            KeepDescriptorCopy(*folder, bytes);
            SetStaged(*root, std::nullopt);
            sys::WatchFileFaults(*folder, *root);
            kernel::MountDevice(*root, *folder);
        }
        if (outDisposition)
            Memory().write<uint32_t>(outDisposition, exists ? 2 : 1);
        return Done();
    });
}

uint32_t Sys_ContentClose(GuestAddr rootName, GuestAddr record)
{
    const std::optional<std::string> root = ReadRootName(rootName);
    if (!root)
        return sys::kErrorBadArguments;
    if (!kernel::DataMounts().count(*root))
        return sys::kErrorFileNotFound;
    return sys::RunRequest(record, [root = *root]() -> RequestOutcome {
        const std::optional<StagedPackage> staged = StagedUnder(root);
        std::optional<PackageHold> hold;
        if (staged)
            hold.emplace(staged->package);
        SetStaged(root, std::nullopt);
        const GuestMounts mounts = kernel::DataMounts();
        const auto mount = mounts.find(root);
        if (mount == mounts.end() || !kernel::UnmountDevice(root))
            return Failed(sys::kHresultNotFound);
        const std::vector<sys::FileFault> faults = sys::EndFileFaultWatch(mount->second, root);
        // Open as the user data folder was moved: the package's name leads
        // into another folder now. Nothing is put in place: what the close
        // left in the folder the game holds is settled by the next start on
        // it, and a package made now was never listed.
        const char* what = "the close of saved content";
        if (!sys::UserFolderInPlace(mount->second, what))
            return Failed(kHresultWriteFault);
        if (!faults.empty())
            return DropFaulted(faults, mount->second, staged);
        bool closed = false;
        if (staged) {
            closed = CommitStaged(Store(), staged->player, staged->package, staged->descriptor);
        } else {
            // A package written in place: what reached its files is kept as
            // SQLite keeps a commit.
            std::string why;
            closed = SyncTree(mount->second, why) && SyncParentFolders(mount->second, why);
            if (!closed)
                vell::Log(vell::logcat::Online(), spdlog::level::err,
                          "Cannot sync the saved content {}: {}", mount->second.string(), why);
        }
        // Every step went through the folder the game holds; moved while
        // they ran, it is not where the player will look for the package, so
        // the close fails and says so.
        if (!sys::UserFolderInPlace(mount->second, what))
            return Failed(kHresultWriteFault);
        return closed ? Done() : Failed(kHresultWriteFault);
    });
}

uint32_t Sys_ContentGetDeviceName(uint32_t deviceId, GuestAddr outName, uint32_t chars)
{
    if (deviceId != sys::kStorageDeviceId)
        return sys::kErrorInvalidDrive;
    if (!outName || chars == 0)
        return sys::kErrorBadArguments;
    const std::u16string name = sys::kStorageDeviceName;
    const uint32_t n = std::min<uint32_t>(uint32_t(name.size()), chars - 1);
    GuestMemory& m = Memory();
    for (uint32_t i = 0; i < n; ++i)
        if (!m.write<uint16_t>(outName + 2 * i, uint16_t(name[i])))
            return sys::kErrorBadArguments;
    return m.write<uint16_t>(outName + 2 * n, 0) ? 0 : sys::kErrorBadArguments;
}

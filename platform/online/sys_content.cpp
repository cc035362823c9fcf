#include "platform/online/sys_content.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/online/online.h"
#include "platform/online/online_internal.h"
#include "platform/sys/sys_results.h"
#include "platform/sys/sys_ui.h"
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

// The folder of a player's package; nothing for a file name that is not a
// plain name of letters, digits, '.', '_' and '-'.
std::optional<fs::path> PackageFolder(uint64_t player, const std::string& fileName)
{
    if (fileName.empty() || fileName == "." || fileName == "..")
        return std::nullopt;
    for (char c : fileName) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok)
            return std::nullopt;
    }
    const fs::path root = kernel::DataRoots().userData;
    if (root.empty())
        return std::nullopt;
    char id[24];
    std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(player));
    return root / "Content" / id / fileName;
}

std::string FileNameOf(const std::vector<uint8_t>& descriptor)
{
    std::string name;
    for (uint32_t i = 0; i < kContentFileNameSize; ++i) {
        const char c = char(descriptor[kContentFileNameOffset + i]);
        if (c == 0)
            break;
        name.push_back(c);
    }
    return name;
}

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

// Why a folder could not be made: a part of its path that is a file says so,
// else the system's reason.
std::string WhyNoFolder(const fs::path& folder, const std::error_code& error)
{
    std::error_code ec;
    for (fs::path part = folder; !part.empty() && part != part.parent_path();
         part = part.parent_path()) {
        const fs::file_status status = fs::status(part, ec);
        if (fs::exists(status) && !fs::is_directory(status))
            return part.string() + " is a file, not a folder";
        if (fs::exists(status))
            break;
    }
    return error.message();
}

// True when a package's folder, its links followed, stays inside the user
// data folder: a package or Content folder that is a link to elsewhere is
// never emptied, written or mounted.
bool InsideUserData(const fs::path& folder)
{
    return IsInside(folder, kernel::DataRoots().userData);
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
        // Packages whose folder is gone are not listed.
        std::vector<std::vector<uint8_t>> found;
        for (std::vector<uint8_t>& d : store->contents(player, deviceId)) {
            if (d.size() != kContentDescriptorSize)
                continue;
            const uint32_t type =
                (uint32_t(d[4]) << 24) | (uint32_t(d[5]) << 16) | (uint32_t(d[6]) << 8) | d[7];
            const auto folder = PackageFolder(player, FileNameOf(d));
            std::error_code ec;
            if (type != contentType || !folder || !fs::is_directory(*folder, ec))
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
    const std::optional<fs::path> folder = PackageFolder(player, FileNameOf(bytes));
    if (!folder || deviceId != sys::kStorageDeviceId)
        return sys::kErrorBadArguments;
    if (kernel::DataMounts().count(*root))
        return sys::kErrorAlreadyExists;
    return sys::RunRequest(record, [=]() -> RequestOutcome {
        if (!InsideUserData(*folder)) {
            vell::Log(vell::logcat::Online(), spdlog::level::err,
                      "Cannot create the saved content {}: it leads outside the user data folder "
                      "{} (a symbolic link); nothing there is touched",
                      folder->string(), kernel::DataRoots().userData.string());
            return Failed(kHresultWriteFault);
        }
        std::error_code ec;
        const bool exists = fs::is_directory(*folder, ec);
        if (exists && disposition == 1)
            return Failed(sys::kHresultAlreadyExists);
        if (!exists && disposition == 3)
            return Failed(sys::kHresultNotFound);
        OnlineStore* store = Store();
        if (!store) {
            vell::Log(vell::logcat::Online(), spdlog::level::err,
                      "Cannot create the saved content {}: the online services database is not "
                      "open",
                      folder->string());
            return Failed(kHresultWriteFault);
        }
        if (!exists && !fs::create_directories(*folder, ec)) {
            vell::Log(vell::logcat::Online(), spdlog::level::err,
                      "Cannot create the saved content {}: {}", folder->string(),
                      WhyNoFolder(*folder, ec));
            return Failed(kHresultWriteFault);
        }
        if (disposition == 2 && exists) {
            // Create always: the package starts empty again.
            for (const auto& entry : fs::directory_iterator(*folder, ec))
                fs::remove_all(entry.path(), ec);
        }
        if (!store->putContent(player, FileNameOf(bytes), deviceId, bytes)) {
            vell::Log(vell::logcat::Online(), spdlog::level::err,
                      "Cannot record the saved content {} in the database", folder->string());
            return Failed(kHresultWriteFault);
        }
        kernel::MountDevice(*root, *folder);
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
        return kernel::UnmountDevice(root) ? Done() : Failed(sys::kHresultNotFound);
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

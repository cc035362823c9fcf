#include "platform/sys/sys_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/guest_files.h"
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

// An open file behind a handle. Reads and writes share one position, as on the
// console; the C stream needs a seek between a read and a write.
class FileObject : public vell::HandleObject {
  public:
    FileObject(std::FILE* stream, fs::path path, std::string key, ShareTable::Open open)
        : stream_(stream), path_(std::move(path)), key_(std::move(key)), open_(open)
    {
    }
    ~FileObject() override
    {
        std::fclose(stream_);
        Shares().Remove(key_, open_);
    }

    bool canRead() const { return WantsRead(open_.access); }
    bool canWrite() const { return WantsWrite(open_.access); }

    size_t read(uint8_t* data, size_t count)
    {
        std::lock_guard lock(mutex_);
        switchTo(Op::Read);
        return std::fread(data, 1, count, stream_);
    }

    size_t write(const uint8_t* data, size_t count)
    {
        std::lock_guard lock(mutex_);
        switchTo(Op::Write);
        return std::fwrite(data, 1, count, stream_);
    }

    std::optional<uint64_t> size()
    {
        std::lock_guard lock(mutex_);
        std::fflush(stream_);
        std::error_code ec;
        uint64_t bytes = fs::file_size(path_, ec);
        if (ec)
            return std::nullopt;
        return bytes;
    }

  private:
    enum class Op { None, Read, Write };

    void switchTo(Op op)
    {
        if (last_ != Op::None && last_ != op)
            std::fseek(stream_, 0, SEEK_CUR);
        last_ = op;
    }

    std::mutex mutex_;
    std::FILE* stream_;
    fs::path path_;
    std::string key_;
    ShareTable::Open open_;
    Op last_ = Op::None;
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
    const char* mode = truncate ? "w+b" : WantsWrite(access) ? "r+b" : "rb";
    std::FILE* stream = std::fopen(path.c_str(), mode);
    if (!stream) {
        // The file is there (or may be made) and still cannot be opened: the
        // caller only learns that it failed, so the log says why.
        vell::Log(vell::logcat::Files(), spdlog::level::warn, "Cannot open {}: {}", path.string(),
                  std::strerror(errno));
        Shares().Remove(key, open);
        return nullptr;
    }
    return std::make_shared<FileObject>(stream, path, key, open);
}

} // namespace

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
    const size_t n = object->read(data.data(), count);
    if (bytesRead)
        memory.write<uint32_t>(bytesRead, uint32_t(n));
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
    const size_t n = object->write(data.data(), count);
    if (bytesWritten)
        memory.write<uint32_t>(bytesWritten, uint32_t(n));
    return n == count ? 1 : 0;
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

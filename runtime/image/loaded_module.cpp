/*
 * Loads an XEX2 file into guest memory and keeps one process-wide record of the title module.
 * LoadXexModuleFile reads a host file whole and passes its bytes to LoadXexModule, which parses
 * them, checks the image region and only then touches guest memory. A failure comes back as a
 * status and one error text, with the module pointer left null. The title record sits behind a
 * mutex and is bound to the memory it was registered with, so its readers answer only while that
 * memory is current.
 */
#include "runtime/image/loaded_module.h"

#include <algorithm>
#include <fstream>
#include <mutex>

#include <fmt/format.h>

namespace vell {

// Takes over the image's description but not its bytes: those live in guest memory after the load,
// so the parsed image can be dropped.
LoadedModule::LoadedModule(std::string name, const Xex2Image& image)
    : name_(std::move(name)), baseAddress_(image.baseAddress), imageSize_(image.imageSize),
      entryPoint_(image.entryPoint), titleId_(image.TitleId()), stackSize_(image.stackSize),
      resources_(image.resources)
{
}

const Xex2Resource* LoadedModule::findResource(std::string_view name) const
{
    auto it = std::find_if(resources_.begin(), resources_.end(),
                           [&](const Xex2Resource& r) { return r.name == name; });
    // The pointer leads into resources_, so it is valid only as long as the module lives.
    return it == resources_.end() ? nullptr : &*it;
}

std::string CheckImageRegion(const Xex2Image& image, const ImageRegion& region)
{
    // The base must match exactly, while the size may be anything up to the reserved maximum.
    if (image.baseAddress != region.base)
        return fmt::format("image base 0x{:08X} differs from the expected 0x{:08X}",
                           image.baseAddress, region.base);
    if (image.imageSize > region.maxSize)
        return fmt::format("image size 0x{:X} exceeds the 0x{:X} bytes reserved for the image",
                           image.imageSize, region.maxSize);
    return {};
}

ModuleLoadResult LoadXexModule(GuestMemory& memory, std::span<const uint8_t> file, std::string name,
                               const ImageRegion& region, const Xex2Limits& limits)
{
    ModuleLoadResult result;
    Xex2ParseResult parsed = ParseXex2(file, limits);
    if (!parsed) {
        result.status = load_status::InvalidImageFormat;
        result.error = std::move(parsed.error);
        return result;
    }
    Xex2Image& image = *parsed.image;
    // Moved out before the region check, so an image refused for its address still reports what
    // the parser noticed.
    result.warnings = std::move(image.warnings);
    result.notes = std::move(image.notes);

    // This has to precede the commit, so that an image for another region changes nothing in guest
    // memory.
    if (std::string why = CheckImageRegion(image, region); !why.empty()) {
        result.status = load_status::ConflictingAddresses;
        result.error = std::move(why);
        return result;
    }
    if (!memory.commit(image.baseAddress, image.imageSize) ||
        !memory.writeBytes(image.baseAddress, image.image)) {
        result.status = load_status::NoMemory;
        result.error = fmt::format("cannot map the image at 0x{:08X} (0x{:X} bytes)",
                                   image.baseAddress, image.imageSize);
        return result;
    }
    result.module = std::make_shared<LoadedModule>(std::move(name), image);
    return result;
}

ModuleLoadResult LoadXexModuleFile(GuestMemory& memory, const std::filesystem::path& path,
                                   std::string name, const ImageRegion& region,
                                   const Xex2Limits& limits)
{
    // Headers add a few KiB to the stored image; 1 MiB of them is already absurd.
    const uint64_t maxFileSize = limits.maxImageSize + (1u << 20);
    ModuleLoadResult result;
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    // On failure file_size returns the largest value of its type, so ec must be looked at before
    // size is compared or used.
    if (ec) {
        result.status = load_status::NotFound;
        result.error = fmt::format("cannot read {}: {}", path.string(), ec.message());
        return result;
    }
    if (size > maxFileSize) {
        result.status = load_status::InvalidImageFormat;
        result.error = fmt::format("{} is 0x{:X} bytes, larger than any image this runtime loads",
                                   path.string(), size);
        return result;
    }
    // The size check above bounds this allocation.
    std::vector<uint8_t> bytes(size);
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened, or that shrank since its size was taken, fails here. An empty
    // file passes and is refused by the parser as too short.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) {
        result.status = load_status::NotFound;
        result.error = fmt::format("cannot read {}", path.string());
        return result;
    }
    return LoadXexModule(memory, bytes, std::move(name), region, limits);
}

namespace {

struct TitleRegistration {
    std::mutex mutex;
    GuestMemory* memory = nullptr;
    uint32_t handle = 0;
    std::shared_ptr<LoadedModule> module;
};

TitleRegistration& Title()
{
    static TitleRegistration registration;
    return registration;
}

} // namespace

uint32_t RegisterTitleModule(GuestMemory& memory, std::shared_ptr<LoadedModule> module)
{
    TitleRegistration& t = Title();
    std::lock_guard lock(t.mutex);
    t.memory = &memory;
    // The handle table gets the module before the next line moves the pointer away; swapped, it
    // would be given a null one.
    t.handle = memory.handles().add(module);
    t.module = std::move(module);
    return t.handle;
}

void ClearTitleModule()
{
    TitleRegistration& t = Title();
    std::lock_guard lock(t.mutex);
    t.memory = nullptr;
    t.handle = 0;
    t.module.reset();
}

uint32_t TitleModuleHandle()
{
    TitleRegistration& t = Title();
    std::lock_guard lock(t.mutex);
    if (!t.memory || !GuestMemory::HasCurrent() || &GuestMemory::Current() != t.memory)
        return 0;
    return t.handle;
}

std::shared_ptr<LoadedModule> TitleModule()
{
    TitleRegistration& t = Title();
    std::lock_guard lock(t.mutex);
    // Memories are compared by address, and HasCurrent comes before Current. The returned shared
    // pointer keeps the module alive even if the title is cleared afterwards.
    if (!t.memory || !GuestMemory::HasCurrent() || &GuestMemory::Current() != t.memory)
        return nullptr;
    return t.module;
}

} // namespace vell

// A game image placed in guest memory: what the runtime keeps of it after
// loading (entry point, base, size, title id, named resources), and the
// registration of the title image that the system library's module calls see.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/image/xex2_parser.h"
#include "runtime/memory/guest_memory.h"

namespace vell {

class LoadedModule : public HandleObject {
  public:
    LoadedModule(std::string name, const Xex2Image& image);

    const std::string& name() const { return name_; }
    uint32_t baseAddress() const { return baseAddress_; }
    uint32_t imageSize() const { return imageSize_; }
    uint32_t entryPoint() const { return entryPoint_; }
    uint32_t titleId() const { return titleId_; }
    std::optional<uint32_t> stackSize() const { return stackSize_; }
    const std::vector<Xex2Resource>& resources() const { return resources_; }
    // Resource names compare exactly (case included).
    const Xex2Resource* findResource(std::string_view name) const;

  private:
    std::string name_;
    uint32_t baseAddress_;
    uint32_t imageSize_;
    uint32_t entryPoint_;
    uint32_t titleId_;
    std::optional<uint32_t> stackSize_;
    std::vector<Xex2Resource> resources_;
};

// The guest range the recompiled code was built for. An image elsewhere, or a
// larger one, belongs to another program.
struct ImageRegion {
    uint32_t base;
    uint32_t maxSize;
};

// Empty when the image lies where the code expects it; otherwise the reason.
std::string CheckImageRegion(const Xex2Image& image, const ImageRegion& region);

// Status words of a load, in the console's convention (0x40000000 and up fail).
namespace load_status {
inline constexpr uint32_t Success = 0x00000000;
inline constexpr uint32_t InvalidImageFormat = 0xC000007B;
inline constexpr uint32_t ConflictingAddresses = 0xC0000018;
inline constexpr uint32_t NoMemory = 0xC0000017;
inline constexpr uint32_t NotFound = 0xC0000034;
} // namespace load_status

struct ModuleLoadResult {
    uint32_t status = load_status::Success;
    std::string error;                 // one specific reason when status fails
    std::vector<std::string> warnings; // of an accepted file
    std::vector<std::string> notes;
    std::shared_ptr<LoadedModule> module; // set on success
};

// Parses an XEX2 file, checks it against the expected region, commits the
// image range in guest memory and copies the rebuilt image there unchanged.
ModuleLoadResult LoadXexModule(GuestMemory& memory, std::span<const uint8_t> file, std::string name,
                               const ImageRegion& region, const Xex2Limits& limits = {});

// The same for a host file, read whole first. Files larger than the limit's
// image size plus the largest header area are refused before reading.
ModuleLoadResult LoadXexModuleFile(GuestMemory& memory, const std::filesystem::path& path,
                                   std::string name, const ImageRegion& region,
                                   const Xex2Limits& limits = {});

// The title image as the system library sees it. Registering adds the module
// to the memory's handle table; the registration answers only while that
// memory is the current one. Clearing drops it (a test fixture does so when
// its memory goes away).
uint32_t RegisterTitleModule(GuestMemory& memory, std::shared_ptr<LoadedModule> module);
void ClearTitleModule();
// The title module's handle in the current memory, or 0 when none is registered.
uint32_t TitleModuleHandle();
std::shared_ptr<LoadedModule> TitleModule();

} // namespace vell

// Reads an image file whole through the system library's file calls, so that
// guest paths map into the data roots exactly as the game's own reads do.
#include "platform/gfx/texture_file.h"
#include "platform/sys/sys_files.h"
#include "platform/sys/sys_handles.h"

namespace vell::gfx {

namespace {
// Larger files are refused before anything is read.
constexpr uint64_t kMaxImageFileSize = 64u << 20;
} // namespace

// Guest memory carries both the arguments and the data: the path text, a small work record and the
// file's bytes are each allocated there for the system calls, then the bytes are copied into a
// host vector, so the result outlives the guest buffer. A failure sets error and falls through to
// the shared cleanup at the end.
std::optional<std::vector<uint8_t>> ReadTextureFile(const std::string& guestPath,
                                                    std::string& error)
{
    GuestHeap& scratch = Memory().platformRecords();
    GuestAddr pathText = scratch.alloc(uint32_t(guestPath.size() + 1));
    // Bytes 0 to 7 receive the 64-bit file size, bytes 8 to 11 the count of bytes read.
    GuestAddr words = scratch.alloc(16);
    std::optional<std::vector<uint8_t>> result;
    uint32_t file = sys::kInvalidHandle;
    if (pathText && words) {
        Memory().writeBytes(
            pathText, {reinterpret_cast<const uint8_t*>(guestPath.c_str()), guestPath.size() + 1});
        file = Sys_CreateFile(pathText, sys::kGenericRead, sys::kShareRead, 0, sys::kOpenExisting,
                              0, 0);
    }
    // A valid handle implies both allocations succeeded, so the later branches may read words.
    if (file == sys::kInvalidHandle) {
        error = "the file cannot be opened";
    } else if (!Sys_GetFileSizeEx(file, words) ||
               Memory().read<uint64_t>(words) > kMaxImageFileSize) {
        error = "the file's size cannot be read or is too large";
    } else {
        // The narrowing loses nothing, since the size is capped at 64 MiB by now.
        uint32_t size = uint32_t(Memory().read<uint64_t>(words));
        // An empty file still asks for one byte and gives an empty vector, not nothing.
        GuestAddr buffer = scratch.alloc(std::max(size, 1u));
        if (!buffer) {
            error = "no guest memory to read the file into";
        } else {
            // A short read counts as a failure.
            if (Sys_ReadFile(file, buffer, size, words + 8, 0) &&
                Memory().read<uint32_t>(words + 8) == size) {
                auto bytes = Memory().span(buffer, size);
                result.emplace(bytes.begin(), bytes.end());
            } else {
                error = "the file cannot be read";
            }
            scratch.free(buffer);
        }
    }
    if (file != sys::kInvalidHandle)
        Sys_CloseHandle(file);
    scratch.free(pathText);
    scratch.free(words);
    return result;
}

} // namespace vell::gfx

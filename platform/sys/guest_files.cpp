#include "platform/sys/guest_files.h"

#include <string>

#include "platform/sys/user_folder.h"

#include "runtime/host/guest_path.h"
#include "runtime/kernel/data_roots.h"
#include "runtime/memory/guest_memory.h"

namespace vell::sys {

std::optional<std::filesystem::path> ResolveGuestFile(std::string_view guestPath)
{
    std::optional<std::filesystem::path> host =
        ResolveGuestPath(guestPath, kernel::DataRoots(), kernel::DataMounts());
    // A user data folder moved under the game leaves its name (and the names
    // of its mounted packages) to another folder.
    if (host && !UserFolderInPlace(*host, "a file the game opens"))
        return std::nullopt;
    return host;
}

std::optional<std::filesystem::path> ResolveGuestFile(GuestAddr guestPath)
{
    if (!guestPath)
        return std::nullopt;
    // The text counts only with its NUL in reach: one that runs past
    // kMaxGuestPath bytes or into unmapped memory is refused rather than cut.
    GuestMemory& memory = Memory();
    std::string text = memory.readString(guestPath, kMaxGuestPath + 1);
    uint8_t terminator = 1;
    if (text.size() > kMaxGuestPath ||
        !memory.read<uint8_t>(guestPath + uint32_t(text.size()), terminator) || terminator != 0)
        return std::nullopt;
    return ResolveGuestFile(text);
}

} // namespace vell::sys

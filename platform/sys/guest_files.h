// Guest paths of the file and folder calls to host paths, through the data
// roots the runtime was constructed with.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "runtime/memory/be.h"

namespace vell::sys {

// Longest guest path the file calls read.
inline constexpr size_t kMaxGuestPath = 1024;

// The host path of a guest path text, or nothing when it is refused.
std::optional<std::filesystem::path> ResolveGuestFile(std::string_view guestPath);
// The same for a NUL-terminated text in guest memory; a text without its NUL
// within kMaxGuestPath bytes is refused.
std::optional<std::filesystem::path> ResolveGuestFile(GuestAddr guestPath);

} // namespace vell::sys

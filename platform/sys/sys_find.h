// Folder listing: the entries of a guest folder that match a wildcard pattern,
// one at a time, in name order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/be.h"

namespace vell::sys {

inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeNormal = 0x80;

// The entry record the listing fills (320 bytes). Times are not reported on
// this system (0).
struct GuestFindData {
    be<uint32_t> attributes;
    be<uint64_t> creationTime;
    be<uint64_t> lastAccessTime;
    be<uint64_t> lastWriteTime;
    be<uint32_t> sizeHigh;
    be<uint32_t> sizeLow;
    be<uint32_t> reserved0;
    be<uint32_t> reserved1;
    char fileName[260];
    char alternateFileName[14];
    uint8_t padding[2];
};
static_assert(sizeof(GuestFindData) == 320);
static_assert(offsetof(GuestFindData, sizeHigh) == 28);
static_assert(offsetof(GuestFindData, sizeLow) == 32);
static_assert(offsetof(GuestFindData, fileName) == 44);

// Whether name matches a pattern of '*' (any run) and '?' (any one character),
// ignoring ASCII case; "*.*" matches every name, with or without a dot.
bool MatchWildcard(const char* pattern, const char* name);

} // namespace vell::sys

// Starts a listing of the guest path "folder\pattern" (for example
// "game:\Qiv\*.jpg") and fills findData with the first entry. Entries (files
// and folders) come in name order, ignoring case; names that do not fit the
// record are left out. Returns the search handle, or -1 when the folder is
// refused or missing or nothing matches.
uint32_t Sys_FindFirstFile(vell::GuestAddr pattern, vell::GuestAddr findData);

// Fills findData with the next entry and returns 1; returns 0 at the end of the
// listing, when the search is also closed and its handle released (the
// listing's users never close it themselves).
uint32_t Sys_FindNextFile(uint32_t search, vell::GuestAddr findData);

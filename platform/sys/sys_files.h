// The system library's file calls. Guest paths ("game:\data\file.bin") map to
// host files under the data roots; a path that would leave its root is refused.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

namespace vell::sys {

// Access rights.
inline constexpr uint32_t kGenericRead = 0x80000000;
inline constexpr uint32_t kGenericWrite = 0x40000000;
inline constexpr uint32_t kGenericAll = 0x10000000;

// Share modes: what other handles to the same file may do while this one is open.
inline constexpr uint32_t kShareRead = 0x1;
inline constexpr uint32_t kShareWrite = 0x2;

// Creation dispositions.
inline constexpr uint32_t kCreateNew = 1;
inline constexpr uint32_t kCreateAlways = 2;
inline constexpr uint32_t kOpenExisting = 3;
inline constexpr uint32_t kOpenAlways = 4;
inline constexpr uint32_t kTruncateExisting = 5;

// Attributes and flags.
inline constexpr uint32_t kFileAttributeNormal = 0x80;
inline constexpr uint32_t kFileFlagSequentialScan = 0x08000000;

inline constexpr uint32_t kInvalidHandle = 0xFFFFFFFF;
inline constexpr uint32_t kInvalidFileSize = 0xFFFFFFFF;

} // namespace vell::sys

// Opens or creates the file at a guest path (a NUL-terminated text). Returns its
// handle, or -1 when the path is refused or missing, the disposition cannot be
// met, the file is a folder, or an open handle's share mode forbids the access
// (or this call's share mode forbids an open handle's access). The security
// record, attributes and template are not used on this system.
uint32_t Sys_CreateFile(vell::GuestAddr path, uint32_t access, uint32_t shareMode,
                        vell::GuestAddr security, uint32_t disposition, uint32_t attributes,
                        vell::GuestAddr templateFile);

// Reads up to count bytes at the file position into buffer and stores the
// number read through bytesRead (when given; 0 at the end of the file).
// Returns 1, or 0 for a handle without read access or a buffer outside guest
// memory. Reads are synchronous: the overlapped record must be 0 (a call with
// one fails).
uint32_t Sys_ReadFile(uint32_t file, vell::GuestAddr buffer, uint32_t count,
                      vell::GuestAddr bytesRead, vell::GuestAddr overlapped);

// Writes count bytes from buffer at the file position; as Sys_ReadFile.
uint32_t Sys_WriteFile(uint32_t file, vell::GuestAddr buffer, uint32_t count,
                       vell::GuestAddr bytesWritten, vell::GuestAddr overlapped);

// The file's size: the low 32 bits as the result, the high 32 bits through
// sizeHigh when given. 0xFFFFFFFF for a handle that is not a file.
uint32_t Sys_GetFileSize(uint32_t file, vell::GuestAddr sizeHigh);

// The file's size as a 64-bit value through size. Returns 1, or 0.
uint32_t Sys_GetFileSizeEx(uint32_t file, vell::GuestAddr size);

// The system library's file calls. Guest paths ("game:\data\file.bin") map to
// host files under the data roots; a path that would leave its root is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// The host calls through which a file's bytes reach the disk.
enum class FileCall { Write, Sync, Close };

// Writes all of bytes to the open descriptor of file, going on after a
// partial write: true, or false with the file and the system's reason in why
// (a write that takes no bytes says so rather than leaving an older errno).
// done counts the bytes written either way.
bool WriteAll(int fd, const std::filesystem::path& file, const uint8_t* bytes, size_t size,
              size_t& done, std::string& why);
// fsync of the open descriptor of file: true, or false with the reason.
bool SyncFile(int fd, const std::filesystem::path& file, std::string& why);

// Why a write or sync failed: its errno (ENOSPC for a write the system took
// none of the bytes of) and the system's words for it, the file not named.
struct FileCause {
    int error = 0;
    std::string words;
};
bool WriteAll(int fd, const std::filesystem::path& file, const uint8_t* bytes, size_t size,
              size_t& done, FileCause& cause);
bool SyncFile(int fd, const std::filesystem::path& file, FileCause& cause);

// A write, sync or close of a file opened through Sys_CreateFile that failed:
// the file, and what the log said of it.
struct FileFault {
    std::filesystem::path file;
    std::string why;
};

// From now on keeps the faults of the files under folder for the watcher (a
// write, sync or close that fails, or an open to write that fails),
// until its EndFileFaultWatch: a saved-content package asks at its close
// (each root name it is mounted under is a watcher) whether every file
// written into it reached the disk. The watchers of one folder share one
// record of its faults, begun afresh when the folder had no other watcher,
// so that a fault under one watcher is told to every watcher's end.
void WatchFileFaults(const std::filesystem::path& folder, const std::string& watcher);
// The faults kept under folder since its record began (the first of each
// handle), in order; the folder is watched no more for the watcher, and the
// record ends with its last watcher.
std::vector<FileFault> EndFileFaultWatch(const std::filesystem::path& folder,
                                         const std::string& watcher);

// A test's hook, asked before each host write (of WriteAll), sync (SyncFile)
// and close of a file opened through Sys_CreateFile: 0 lets the call go, an
// errno fails it with that cause as the system would, kWritesNothing has a
// write take no bytes. Null (the default): every call goes.
inline constexpr int kWritesNothing = -1;
using FileCallHook = std::function<int(FileCall, const std::filesystem::path&)>;
void SetFileCallHook(FileCallHook hook);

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

// Writes count bytes from buffer at the file position; as Sys_ReadFile. The
// bytes are handed to the system before the call returns: a write the system
// refuses or cuts short (a full disk, a failing device) returns 0 with the
// count that was written, and logs the file and the cause.
uint32_t Sys_WriteFile(uint32_t file, vell::GuestAddr buffer, uint32_t count,
                       vell::GuestAddr bytesWritten, vell::GuestAddr overlapped);

// The file's size: the low 32 bits as the result, the high 32 bits through
// sizeHigh when given. 0xFFFFFFFF for a handle that is not a file.
uint32_t Sys_GetFileSize(uint32_t file, vell::GuestAddr sizeHigh);

// The file's size as a 64-bit value through size. Returns 1, or 0.
uint32_t Sys_GetFileSizeEx(uint32_t file, vell::GuestAddr size);

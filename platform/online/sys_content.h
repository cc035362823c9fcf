// The system's saved-content calls: content packages of a user on the storage
// device, each a folder under the user data root (Content/<player id>/<file
// name>) with its 308-byte descriptor kept in the online services' store. A
// package is mounted as a device under a root name ("save:\file") from its
// creation until Sys_ContentClose.
//
// Descriptor (308 bytes, big-endian): u32 device id, u32 content type,
// 128 UTF-16 characters of display name, 42-byte file name, 2 spare bytes.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

namespace vell::online {
inline constexpr uint32_t kContentDescriptorSize = 308;
inline constexpr uint32_t kContentFileNameOffset = 264;
inline constexpr uint32_t kContentFileNameSize = 42;
} // namespace vell::online

// An enumeration (read with Sys_Enumerate, items of 308 bytes) of the user's
// packages of the type on the device: 0 with the buffer size for `items`
// items and the handle; 87 for bad arguments, 1245 for a user who is not
// signed in, 15 for an unknown device.
uint32_t Sys_ContentCreateEnumerator(uint32_t user, uint32_t deviceId, uint32_t contentType,
                                     uint32_t flags, uint32_t items, vell::GuestAddr outSize,
                                     vell::GuestAddr outHandle);

// Creates or opens the package the descriptor names and mounts it under the
// root name. Dispositions: 1 create new, 2 create always, 3 open existing,
// 4 open always. 997 with a record (0 or the failure without one); 87 for bad
// arguments, 183 for a root name already mounted.
uint32_t Sys_ContentCreate(uint32_t user, vell::GuestAddr rootName, vell::GuestAddr descriptor,
                           uint32_t disposition, vell::GuestAddr outDisposition,
                           vell::GuestAddr outLicense, vell::GuestAddr record);

// Unmounts the package mounted under the root name: 0 (997 with a record),
// or 2 when nothing is mounted there.
uint32_t Sys_ContentClose(vell::GuestAddr rootName, vell::GuestAddr record);

// The display name of a storage device as wide text (at most chars characters
// with the terminating zero): 0, or 15 for an unknown device.
uint32_t Sys_ContentGetDeviceName(uint32_t deviceId, vell::GuestAddr outName, uint32_t chars);

// The system library's module calls: the loaded title image and its named
// sections (the XEX2 resources of the image).
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// The handle of a loaded module. A null name asks for the title image; another
// name matches the title image's file name ignoring letter case. 0 when there
// is no such module.
uint32_t Sys_GetModuleHandle(vell::GuestAddr name);

// Finds the section of that name (compared exactly) in the module. On success
// writes its guest address and size to the two out words (each may be 0) and
// returns 1; returns 0 for an unknown handle or name.
uint32_t Sys_GetModuleSection(uint32_t module, vell::GuestAddr name, vell::GuestAddr outAddress,
                              vell::GuestAddr outSize);

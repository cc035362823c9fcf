// The system library's heap and physical-memory calls, over the guest heaps.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// The process heap's handle (a constant; there is one heap).
uint32_t Sys_GetProcessHeap();
// An uninitialised block of size bytes (16-byte aligned), or 0. Flag 0x8 asks
// for zero fill.
vell::GuestAddr Sys_HeapAlloc(uint32_t heap, uint32_t flags, uint32_t size);
// Frees a block of the process heap; 0 is accepted. Returns 1, or 0 when the
// block is not a live block of that heap.
uint32_t Sys_HeapFree(uint32_t heap, uint32_t flags, vell::GuestAddr block);

// Physical memory (for the audio engine's wave bank and the like). The physical
// address -1 asks for any; alignment is a power of two (0 means 4 KiB).
vell::GuestAddr Sys_PhysicalAlloc(uint32_t size, uint32_t physicalAddress, uint32_t alignment,
                                  uint32_t protection);
void Sys_PhysicalFree(vell::GuestAddr block);

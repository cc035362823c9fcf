// The guest address map: which guest ranges hold what. One table for everyone.
#pragma once

#include <cstdint>

namespace vell::guest_map {

// Never mapped, so that a null guest pointer faults instead of reading zeros.
inline constexpr uint32_t kNullGuardEnd = 0x00010000;

// Guest records owned by the platform layer.
inline constexpr uint32_t kPlatformBegin = 0x30000000;
inline constexpr uint32_t kPlatformEnd = 0x40000000;

// The guest heap: process heap, malloc, pooled memory's heap fallback.
inline constexpr uint32_t kHeapBegin = 0x40000000;
inline constexpr uint32_t kHeapEnd = 0x80000000;

// The game image. Read-only data below kCodeBegin, the code range (which holds
// no data the game reads, so this project places its own items there), and the
// writable data above it.
inline constexpr uint32_t kImageBase = 0x82000000;
inline constexpr uint32_t kImageSize = 0x00440000;
inline constexpr uint32_t kCodeBegin = 0x82090000;
inline constexpr uint32_t kCodeSize = 0x002C4CB4;
inline constexpr uint32_t kCodeEnd = kCodeBegin + kCodeSize;

// Platform host functions that game code calls by address, 4 bytes each, inside
// the code range; the platform module that owns one puts it into the function
// table at run time. The game's image layout keeps its own items out of here.
inline constexpr uint32_t kPlatformFunctions = 0x822FF000;
inline constexpr uint32_t kPlatformFunctionsEnd = 0x82300000;

// One 8-byte host function pointer per 4-byte code address.
inline constexpr uint32_t kFunctionTable = 0x82440000;
inline constexpr uint32_t kFunctionTableSize = (kCodeSize / 4 + 1) * 8;

// True for a code address a function can start at: inside the code range and
// 4-byte aligned.
constexpr bool IsFunctionAddress(uint32_t guestAddress)
{
    return guestAddress >= kCodeBegin && guestAddress < kCodeEnd && (guestAddress & 3) == 0;
}

// The guest address of the function table's slot for a code address (one that
// IsFunctionAddress accepts).
constexpr uint32_t FunctionTableSlot(uint32_t guestAddress)
{
    return kFunctionTable + (guestAddress - kCodeBegin) / 4 * 8;
}

// Physical allocations (the wave bank).
inline constexpr uint32_t kPhysicalBegin = 0xA0000000;
inline constexpr uint32_t kPhysicalEnd = 0xC0000000;

} // namespace vell::guest_map

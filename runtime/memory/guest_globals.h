// A module's globals kept in guest memory: one record at a fixed address of
// the module's image region (zero in the image but where the image gives a
// start value). A module names its block once,
//   using CoreBlock = vell::GuestGlobals<CoreGlobals, img::core_main::kGlobals>;
// and reaches the record with CoreBlock::Get() and a member's guest address
// (for a platform call that takes one) with VELL_GLOBAL_ADDR(CoreBlock, pads).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/guest_memory.h"

namespace vell {

template <class T, GuestAddr kAddress> struct GuestGlobals {
    using Record = T;
    static constexpr GuestAddr kBase = kAddress;

    // The record in the current guest memory.
    static T& Get() { return *reinterpret_cast<T*>(Memory().translate(kAddress)); }

    // The guest address of the record's byte at offset.
    static constexpr GuestAddr At(size_t offset) { return kAddress + uint32_t(offset); }

    // The guest address of a member of the record, reached through Get().
    template <class M> static GuestAddr AddressOf(const M& member)
    {
        return kAddress + uint32_t(reinterpret_cast<const uint8_t*>(&member) -
                                   reinterpret_cast<const uint8_t*>(&Get()));
    }
};

} // namespace vell

// The guest address of a member of a GuestGlobals block, as a constant.
#define VELL_GLOBAL_ADDR(Block, member) (Block::At(offsetof(Block::Record, member)))

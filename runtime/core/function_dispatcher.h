// Registration and calls of host functions by guest code address, over the
// guest function table.
#pragma once

#include <cstdint>

#include "generated/default/quorvandelle_pch.h"

namespace vell::kernel {

class FunctionDispatcher {
  public:
    explicit FunctionDispatcher(GuestMemory& memory, GuestFunctionResolver resolver)
        : memory_(memory), resolver_(resolver)
    {
    }

    // Makes host the function at a guest code address; false for an address
    // outside the code range or not 4-byte aligned.
    bool Register(uint32_t guest_address, PPCFunc* host);
    // The function at an address: the table's, else the resolver's, else null.
    PPCFunc* Find(uint32_t guest_address) const { return FindGuestFunction(guest_address); }

  private:
    GuestMemory& memory_;
    GuestFunctionResolver resolver_;
};

} // namespace vell::kernel

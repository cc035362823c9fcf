/*
 * Adds single host functions to the guest function table by installing a one-entry mapping.
 */
#include "runtime/core/function_dispatcher.h"

namespace vell::kernel {

bool FunctionDispatcher::Register(uint32_t guest_address, PPCFunc* host)
{
    if (guest_address < guest_map::kCodeBegin || guest_address >= guest_map::kCodeEnd ||
        (guest_address & 3) != 0)
        return false;
    // The zero address with a null host ends the list.
    const GuestFunctionMapping one[] = {{guest_address, host}, {0, nullptr}};
    InstallGuestFunctionTable(memory_, one, resolver_);
    return true;
}

} // namespace vell::kernel

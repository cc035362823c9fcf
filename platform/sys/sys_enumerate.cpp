/*
 * Looks the handle up as an Enumerator and passes the call's arguments on to it, so the object
 * behind the handle decides the result.
 */
#include "platform/sys/sys_enumerate.h"

#include "platform/sys/sys_results.h"
#include "runtime/memory/guest_memory.h"

uint32_t Sys_Enumerate(uint32_t handle, vell::GuestAddr buffer, uint32_t size,
                       vell::GuestAddr outCount, vell::GuestAddr record)
{
    auto enumerator = vell::Memory().handles().get<vell::sys::Enumerator>(handle);
    if (!enumerator)
        return vell::sys::kErrorInvalidHandle;
    return enumerator->Enumerate(buffer, size, outCount, record);
}

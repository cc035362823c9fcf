/*
 * Returns 1 only when the handle yields an object whose own close succeeds.
 */
#include "platform/sys/sys_handles.h"

#include "runtime/memory/guest_memory.h"

uint32_t Sys_CloseHandle(uint32_t handle)
{
    const std::shared_ptr<vell::HandleObject> object = vell::Memory().handles().take(handle);
    return object && object->close() ? 1 : 0;
}

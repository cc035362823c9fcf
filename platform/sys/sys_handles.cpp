#include "platform/sys/sys_handles.h"

#include "runtime/memory/guest_memory.h"

uint32_t Sys_CloseHandle(uint32_t handle)
{
    return vell::Memory().handles().remove(handle) ? 1 : 0;
}

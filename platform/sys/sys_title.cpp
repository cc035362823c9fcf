/*
 * Ends the title through the C runtime's exit, ignoring both arguments.
 */
#include "platform/sys/sys_title.h"

#include "platform/crt/exit.h"

void Sys_LaunchTitle(vell::GuestAddr /*path*/, uint32_t /*flags*/)
{
    crt::exit(0);
}

// Handing control back to the system: the title launch that ends the game.
#pragma once

#include <cstdint>

#include "runtime/memory/be.h"

// Asks the system to launch the executable at the guest path. There is no other
// title to start on this system: the call ends the title (as the C runtime's
// exit does, code 0) and the program shuts down normally. It does not return.
[[noreturn]] void Sys_LaunchTitle(vell::GuestAddr path, uint32_t flags);

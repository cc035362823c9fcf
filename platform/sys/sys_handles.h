// Closing handles of the system library: files, searches, listeners and every
// other object handed to the game as a handle.
#pragma once

#include <cstdint>

// Closes a handle. Returns 1, or 0 when it is not open or closing it failed
// (a written file whose bytes could not reach the disk; the log says why).
uint32_t Sys_CloseHandle(uint32_t handle);

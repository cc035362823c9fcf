// Shared definitions of the game code: the guest register context, the image
// description handed to the runtime, the function map and the trap entry.
#pragma once

#include <cstdint>

#include "runtime/memory/address_map.h"
#include "runtime/memory/guest_memory.h"

// The guest register context that every game function reached through a guest
// address receives, with the base of guest memory. Arguments arrive in r[3]..r[10]
// and f[1]..f[13]; the result goes back in r[3] or f[1].
struct GuestContext {
    uint64_t r[32];
    double f[32];
    alignas(16) uint8_t v[128][16];
    uint32_t cr;
    uint64_t lr;
    uint64_t ctr;
    uint64_t xer;
    uint32_t fpscr;
};

using PPCFunc = void(GuestContext& ctx, uint8_t* base);

// One entry of the function map: a guest code address and the host function that
// stands for it. The map is ordered by guest address and ended by a zero pair.
struct GuestFunctionMapping {
    uint64_t guest;
    PPCFunc* host;
};
static_assert(sizeof(GuestFunctionMapping) == 16);

// The image description the launcher hands to the runtime. Field order is fixed.
struct PPCImageInfo {
    uint32_t code_base;
    uint32_t code_size;
    uint32_t image_base;
    uint32_t image_size;
    const GuestFunctionMapping* function_map;
    uint8_t GuestHeapFlag;
    void (*PostSetupHook)();
    uint8_t final_flag;
};

extern const GuestFunctionMapping g_GuestFunctionMap[];
extern const PPCImageInfo g_PPCImageInfo;

namespace vell {

// Resolves a guest code address that has no entry in the function table.
using GuestFunctionResolver = PPCFunc* (*)(uint32_t guestAddress);

// Fills the function table at guest 0x82440000 from the map (committing it) and
// installs the fallback resolver (may be null).
void InstallGuestFunctionTable(GuestMemory& memory, const GuestFunctionMapping* map,
                               GuestFunctionResolver resolver);
// Puts a host function of the platform at a guest code address, for platform
// objects whose methods game code calls through their method tables. False for an
// address outside the code range.
bool SetGuestFunction(uint32_t guestAddress, PPCFunc* host);
// The host function for a guest code address: the table entry, else the resolver,
// else null.
PPCFunc* FindGuestFunction(uint32_t guestAddress);
// Calls the function at a guest address with the given context; false when nothing
// is found there.
bool CallGuestFunction(uint32_t guestAddress, GuestContext& ctx);

} // namespace vell

// The launcher's trap report: logs the trap and returns (defined in launcher/).
void ppc_trap(GuestContext& ctx, uint8_t* base, int16_t type);

namespace vell {
using TrapHandler = void(GuestContext& ctx, uint8_t* base, int16_t type);
// The launcher installs ppc_trap here at start-up; tests may install their own.
void SetTrapHandler(TrapHandler* handler);
// Called by game and platform code for every guest trap (a division by zero
// among them); goes to the installed handler and returns.
void RaiseTrap(GuestContext& ctx, int16_t type);
} // namespace vell

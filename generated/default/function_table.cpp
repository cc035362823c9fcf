/*
 * Maps guest code addresses to host functions through a table of host pointers kept in guest
 * memory. Installation commits the table and copies the map into it; later lookups read the slot
 * first and ask the resolver when that yields nothing. The resolver and the trap handler are
 * process-wide atomics, each null until set.
 */
#include <cstring>

#include "generated/default/quorvandelle_pch.h"

namespace vell {
namespace {
std::atomic<GuestFunctionResolver> g_resolver{nullptr};
std::atomic<TrapHandler*> g_trapHandler{nullptr};

PPCFunc** TableSlot(uint32_t guestAddress)
{
    if (!guest_map::IsFunctionAddress(guestAddress))
        return nullptr;
    auto s = Memory().span(guest_map::FunctionTableSlot(guestAddress), sizeof(PPCFunc*));
    return reinterpret_cast<PPCFunc**>(s.data());
}
} // namespace

void InstallGuestFunctionTable(GuestMemory& memory, const GuestFunctionMapping* map,
                               GuestFunctionResolver resolver)
{
    memory.commit(guest_map::kFunctionTable, guest_map::kFunctionTableSize);
    g_resolver.store(resolver);
    for (const GuestFunctionMapping* m = map; m && (m->guest != 0 || m->host != nullptr); ++m) {
        // The address is checked at 64 bits before narrowing: 0x182090000 would otherwise become
        // 0x82090000 and overwrite that slot.
        if (m->guest > UINT32_MAX || !guest_map::IsFunctionAddress(uint32_t(m->guest)))
            continue;
        PPCFunc* host = m->host;
        std::memcpy(memory.translate(guest_map::FunctionTableSlot(uint32_t(m->guest))), &host,
                    sizeof host);
    }
}

bool SetGuestFunction(uint32_t guestAddress, PPCFunc* host)
{
    if (!guest_map::IsFunctionAddress(guestAddress))
        return false;
    const uint32_t slot = guest_map::FunctionTableSlot(guestAddress);
    // The slot is committed before it is written, so a failed commit leaves it unchanged.
    if (!Memory().commit(slot, sizeof host))
        return false;
    std::memcpy(Memory().translate(slot), &host, sizeof host);
    return true;
}

PPCFunc* FindGuestFunction(uint32_t guestAddress)
{
    if (PPCFunc** slot = TableSlot(guestAddress)) {
        PPCFunc* f;
        std::memcpy(&f, slot, sizeof f);
        if (f)
            return f;
    }
    GuestFunctionResolver resolver = g_resolver.load();
    return resolver ? resolver(guestAddress) : nullptr;
}

void SetTrapHandler(TrapHandler* handler)
{
    g_trapHandler.store(handler);
}

void RaiseTrap(GuestContext& ctx, int16_t type)
{
    // Loaded once, so the null test and the call see the same handler; with none installed the
    // trap is ignored.
    if (TrapHandler* handler = g_trapHandler.load())
        handler(ctx, Memory().base(), type);
}

bool CallGuestFunction(uint32_t guestAddress, GuestContext& ctx)
{
    PPCFunc* f = FindGuestFunction(guestAddress);
    if (!f)
        return false;
    f(ctx, Memory().base());
    return true;
}

} // namespace vell

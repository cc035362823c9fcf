// The trap report: translated game code calls ppc_trap for every guest trap
// instruction; the trap is logged and the game goes on.
#include <string_view>

#include "generated/default/quorvandelle_pch.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace {

// The service trap's text: r3 is its guest address, the low 16 bits of r4 its
// length. Text that is not in committed guest memory is not read.
void LogServiceTrap(const GuestContext& ctx, uint8_t* base)
{
    spdlog::logger* logger = vell::GetLoggerRaw(vell::logcat::Cpu());
    if (!logger || !logger->should_log(spdlog::level::debug))
        return;
    const auto address = static_cast<vell::GuestAddr>(ctx.r[3]);
    const uint32_t length = static_cast<uint32_t>(ctx.r[4]) & 0xFFFF;
    const uint8_t* text = base + vell::GuestMemory::HostOffset(address);
    if (vell::GuestMemory::HasCurrent()) {
        const vell::GuestMemory& memory = vell::GuestMemory::Current();
        if (memory.base() == base) {
            text = memory.span(address, length).data();
            if (!text) {
                vell::Log(vell::logcat::Cpu(), spdlog::level::warn,
                          "(service trap) text at {:08X} ({} bytes) is outside guest memory",
                          address, length);
                return;
            }
        }
    }
    vell::Log(vell::logcat::Cpu(), spdlog::level::debug, "(service trap) {}",
              std::string_view(reinterpret_cast<const char*>(text), length));
}

} // namespace

void ppc_trap(GuestContext& ctx, uint8_t* base, int16_t type)
{
    switch (type) {
    case 0:
    case 22:
        vell::Log(vell::logcat::Cpu(), spdlog::level::warn, "tw/td trap hit (type {})", type);
        break;
    case 20:
    case 26:
        LogServiceTrap(ctx, base);
        break;
    case 25:
        break;
    default:
        vell::Log(vell::logcat::Cpu(), spdlog::level::warn, "Unknown trap type {}", type);
        break;
    }
}

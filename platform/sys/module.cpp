#include "platform/sys/module.h"

#include <algorithm>
#include <string>

#include "runtime/image/loaded_module.h"
#include "runtime/image/xex2_format.h"
#include "runtime/memory/guest_memory.h"

namespace {

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

uint32_t Sys_GetModuleHandle(vell::GuestAddr name)
{
    const uint32_t title = vell::TitleModuleHandle();
    if (name == 0 || title == 0)
        return title;
    auto module = vell::TitleModule();
    const std::string wanted = vell::Memory().readString(name, 260);
    return module && EqualIgnoringAsciiCase(wanted, module->name()) ? title : 0;
}

uint32_t Sys_GetModuleSection(uint32_t module, vell::GuestAddr name, vell::GuestAddr outAddress,
                              vell::GuestAddr outSize)
{
    vell::GuestMemory& memory = vell::Memory();
    auto loaded = memory.handles().get<vell::LoadedModule>(module);
    if (!loaded || name == 0)
        return 0;
    // One character more than a section name can hold, so that a longer
    // name cannot match by its first eight characters.
    const std::string wanted = memory.readString(name, vell::xex2::kResourceNameSize + 1);
    const vell::Xex2Resource* section = loaded->findResource(wanted);
    if (!section)
        return 0;
    if (outAddress)
        memory.write<uint32_t>(outAddress, section->address);
    if (outSize)
        memory.write<uint32_t>(outSize, section->size);
    return 1;
}

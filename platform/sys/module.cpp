/*
 * Answers lookups on the loaded title image: its handle by file name, and the address and size of
 * a named section through that handle.
 */
#include "platform/sys/module.h"

#include <string>

#include "runtime/host/utf8.h"
#include "runtime/image/loaded_module.h"
#include "runtime/image/xex2_format.h"
#include "runtime/memory/guest_memory.h"

uint32_t Sys_GetModuleHandle(vell::GuestAddr name)
{
    const uint32_t title = vell::TitleModuleHandle();
    if (name == 0 || title == 0)
        return title;
    // The handle and the module are fetched separately, so the module is tested again before its
    // name is compared.
    auto module = vell::TitleModule();
    const std::string wanted = vell::Memory().readString(name, 260);
    return module && vell::string::utf8_equal_case(wanted, module->name()) ? title : 0;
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
    // Both failure returns come before the writes, so the out words keep their old values when
    // nothing is found.
    if (!section)
        return 0;
    if (outAddress)
        memory.write<uint32_t>(outAddress, section->address);
    if (outSize)
        memory.write<uint32_t>(outSize, section->size);
    return 1;
}

// Loading the sound content files whole into guest memory.
#include "game/core/hresult.h"
#include "game/sound/sound.h"
#include "game/sound/sound_state.h"
#include "platform/crt/crt.h"
#include "platform/sys/sys_files.h"
#include "platform/sys/sys_handles.h"
#include "platform/sys/sys_memory.h"
#include "platform/sys/sys_results.h"

namespace {

constexpr uint32_t kPhysicalAny = 0xFFFFFFFF;
constexpr uint32_t kProtection = 4;

// Where a file's bytes go: the C heap or physical memory.
struct Destination {
    bool physical;
    uint32_t alignment;
    vell::GuestAddr allocate(uint32_t size) const
    {
        return physical ? Sys_PhysicalAlloc(size, kPhysicalAny, alignment, kProtection)
                        : crt::malloc(size);
    }
    void release(vell::GuestAddr block) const
    {
        if (physical)
            Sys_PhysicalFree(block);
        else
            crt::free(block);
    }
};

int32_t LoadFile(vell::GuestAddr path, vell::GuestAddr outData, vell::GuestAddr outSize,
                 const Destination& to)
{
    vell::GuestMemory& memory = vell::Memory();
    if (outSize != 0)
        memory.write<uint32_t>(outSize, 0);
    const uint32_t file =
        Sys_CreateFile(path, vell::sys::kGenericRead, 0, 0, vell::sys::kOpenExisting, 0, 0);
    if (file == vell::sys::kInvalidHandle)
        return int32_t(vell::sys::kHresultInvalidHandle);
    const uint32_t size = Sys_GetFileSize(file, 0);
    const vell::GuestAddr buffer = to.allocate(size);
    if (buffer == 0) {
        Sys_CloseHandle(file);
        return E_OUTOFMEMORY;
    }
    const vell::GuestAddr bytesRead = VELL_GLOBAL_ADDR(sound::StateBlock, bytesRead);
    memory.write<uint32_t>(bytesRead, 0);
    Sys_ReadFile(file, buffer, size, bytesRead, 0);
    Sys_CloseHandle(file);
    if (memory.read<uint32_t>(bytesRead) != size) {
        to.release(buffer);
        return E_FAIL;
    }
    if (outSize != 0)
        memory.write<uint32_t>(outSize, size);
    memory.write<uint32_t>(outData, buffer);
    return S_OK;
}

} // namespace

int32_t Sound_LoadFile(vell::GuestAddr path, vell::GuestAddr outData, vell::GuestAddr outSize)
{
    return LoadFile(path, outData, outSize, {false, 0});
}

int32_t Sound_LoadFilePhysical(vell::GuestAddr path, vell::GuestAddr outData,
                               vell::GuestAddr outSize, uint32_t alignment)
{
    return LoadFile(path, outData, outSize, {true, alignment});
}

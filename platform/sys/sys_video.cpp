#include "platform/sys/sys_video.h"

#include <cstring>

#include "runtime/memory/guest_memory.h"

void Sys_GetVideoMode(vell::GuestAddr videoMode)
{
    auto* mode = vell::Memory().as<vell::sys::GuestVideoMode>(videoMode);
    if (!mode)
        return;
    std::memset(mode, 0, sizeof(*mode));
    mode->displayWidth = 1280;
    mode->displayHeight = 720;
    mode->isInterlaced = 0;
    mode->isWidescreen = 1;
    mode->isHighDefinition = 1;
    mode->refreshRate = 60.0f;
    mode->videoStandard = vell::sys::kVideoStandardNtsc;
}

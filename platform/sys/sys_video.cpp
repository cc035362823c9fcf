/*
 * Holds one display mode for the whole program and, on request, translates it into the guest's
 * big-endian record; until a mode is set, the defaults of DisplayMode are reported.
 */
#include "platform/sys/sys_video.h"

#include <cstring>

#include "runtime/memory/guest_memory.h"

namespace {
vell::sys::DisplayMode g_displayMode;
} // namespace

void vell::sys::SetDisplayMode(const DisplayMode& mode)
{
    g_displayMode = mode;
}

void Sys_GetVideoMode(vell::GuestAddr videoMode)
{
    auto* mode = vell::Memory().as<vell::sys::GuestVideoMode>(videoMode);
    if (!mode)
        return;
    // Zeroes the reserved words, which nothing below sets.
    std::memset(mode, 0, sizeof(*mode));
    mode->displayWidth = g_displayMode.width;
    mode->displayHeight = g_displayMode.height;
    mode->isInterlaced = 0;
    mode->isWidescreen = g_displayMode.widescreen ? 1 : 0;
    mode->isHighDefinition = g_displayMode.highDefinition ? 1 : 0;
    mode->refreshRate = 60.0f;
    mode->videoStandard = vell::sys::kVideoStandardNtsc;
}

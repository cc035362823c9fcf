// The system library's video-mode query.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/be.h"

namespace vell::sys {

// The video-mode record (48 bytes). The game reads the display size and the
// widescreen and high-definition words.
struct GuestVideoMode {
    be<uint32_t> displayWidth;
    be<uint32_t> displayHeight;
    be<uint32_t> isInterlaced;
    be<uint32_t> isWidescreen;
    be<uint32_t> isHighDefinition;
    be<float> refreshRate;
    be<uint32_t> videoStandard;
    be<uint32_t> reserved[5];
};
static_assert(sizeof(GuestVideoMode) == 48);
static_assert(offsetof(GuestVideoMode, isWidescreen) == 12);
static_assert(offsetof(GuestVideoMode, isHighDefinition) == 16);

inline constexpr uint32_t kVideoStandardNtsc = 1;

// The display the video-mode query reports: by default the program's window, a
// progressive 1280 x 720 widescreen high-definition display at 60 Hz.
struct DisplayMode {
    uint32_t width = 1280;
    uint32_t height = 720;
    bool widescreen = true;
    bool highDefinition = true;
};
void SetDisplayMode(const DisplayMode& mode);

} // namespace vell::sys

// Fills the video-mode record from the display mode (vell::sys::SetDisplayMode),
// progressive at 60 Hz. A record outside guest memory is left alone.
void Sys_GetVideoMode(vell::GuestAddr videoMode);

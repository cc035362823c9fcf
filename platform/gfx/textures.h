// Texture creation shared by Gfx_CreateTexture and the image-file loader.
#pragma once

#include "platform/gfx/gfx_objects.h"

namespace vell::gfx {

inline constexpr uint32_t kMaxTextureSize = 8192;

// A texture of the device with its levels described (no guest storage yet), or
// null with the reason in error.
std::shared_ptr<Texture> MakeTexture(Device& dev, uint32_t width, uint32_t height, uint32_t levels,
                                     uint32_t usage, uint32_t format, uint32_t pool,
                                     std::string& error);

} // namespace vell::gfx

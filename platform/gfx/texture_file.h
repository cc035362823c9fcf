// The image-file loader's parts below GfxTex_LoadTextureFromFile.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/gfx_objects.h"

namespace vell::gfx {

struct LoadOptions {
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t usage;
    uint32_t format;
    uint32_t pool;
    uint32_t colourKey;
    GuestAddr srcInfo;
};

// Makes a texture of the device from the bytes of an image file; texture
// receives its handle (0 on failure, with the reason in error).
int32_t LoadTextureFromBytes(Device& dev, std::span<const uint8_t> file, const LoadOptions& options,
                             uint32_t& texture, std::string& error);

// The whole file at a guest path, or nothing with the reason in error.
std::optional<std::vector<uint8_t>> ReadTextureFile(const std::string& guestPath,
                                                    std::string& error);

} // namespace vell::gfx

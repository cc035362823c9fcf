// PNG (libpng) and JPEG (libjpeg) files decoded to 8-bit RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vell::gfx {

enum class ImageFileFormat { Png, Jpeg };

struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    ImageFileFormat format = ImageFileFormat::Png;
    std::vector<uint8_t> rgba; // rows top first, width x 4 bytes each
};

// Images above this many texels on a side are refused before decoding.
inline constexpr uint32_t kMaxImageSide = 8192;

// Decodes a PNG or JPEG file by its signature. A truncated, corrupt or
// unsupported file gives nothing and a reason in error.
std::optional<DecodedImage> DecodeImage(std::span<const uint8_t> file, std::string& error);

// Resamples an RGBA image to another size with bilinear filtering (texel
// centres aligned, edges clamped).
std::vector<uint8_t> ResizeRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                                uint32_t newWidth, uint32_t newHeight);

} // namespace vell::gfx

// A minimal PNG encoder for the generated images: 8-bit RGBA, no filtering,
// stored (uncompressed) deflate blocks. Enough for small images the generator
// draws itself; any PNG reader accepts it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mkgamedata {

// rgba holds height rows of width x 4 bytes (r, g, b, a).
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

} // namespace mkgamedata

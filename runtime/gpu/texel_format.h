// Texel data as guest memory holds it (32-bit words 0xAARRGGBB, big-endian, so
// the bytes run a, r, g, b) and as back ends take it (bytes r, g, b, a).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vell::gpu {

void ConvertArgbToRgba(const uint8_t* src, uint8_t* dst, size_t texels);

} // namespace vell::gpu

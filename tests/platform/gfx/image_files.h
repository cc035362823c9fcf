// PNG and JPEG files made in memory for the loader's tests.
#pragma once

#include <cstdint>
#include <vector>

namespace vell::test {

// colourType is a libpng colour type (PNG_COLOR_TYPE_RGBA, _RGB, _GRAY,
// _PALETTE); pixels holds that type's samples (palette: indices into a palette
// of greys, entry i = (i, i, i)); bitDepth 8 or 16 (16: samples big-endian).
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, int colourType, int bitDepth,
                               const std::vector<uint8_t>& pixels);
// rgb: width x height x 3 bytes.
std::vector<uint8_t> EncodeJpeg(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb);

} // namespace vell::test

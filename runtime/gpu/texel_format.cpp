/*
 * Moves each texel's alpha byte from first to last; saving it beforehand lets src equal dst.
 */
#include "runtime/gpu/texel_format.h"

namespace vell::gpu {

void ConvertArgbToRgba(const uint8_t* src, uint8_t* dst, size_t texels)
{
    for (size_t i = 0; i < texels; ++i, src += 4, dst += 4) {
        uint8_t a = src[0];
        dst[0] = src[1];
        dst[1] = src[2];
        dst[2] = src[3];
        dst[3] = a;
    }
}

} // namespace vell::gpu

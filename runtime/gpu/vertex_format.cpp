#include "runtime/gpu/vertex_format.h"

#include <algorithm>
#include <cstring>

namespace vell::gpu {

const char* UsageName(uint32_t usage)
{
    static const char* const kNames[kUsageCount] = {
        "position", "blendweight", "blendindices", "normal", "psize",  "texcoord", "tangent",
        "binormal", "tessfactor",  "positiont",    "color",  "fog",    "depth",    "sample",
    };
    return usage < kUsageCount ? kNames[usage] : nullptr;
}

uint32_t ElementSize(ElementType type)
{
    switch (type) {
    case ElementType::Float2:
        return 8;
    case ElementType::Float3:
        return 12;
    case ElementType::Float4:
        return 16;
    case ElementType::Colour:
        return 4;
    }
    return 0;
}

uint32_t LayoutExtent(std::span<const VertexElement> layout)
{
    uint32_t extent = 0;
    for (const VertexElement& e : layout)
        extent = std::max(extent, uint32_t(e.offset) + ElementSize(e.type));
    return extent;
}

VertexConverter::VertexConverter(std::span<const VertexElement> layout, uint32_t stride)
    : stride_(stride)
{
    // One operation per byte of the stride, then merged into runs. Elements that
    // overlap take the later element's operation, as a later write would.
    std::vector<Op> perByte(stride, Op::Copy);
    for (const VertexElement& e : layout) {
        uint32_t size = ElementSize(e.type);
        if (e.offset + size > stride)
            continue;
        Op op = e.type == ElementType::Colour ? Op::Colour : Op::Swap;
        std::fill_n(perByte.begin() + e.offset, size, op);
    }
    // Swapped and colour runs advance by whole words from the first byte of an
    // element, so they stay on the element's own word grid.
    uint32_t i = 0;
    while (i < stride) {
        Op op = perByte[i];
        uint32_t unit = op == Op::Copy ? 1 : 4;
        uint32_t j = i;
        while (j + unit <= stride && perByte[j] == op)
            j += unit;
        runs_.push_back({uint16_t(i), uint16_t((j - i) / unit), op});
        i = j;
    }
}

void VertexConverter::Convert(const uint8_t* src, uint8_t* dst, uint32_t count) const
{
    for (uint32_t v = 0; v < count; ++v, src += stride_, dst += stride_) {
        for (const Run& run : runs_) {
            const uint8_t* s = src + run.offset;
            uint8_t* d = dst + run.offset;
            switch (run.op) {
            case Op::Swap:
                for (uint32_t w = 0; w < run.words; ++w, s += 4, d += 4) {
                    uint32_t word;
                    std::memcpy(&word, s, 4);
                    word = __builtin_bswap32(word);
                    std::memcpy(d, &word, 4);
                }
                break;
            case Op::Colour:
                // Guest bytes a, r, g, b become r, g, b, a.
                for (uint32_t w = 0; w < run.words; ++w, s += 4, d += 4) {
                    d[0] = s[1];
                    d[1] = s[2];
                    d[2] = s[3];
                    d[3] = s[0];
                }
                break;
            case Op::Copy:
                std::memcpy(d, s, run.words);
                break;
            }
        }
    }
}

} // namespace vell::gpu

/*
 * Prepares vertex buffers for the host by turning each big-endian 32-bit word round and putting
 * colours into r, g, b, a byte order. The constructor boils a layout down to parts, colour offsets
 * and a flag that picks between two routes. Convert then either swaps the whole range and patches
 * the colours, or copies it and swaps element by element. ReorderColours shares the colour offsets
 * but swaps nothing else.
 */
#include "runtime/gpu/vertex_format.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vell::gpu {

const char* UsageName(uint32_t usage)
{
    // Indexed by the Usage values, so the order here must follow that enum.
    static const char* const kNames[kUsageCount] = {
        "position", "blendweight", "blendindices", "normal", "psize", "texcoord", "tangent",
        "binormal", "tessfactor",  "positiont",    "color",  "fog",   "depth",    "sample",
    };
    return usage < kUsageCount ? kNames[usage] : nullptr;
}

uint32_t ElementSize(VertexDataType type)
{
    switch (type) {
    case VertexDataType::Float2:
        return 8;
    case VertexDataType::Float3:
        return 12;
    case VertexDataType::Float4:
        return 16;
    case VertexDataType::Colour:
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
    wordAligned_ = stride % 4 == 0;
    for (const VertexElement& e : layout) {
        uint32_t size = ElementSize(e.type);
        // An element that runs past the stride is dropped, as its words would reach into the next
        // vertex: 12 bytes at offset 12 end at 24, too far for a stride of 20.
        if (e.offset + size > stride)
            continue;
        bool colour = e.type == VertexDataType::Colour;
        parts_.push_back({e.offset, uint16_t(size / 4), colour});
        if (colour)
            colourOffsets_.push_back(e.offset);
        // A single kept element off the grid, say at offset 6, sends the whole layout down the
        // slower route.
        wordAligned_ = wordAligned_ && e.offset % 4 == 0;
    }
}

namespace {

uint32_t LoadWord(const uint8_t* p)
{
    uint32_t w;
    // memcpy because p may lie at any address, which a uint32_t pointer could not be read through.
    std::memcpy(&w, p, 4);
    return w;
}

void StoreWord(uint8_t* p, uint32_t w)
{
    std::memcpy(p, &w, 4);
}

// Byte-swaps every 32-bit word of a range, sixteen bytes at a time where the
// processor allows.
void SwapWords(const uint8_t* src, uint8_t* dst, size_t bytes)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= bytes; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Bytes 11 22 33 44 become 22 11 44 33 here, and the two shuffles exchange the halves to
        // give 44 33 22 11.
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
        x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), x);
    }
#endif
    for (; i + 4 <= bytes; i += 4)
        StoreWord(dst + i, __builtin_bswap32(LoadWord(src + i)));
}

// A colour word as swapped to host order (0xAARRGGBB) made into bytes r, g, b, a.
uint32_t ColourFromSwapped(uint32_t v)
{
    // Red and blue trade places: 0x80112233 becomes 0x80332211, which a little-endian host stores
    // as 11 22 33 80.
    return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

} // namespace

void VertexConverter::Convert(const uint8_t* src, uint8_t* dst, uint32_t count) const
{
    size_t bytes = size_t(count) * stride_;
    if (wordAligned_) {
        // One pass over all words, then the few colour words.
        SwapWords(src, dst, bytes);
        for (uint16_t offset : colourOffsets_)
            for (size_t v = offset; v < bytes; v += stride_)
                StoreWord(dst + v, ColourFromSwapped(LoadWord(dst + v)));
        return;
    }
    // Copied first, so bytes outside the parts arrive unswapped and the loop can work in place on
    // dst.
    std::memcpy(dst, src, bytes);
    for (size_t v = 0; v < bytes; v += stride_) {
        for (const Part& part : parts_) {
            uint8_t* p = dst + v + part.offset;
            for (uint32_t w = 0; w < part.words; ++w, p += 4) {
                uint32_t swapped = __builtin_bswap32(LoadWord(p));
                StoreWord(p, part.colour ? ColourFromSwapped(swapped) : swapped);
            }
        }
    }
}

void VertexConverter::ReorderColours(const uint8_t* src, uint8_t* dst, uint32_t count) const
{
    const size_t bytes = size_t(count) * stride_;
    std::memcpy(dst, src, bytes);
    // A host word 0xAARRGGBB is what Convert's swap makes of a guest one.
    for (uint16_t offset : colourOffsets_)
        for (size_t v = offset; v + 4 <= bytes; v += stride_)
            StoreWord(dst + v, ColourFromSwapped(LoadWord(dst + v)));
}

} // namespace vell::gpu

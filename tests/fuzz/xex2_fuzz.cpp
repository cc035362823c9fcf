// Fuzz entry point of the XEX2 parser: any byte string is either refused with
// a reason or accepted with a consistent image; nothing reads or writes out of
// bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "runtime/image/xex2_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A small limit keeps each run fast; sizes above it are refused early.
    const vell::Xex2Limits limits{1u << 20};
    vell::Xex2ParseResult result = vell::ParseXex2(std::span(data, size), limits);
    if (!result) {
        if (result.error.empty())
            std::abort();
        return 0;
    }
    const vell::Xex2Image& image = *result.image;
    const uint64_t base = image.baseAddress;
    const uint64_t end = base + image.imageSize;
    if (image.image.size() != image.imageSize || image.entryPoint < base || image.entryPoint >= end)
        std::abort();
    for (const vell::Xex2Resource& r : image.resources)
        if (r.name.empty() || r.name.size() > 8 || r.address < base ||
            uint64_t(r.address) + r.size > end)
            std::abort();
    return 0;
}

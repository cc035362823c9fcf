// Fuzz entry point of the font metrics check: any byte string is either
// refused with a reason or accepted with a layout under which every map entry
// and every glyph record lies inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "game/text/font_metrics.h"
#include "runtime/memory/be.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> file(data, size);
    text::FontMetricsLayout layout;
    std::string reason;
    if (text::CheckFontMetrics(file, layout, reason) != text::FontMetricsCheck::Ok) {
        if (reason.empty())
            std::abort();
        return 0;
    }
    if (layout.glyphCount == 0 ||
        layout.glyphsOffset + uint64_t(layout.glyphCount) * text::kFontGlyphBytes > size)
        std::abort();
    volatile uint32_t sum = 0;
    for (uint32_t c = 0; c <= layout.highestChar; ++c) {
        uint32_t entry = text::kFontCharMapOffset + 2 * c;
        if (entry + 2 > layout.glyphCountOffset)
            std::abort();
        uint32_t glyph = vell::LoadBE<uint16_t>(data + entry);
        if (glyph >= layout.glyphCount)
            glyph = 0; // the look-up's stand-in
        sum = sum + vell::LoadBE<uint16_t>(data + layout.glyphsOffset +
                                           glyph * text::kFontGlyphBytes + 12);
    }
    return 0;
}

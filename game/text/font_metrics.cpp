// Structure check of a font metrics file.
#include "game/text/font_metrics.h"

#include "runtime/memory/be.h"

// Walks the file front to back, testing that each part fits before reading it: version word,
// header, character map, glyph count, glyph records. The layout is written only when everything
// passes, so callers must not use it after a refusal.
text::FontMetricsCheck text::CheckFontMetrics(std::span<const uint8_t> file,
                                              FontMetricsLayout& layout, std::string& reason)
{
    if (file.size() < 4 || vell::LoadBE<uint32_t>(file.data()) != kFontMetricsVersion) {
        reason =
            file.size() < 4
                ? "file too short for its version word"
                : "version " + std::to_string(vell::LoadBE<uint32_t>(file.data())) + " is not 5";
        return FontMetricsCheck::WrongVersion;
    }
    if (file.size() < kFontCharMapOffset) {
        reason = "file too short for its header";
        return FontMetricsCheck::Corrupt;
    }
    uint16_t highest = vell::LoadBE<uint16_t>(file.data() + kFontHeaderBytes);
    // The map holds H + 1 two-byte entries from offset 22. H = 255 puts the glyph count at 22 +
    // 512 = 534 and the records at 538.
    uint64_t countOffset = kFontCharMapOffset + 2ull * (uint64_t(highest) + 1);
    if (countOffset + 4 > file.size()) {
        reason = "character map of " + std::to_string(uint32_t(highest) + 1) +
                 " entries runs past the end of the file";
        return FontMetricsCheck::Corrupt;
    }
    uint32_t count = vell::LoadBE<uint32_t>(file.data() + countOffset);
    uint64_t glyphsOffset = countOffset + 4;
    if (count == 0) {
        reason = "no glyph records";
        return FontMetricsCheck::Corrupt;
    }
    // In 32 bits a large count times 16 could wrap and pass this test, hence the 64-bit product.
    if (glyphsOffset + uint64_t(count) * kFontGlyphBytes > file.size()) {
        reason = std::to_string(count) + " glyph records run past the end of the file";
        return FontMetricsCheck::Corrupt;
    }
    layout.highestChar = highest;
    layout.glyphCount = count;
    layout.glyphCountOffset = uint32_t(countOffset);
    layout.glyphsOffset = uint32_t(glyphsOffset);
    return FontMetricsCheck::Ok;
}

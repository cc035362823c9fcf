// The layout of a font metrics file (big-endian, version 5): header words, the
// character map of H + 1 glyph numbers and the 16-byte glyph records. The
// check here is what stands between a truncated or corrupt file and the
// pointers the Font record keeps into it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace text {

inline constexpr uint32_t kFontMetricsVersion = 5;
inline constexpr uint32_t kFontHeaderBytes = 20;
inline constexpr uint32_t kFontCharMapOffset = 22;
inline constexpr uint32_t kFontGlyphBytes = 16;

struct FontMetricsLayout {
    uint16_t highestChar = 0;      // H
    uint32_t glyphCount = 0;       // at least 1: glyph 0 stands in for unmapped codes
    uint32_t glyphCountOffset = 0; // 24 + 2H
    uint32_t glyphsOffset = 0;     // 28 + 2H
};

enum class FontMetricsCheck {
    Ok,
    WrongVersion, // the version word is not 5 (or the file is too short to hold it)
    Corrupt,      // the map or the glyph records do not fit the file, or no glyphs
};

// Checks the file image; on Ok fills the layout, else sets reason.
FontMetricsCheck CheckFontMetrics(std::span<const uint8_t> file, FontMetricsLayout& layout,
                                  std::string& reason);

} // namespace text

// What measuring and drawing share: escape codes and the icons behind them,
// the fonts of the two code ranges, and a string read from guest memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/text/text_records.h"

namespace text {

inline constexpr uint32_t kTabCode = 136;
inline constexpr int32_t kIconCount = 24;

// The code of the character c after a backslash: "0".."9" are 127..136, any
// other character c - "A" ("A".."Z" are 0..25).
int32_t EscapeCode(uint32_t c);
// The icon an escape code draws (0..23), or -1 when it draws none (the tab
// code 136, and numbers outside the 24 icons).
int32_t EscapeIcon(int32_t code);

struct IconPicture {
    uint32_t texture = 0;
    float width = 0;  // pixels
    float height = 0; // pixels
};
IconPicture Icon(int32_t icon);

Font* FontOrNull(vell::GuestAddr font);
// Characters below 256 are drawn with the font of the current style's slot.
Font& StyleFont();

// A string's characters: bytes, or UTF-16 units, up to the terminator (at most
// limit characters).
std::vector<uint32_t> ReadNarrow(vell::GuestAddr s, uint32_t limit);
std::vector<uint32_t> ReadWide(vell::GuestAddr s, uint32_t limit);

// Unscaled width and height of the characters from `first` on. wide: codes of
// 256 and above use `font`, lower codes the style font (else all use font),
// and icons also raise the height.
void MeasureCharacters(const Font& font, const std::vector<uint32_t>& chars, size_t first,
                       bool wide, float& width, float& height);

} // namespace text

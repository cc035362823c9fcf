// Strings in the image's dot-matrix font: every glyph is a grid of rows in which
// "*" marks a dot, and every dot becomes one point of a point batch.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/memory/guest_memory.h"

namespace text {

// Metrics of one glyph of the dot-matrix font, read from the image. A glyph
// whose record cannot be read counts as empty (no advance, no rows).
struct VectorGlyph {
    int32_t advance = 0; // dot columns the pen moves after the glyph
    int32_t rows = 0;    // dot rows; 0 or less draws nothing
    vell::GuestAddr record = 0;
};
VectorGlyph VectorFont_Glyph(uint8_t code);
// Guest address of row r's NUL-terminated string of a glyph, or 0.
vell::GuestAddr VectorFont_Row(const VectorGlyph& glyph, int32_t row);

} // namespace text

// Draws a text in one point batch styled by a FloatingTextItem: lineStart[k] is
// the start x of line k (without xOffset), one entry per line (0xAC breaks
// lines). "~" and a digit switch to the style's colour of that digit. Lines
// beyond the table are not drawn.
void Text_DrawVectorString(vell::GuestAddr text, vell::GuestAddr style,
                           std::span<const float> lineStart, float xOffset, float y);

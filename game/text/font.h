// Bitmap fonts: a metrics file read whole into the process heap and a page
// texture; the Font record points into the file image for its character map
// and glyph records.
#pragma once

#include <cstdint>

#include "game/text/text_records.h"

// Reads the metrics file into a process-heap block (stored through
// outFileImage), parses it into the Font record and loads the page texture.
// E_FAIL when the metrics file cannot be opened (nothing changed) or the page
// cannot be loaded (metrics filled); 0 otherwise, also when the file could not
// be read or is not a valid metrics file (then the record is left cleared).
int32_t Text_LoadFont(vell::GuestAddr pageName, vell::GuestAddr metricsName,
                      vell::GuestAddr outFileImage, vell::GuestAddr font);
// Clears the Font record and fills it from a metrics file image of `size`
// bytes. 0, or E_FAIL (record cleared, the reason logged) for a file whose
// version is not 5 or whose map and glyphs do not fit in it.
int32_t Text_ParseFontMetrics(vell::GuestAddr font, vell::GuestAddr fileImage, uint32_t size);

namespace text {
// The glyph record of a character: the mapped glyph for codes up to
// HighestChar, glyph 0 for higher codes and for map entries beyond the glyph
// count; null for a font without glyphs.
const FontGlyph* FontGlyphFor(const Font& font, uint32_t code);
// Loads fonts 0..3 from the file names of the image and makes font 0 current.
void LoadFonts();
} // namespace text

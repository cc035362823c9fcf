// Parts of the text subsystem's sample data.
#pragma once

#include <functional>
#include <string>

#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

// Places a NUL-terminated text in the text subsystem's text area.
using PlaceText = std::function<GuestAddr(const std::string&)>;

// The four fonts: metrics files and page images rendered from a packaged
// typeface, and the image's pointers to their file names.
void GenFonts(GameData& data, const PlaceText& place);

// The dot-matrix font, the floating texts' constants, item template and colour
// cycle, placing glyph records and their rows with place.
void GenFloatingTexts(GameData& data, const PlaceText& place);

// The image folder: file patterns, listing and loading paths, the fixed picture
// and sixteen drawn pictures in the default folder.
void GenFileTextures(GameData& data, const PlaceText& place);

} // namespace mkgamedata

// Parts of the text subsystem's sample data.
#pragma once

#include <functional>
#include <string>

#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

// Places a NUL-terminated text in the text subsystem's text area.
using PlaceText = std::function<GuestAddr(const std::string&)>;

// The four fonts: metrics files and page images drawn from a built-in pixel
// font, and the image's pointers to their file names.
void GenFonts(GameData& data, const PlaceText& place);

} // namespace mkgamedata

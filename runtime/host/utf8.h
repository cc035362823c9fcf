// UTF-8 text helpers.
#pragma once

#include <string_view>

namespace vell::string {

// True when the two texts are equal ignoring letter case. Code points are
// compared after simple case folding of the Latin, Greek and Cyrillic letters;
// bytes that are not valid UTF-8 compare as themselves.
bool utf8_equal_case(std::string_view a, std::string_view b);

} // namespace vell::string

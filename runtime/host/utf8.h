// UTF-8 text helpers.
#pragma once

#include <cstddef>
#include <string_view>

namespace vell::string {

// True when the two texts are equal ignoring letter case. Code points are
// compared after simple case folding of the Latin, Greek and Cyrillic letters;
// bytes that are not valid UTF-8 compare as themselves.
bool utf8_equal_case(std::string_view a, std::string_view b);

// The text when it has at most the given number of bytes; otherwise its
// longest start of at most that many bytes that does not end inside a
// character (bytes that are not valid UTF-8 count as characters of their own).
std::string_view utf8_prefix(std::string_view text, size_t most_bytes);

} // namespace vell::string

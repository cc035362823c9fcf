#include "runtime/host/utf8.h"

#include <cstdint>

namespace vell::string {
namespace {

// Decodes one code point at text[pos] and advances pos. An invalid or
// truncated sequence yields its first byte, marked above the Unicode range so
// that it equals only the same byte.
char32_t NextCodePoint(std::string_view text, size_t& pos)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    const char32_t invalid = 0x110000 + lead;
    size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        ++pos;
        return invalid;
    }
    if (pos + length > text.size()) {
        ++pos;
        return invalid;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return invalid;
        }
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return invalid;
    }
    pos += length;
    return value;
}

// Simple lower-case folding of the letters that have a one-to-one case pair.
char32_t Fold(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c == 0x178) // capital Y with diaeresis
        return 0xFF;
    if (c == 0x130 || c == 0x131) // dotted and dotless i have no simple pair
        return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) ||    // Latin-1 capitals
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || // Greek capitals
        (c >= 0x410 && c <= 0x42F))                 // Cyrillic capitals
        return c + 32;
    if (c >= 0x400 && c <= 0x40F) // Cyrillic capitals with marks
        return c + 80;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) // Latin Extended-A pairs
        return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c + 1 : c;
    return c;
}

} // namespace

bool utf8_equal_case(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size())
        if (Fold(NextCodePoint(a, i)) != Fold(NextCodePoint(b, j)))
            return false;
    return i == a.size() && j == b.size();
}

std::string_view utf8_prefix(std::string_view text, size_t most_bytes)
{
    if (text.size() <= most_bytes)
        return text;
    size_t end = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t next = pos;
        NextCodePoint(text, next);
        if (next > most_bytes)
            break;
        end = pos = next;
    }
    return text.substr(0, end);
}

} // namespace vell::string

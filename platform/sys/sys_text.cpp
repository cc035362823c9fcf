/*
 * Converts text between UTF-8 and big-endian UTF-16 in guest memory. Each guest call reads the
 * source into a host string, converts all of it, then either reports the length needed or writes
 * the whole characters that fit. Malformed input does not fail a conversion; it becomes U+FFFD.
 * The two converters work on host strings alone, so host code can use them without guest memory.
 */
#include "platform/sys/sys_text.h"

#include <optional>

#include "runtime/memory/guest_memory.h"

namespace vell::sys {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects a valid code point. Above 0xFFFF it is split into two 10-bit halves: 0x1F600 less
// 0x10000 is 0xF600, giving 0xD800 + 0x3D and 0xDC00 + 0x200, the pair D83D DE00.
void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(char16_t(c));
    }
}

// The lead byte's high bits tell the sequence length and each further byte carries six bits: 0xE9
// becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Both accepted code pages are converted as UTF-8.
bool KnownCodePage(uint32_t codePage)
{
    return codePage == kCodePageDefault || codePage == kCodePageUtf8;
}

// The guest bytes of a text: length bytes, or up to and including the NUL when
// length is -1. Nothing when any byte lies outside guest memory.
std::optional<std::string> ReadBytes(GuestAddr source, int32_t length)
{
    GuestMemory& memory = Memory();
    if (length >= 0) {
        auto s = memory.span(source, uint32_t(length));
        if (!s.data())
            return std::nullopt;
        return std::string(reinterpret_cast<const char*>(s.data()), s.size());
    }
    std::string text;
    // Checked a byte at a time, as the length is unknown until the NUL; a text ending just before
    // the end of guest memory can still be read.
    for (GuestAddr at = source;; ++at) {
        auto s = memory.span(at, 1);
        if (!s.data())
            return std::nullopt;
        text.push_back(char(s[0]));
        if (s[0] == 0)
            return text;
    }
}

// The UTF-16 counterpart of ReadBytes: length counts 16-bit units, and -1 reads up to and
// including the zero unit. Units are converted to host byte order here.
std::optional<std::u16string> ReadUnits(GuestAddr source, int32_t length)
{
    GuestMemory& memory = Memory();
    if (length >= 0) {
        auto s = memory.span(source, uint64_t(length) * 2);
        if (!s.data())
            return std::nullopt;
        std::u16string text(size_t(length), u'\0');
        for (int32_t i = 0; i < length; ++i)
            text[size_t(i)] = LoadBE<char16_t>(s.data() + 2 * i);
        return text;
    }
    std::u16string text;
    for (GuestAddr at = source;; at += 2) {
        auto s = memory.span(at, 2);
        if (!s.data())
            return std::nullopt;
        char16_t c = LoadBE<char16_t>(s.data());
        text.push_back(c);
        if (c == 0)
            return text;
    }
}

// Length of the UTF-16 character starting at unit i (2 for a surrogate pair).
size_t Utf16CharLength(std::u16string_view text, size_t i)
{
    // Looks at the first unit only, which suffices for the output of Utf8ToUtf16, where a high
    // surrogate is always followed by its low one.
    return (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) ? 2 : 1;
}

// Length of the UTF-8 sequence starting at byte i, judged by its lead byte.
size_t Utf8CharLength(std::string_view text, size_t i)
{
    uint8_t lead = uint8_t(text[i]);
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint8_t lead = uint8_t(text[i]);
        size_t extra;
        char32_t c, minimum;
        if (lead < 0x80) {
            out.push_back(char16_t(lead));
            ++i;
            // C0 and C1 could only begin overlong forms and F5 upwards would pass 0x10FFFF, so
            // neither is accepted as a lead; a stray continuation byte is refused here too.
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, c = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, c = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, c = lead & 0x07, minimum = 0x10000;
        } else {
            out.push_back(char16_t(kReplacement));
            ++i;
            continue;
        }
        // n counts the bytes accepted so far, lead included. For E2 82 AC, c goes from 2 to 0x82
        // to 0x20AC and n ends at 3, one more than extra.
        size_t n = 1;
        for (; n <= extra && i + n < text.size(); ++n) {
            uint8_t next = uint8_t(text[i + n]);
            if ((next & 0xC0) != 0x80)
                break;
            c = (c << 6) | (next & 0x3F);
        }
        // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800. In E2 82 41 the
        // loop stops with n at 2, so one replacement is written and 41 is then read as a character
        // of its own.
        if (n <= extra || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            // A truncated or invalid sequence: one replacement, resume after the
            // bytes that belonged to it.
            out.push_back(char16_t(kReplacement));
            i += n;
            continue;
        }
        AppendUtf16(out, c);
        i += n;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair and skips its second unit: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600. A surrogate without its partner falls to the next branch and is
        // replaced.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace vell::sys

using namespace vell::sys;

int32_t Sys_MultiByteToWide(uint32_t codePage, uint32_t /*flags*/, vell::GuestAddr source,
                            int32_t sourceLength, vell::GuestAddr destination,
                            int32_t destinationLength)
{
    if (!KnownCodePage(codePage) || sourceLength < -1 || destinationLength < 0)
        return 0;
    std::optional<std::string> text = ReadBytes(source, sourceLength);
    if (!text)
        return 0;
    // With sourceLength -1 the NUL is part of the text, so it is converted and counted too: "abc"
    // gives 4.
    const std::u16string wide = Utf8ToUtf16(*text);
    if (destinationLength == 0)
        return int32_t(wide.size());
    // The entire stated destination must lie in guest memory, even when the text is shorter.
    auto out = vell::Memory().span(destination, uint64_t(destinationLength) * 2);
    if (!out.data())
        return 0;
    // Whole characters only: a surrogate pair is never split.
    size_t fits = 0;
    while (fits < wide.size()) {
        size_t next = fits + Utf16CharLength(wide, fits);
        if (next > size_t(destinationLength))
            break;
        fits = next;
    }
    for (size_t i = 0; i < fits; ++i)
        vell::StoreBE<char16_t>(out.data() + 2 * i, wide[i]);
    // A destination too small still receives the characters that fit, but the answer is 0. Two
    // letters and a surrogate pair into 3 units store the letters only.
    return fits == wide.size() ? int32_t(fits) : 0;
}

int32_t Sys_WideToMultiByte(uint32_t codePage, uint32_t /*flags*/, vell::GuestAddr source,
                            int32_t sourceLength, vell::GuestAddr destination,
                            int32_t destinationLength, vell::GuestAddr /*defaultChar*/,
                            vell::GuestAddr /*usedDefaultChar*/)
{
    if (!KnownCodePage(codePage) || sourceLength < -1 || destinationLength < 0)
        return 0;
    std::optional<std::u16string> wide = ReadUnits(source, sourceLength);
    if (!wide)
        return 0;
    const std::string text = Utf16ToUtf8(*wide);
    // A destination length of 0 asks for the size in bytes; the destination address is not looked
    // at.
    if (destinationLength == 0)
        return int32_t(text.size());
    auto out = vell::Memory().span(destination, uint32_t(destinationLength));
    if (!out.data())
        return 0;
    // Whole characters only: a multibyte sequence is never split.
    size_t fits = 0;
    // Steps by whole sequences: for "a" followed by E2 82 AC and room for 3 bytes, fits stops at
    // 1, because the next step would reach 4.
    while (fits < text.size()) {
        size_t next = fits + Utf8CharLength(text, fits);
        if (next > size_t(destinationLength))
            break;
        fits = next;
    }
    std::copy(text.begin(), text.begin() + fits, out.begin());
    // As in Sys_MultiByteToWide, a partial copy answers 0, and no terminator is added beyond one
    // already in the source.
    return fits == text.size() ? int32_t(fits) : 0;
}

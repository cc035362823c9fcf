// Decimal formatting, thousands separators, rank titles and UTF-8 encoding.
#include <algorithm>
#include <cstring>
#include <string>

#include "game/text/numbered_names.h"
#include "game/text/sections.h"
#include "game/text/string_rows.h"
#include "game/text/text_records.h"
#include "platform/crt/crt.h"
#include "platform/crt/format.h"

namespace {

// Turns numbers, ranks and code points into text held in guest memory. The decimal formatter
// returns a pointer into a static buffer of the text globals, while the thousands formatter uses
// another one only as scratch. The routines that take an output address build their result in host
// memory first, then ask for a span of its exact size and write nothing when none is given.
constexpr int32_t kLastRank = 40;
constexpr int32_t kSkippedRank = 19;
constexpr uint32_t kMaxTitle = 4096;

} // namespace

// Fills the buffer from the right: the NUL sits at 15 and offsets 11 to 14 are preset to '0'. For
// 42 the digits stop at 13 and offset 11 is returned, giving "0042"; for 12345 they reach 10,
// which is returned instead.
vell::GuestAddr Text_FormatDecimal16(int32_t n)
{
    char* buffer = text::Globals().decimalBuffer;
    std::memset(buffer + 11, '0', 4);
    buffer[15] = 0;
    constexpr uint32_t kFourDigits = 11;
    if (n <= 0)
        return text::kDecimalBufferAddr + kFourDigits;
    uint32_t i = 15;
    for (uint32_t v = uint32_t(n); v != 0; v /= 10)
        buffer[--i] = char('0' + v % 10);
    return text::kDecimalBufferAddr + std::min(i, kFourDigits);
}

void Text_FormatThousands(int32_t n, vell::GuestAddr out)
{
    constexpr uint32_t kScratch = sizeof(text::TextGlobals::formatScratch);
    crt::sprintf(text::kFormatScratchAddr, kScratch, img::ThousandsFormat.addr, n);
    vell::GuestMemory& memory = vell::Memory();
    std::string digits = memory.readString(text::kFormatScratchAddr, kScratch - 1);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        grouped.push_back(digits[i]);
        // Counts the characters still to come, so 1234567 gets commas after the 1 (six left) and
        // the 4 (three left).
        size_t after = digits.size() - 1 - i;
        if (after != 0 && after % 3 == 0)
            grouped.push_back(',');
    }
    auto dest = memory.span(out, grouped.size() + 1);
    if (!dest.data())
        return;
    std::memcpy(dest.data(), grouped.c_str(), grouped.size() + 1);
}

void Text_GetRankTitle(int32_t value, int32_t t, vell::GuestAddr out, int32_t span,
                       int32_t language)
{
    int32_t threshold = img::RankThresholds[uint32_t(t)];
    float r = float(value) / float(threshold);
    // With span set, the value is measured against the gap between threshold t and the one before
    // it; t = 0 has none before it.
    if (span != 0 && t >= 1)
        r = float(value) /
            float(int32_t(uint32_t(threshold) - uint32_t(img::RankThresholds[uint32_t(t - 1)])));
    int32_t k = crt::trunc_sat(img::RankFactor() * r);
    // Results 18 and 19 both give 18, and 41 gives 40. This must precede the clamp, or 41 would
    // end at 39 and the last title could not be reached.
    if (k >= kSkippedRank)
        k -= 1;
    k = std::clamp(k, 0, kLastRank);

    vell::GuestMemory& memory = vell::Memory();
    vell::GuestAddr title =
        text::StringTableText(text_row::kRankTitleFirst + uint32_t(k), uint32_t(language));
    // A language outside the table yields no title, and out then receives just a NUL.
    std::string copy = title != 0 ? memory.readString(title, kMaxTitle) : std::string();
    auto dest = memory.span(out, copy.size() + 1);
    if (!dest.data())
        return;
    std::memcpy(dest.data(), copy.c_str(), copy.size() + 1);
}

void Text_EncodeUtf8(uint32_t cp, vell::GuestAddr cursor)
{
    uint8_t bytes[4];
    uint32_t count = 0;
    if (cp < 0x80) {
        bytes[count++] = uint8_t(cp);
    } else if (cp < 0x800) {
        bytes[count++] = uint8_t(0xC0 | cp >> 6);
        bytes[count++] = uint8_t(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC takes this branch and becomes E2 82 AC: the top four bits, then two groups of
        // six.
        bytes[count++] = uint8_t(0xE0 | cp >> 12);
        bytes[count++] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        bytes[count++] = uint8_t(0x80 | (cp & 0x3F));
    } else if (cp <= 0x1FFFFF) {
        bytes[count++] = uint8_t(0xF0 | cp >> 18);
        bytes[count++] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
        bytes[count++] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        bytes[count++] = uint8_t(0x80 | (cp & 0x3F));
    } else {
        return;
    }
    vell::GuestMemory& memory = vell::Memory();
    uint32_t at = 0;
    if (!memory.read<uint32_t>(cursor, at))
        return;
    auto dest = memory.span(at, count);
    if (!dest.data())
        return;
    std::memcpy(dest.data(), bytes, count);
    // The cursor moves last, so a failed write leaves it where it was.
    memory.write<uint32_t>(cursor, at + count);
}

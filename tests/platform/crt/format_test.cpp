/*
 * Runs tables of format strings through crt::FormatText and compares both the text and the
 * malformed flag, then drives the forms that write into a buffer: FormatTo on a host span, and
 * sprintf, sprintf_s and swprintf on guest memory. The table tests go through Case and Check. The
 * buffer tests fill the destination with a marker byte first, so a write past the given size shows
 * up as a changed marker. Rows that pass guest addresses need their GameFixture alive, because the
 * addresses point into its memory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/crt/format.h"
#include "tests/support/game_fixture.h"

namespace {

using crt::FormatArg;

// A row that leaves malformed out expects the format to be accepted in full, so just the rejection
// table has to spell the flag out.
struct Case {
    const char* format;
    std::vector<FormatArg> args;
    std::string expected;
    bool malformed = false;
};

// Both expectations are non-fatal: a row with the wrong text still reports its flag, and the rows
// after it still run. The format is printed because the line number is the same for every row.
void Check(const Case& c)
{
    bool malformed = false;
    EXPECT_EQ(crt::FormatText(c.format, c.args, &malformed), c.expected)
        << "format \"" << c.format << "\"";
    EXPECT_EQ(malformed, c.malformed) << "format \"" << c.format << "\"";
}

TEST(Format, IntegerConversions)
{
    // The h rows keep the low 16 bits: 0x18000 becomes 0x8000, read as -32768, and 70000 - 65536
    // gives 4464. A precision switches zero padding off, so "%06.3d" of 7 makes "007" and fills up
    // to six with blanks. A zero with precision 0 prints no digits at all.
    const Case cases[] = {
        {"%d", {-5}, "-5"},
        {"%i", {42}, "42"},
        {"%d", {0xFFFFFFFFu}, "-1"},
        {"%d", {std::numeric_limits<int32_t>::min()}, "-2147483648"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "ff"},
        {"%X", {0xBEEF}, "BEEF"},
        {"%08X", {0xBEEF}, "0000BEEF"},
        {"%5d|", {42}, "   42|"},
        {"%-5d|", {42}, "42   |"},
        {"%05d", {-42}, "-0042"},
        {"%+d %+d", {5, -5}, "+5 -5"},
        {"% d", {5}, " 5"},
        {"%.3d", {7}, "007"},
        {"%06.3d", {7}, "   007"},
        {"%.0d|", {0}, "|"},
        {"%hd", {0x18000}, "-32768"},
        {"%hu", {70000}, "4464"},
        {"%ld", {7}, "7"},
        {"Level %d of %d", {3, 12}, "Level 3 of 12"},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(Format, FixedPointConversions)
{
    // The value 1e10 does not fit 32 bits, so its whole part must not pass through a 32-bit
    // integer. Infinity and NaN take the width but not the zero flag: "%05.1f" of minus infinity
    // is " -inf". The last row asks for 999 digits: the 5 and 998 zeros.
    const Case cases[] = {
        {"%f", {1.5}, "1.500000"},
        {"%.2f", {3.14159f}, "3.14"},
        {"%.0f", {2.6}, "3"},
        {"%.10f", {0.1f}, "0.1000000015"}, // a float argument is widened, not rounded
        {"%8.3f", {-1.25}, "  -1.250"},
        {"%08.2f", {-1.5}, "-0001.50"},
        {"%-6.1f|", {2.7}, "2.7   |"},
        {"%+.1f", {2.0}, "+2.0"},
        {"%.2f", {1e10}, "10000000000.00"},
        {"%f", {std::numeric_limits<double>::infinity()}, "inf"},
        {"%05.1f", {-std::numeric_limits<double>::infinity()}, " -inf"},
        {"%5.1f", {std::nan("")}, "  nan"},
        {"%.999f", {0.5}, "0.5" + std::string(998, '0')},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(Format, TextCharacterAndPercent)
{
    vell::test::GameFixture game;
    const vell::GuestAddr guestText = game.Text("guest");
    // %s takes either host text or a guest address, and a precision cuts both. Wide text comes out
    // as UTF-8: U+00E9 becomes C3 A9, and the surrogate pair of U+1F600 must be joined into one
    // four-byte sequence instead of being converted half by half.
    const Case cases[] = {
        {"%s", {FormatArg::Text("abc")}, "abc"},
        {"%5s|", {FormatArg::Text("abc")}, "  abc|"},
        {"%-5s|", {FormatArg::Text("abc")}, "abc  |"},
        {"%.2s", {FormatArg::Text("abc")}, "ab"},
        {"%s!", {guestText}, "guest!"},
        {"%.3s", {guestText}, "gue"},
        {"%s", {0}, "(null)"},
        {"%S", {FormatArg::WideText(u"caf\u00E9")}, "caf\xC3\xA9"},
        {"%ls", {FormatArg::WideText(u"\U0001F600")}, "\xF0\x9F\x98\x80"},
        {"%c%c", {'o', 'k'}, "ok"},
        {"%3c|", {'A'}, "  A|"},
        {"%lc", {0xE9}, "\xC3\xA9"},
        {"100%%", {}, "100%"},
        {"%d%%", {50}, "50%"},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(Format, UnsupportedConversionsAndMissingArgumentsStayLiteral)
{
    // A refused conversion is copied through with its flags, width and precision, and formatting
    // carries on behind it. The limits lie between 999 and 1000 for the precision, the former
    // being accepted in the fixed-point table, and a four-digit width is refused too. Argument
    // types are checked strictly: %d does not convert 1.5, nor %f the integer 3.
    const Case cases[] = {
        {"%n", {0x82000000u}, "%n", true},
        {"%p", {0x82000000u}, "%p", true},
        {"%e", {1.0}, "%e", true},
        {"%g", {1.0}, "%g", true},
        {"%*d", {4, 2}, "%*d", true},
        {"%lld", {4}, "%lld", true},
        {"%1234d", {4}, "%1234d", true},
        {"%.1000f", {1.0}, "%.1000f", true},
        {"50%", {}, "50%", true},
        {"%d", {}, "%d", true},
        {"a %s b", {}, "a %s b", true},
        {"%s and %s", {FormatArg::Text("one")}, "one and %s", true},
        {"%d", {1.5}, "%d", true},
        {"%f", {3}, "%f", true},
        {"%s", {2.5}, "%s", true},
        {"%ls", {FormatArg::Text("narrow")}, "%ls", true},
        {"%s", {FormatArg::WideText(u"wide")}, "%s", true},
        // A conversion with the wrong argument uses up its position.
        {"%f %d", {5, 7}, "%f 7", true},
        // An unknown conversion uses none.
        {"%p %d", {7}, "%p 7", true},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(Format, HostBufferIsCutAtItsSizeAndAlwaysTerminated)
{
    struct Cut {
        size_t size;
        std::string stored;
        bool truncated;
    };
    // "value 123" has 9 characters and needs 10 bytes with its terminator. A size of 9 therefore
    // keeps 8 characters and counts as truncated, while 10 is the first size that holds
    // everything.
    const Cut cuts[] = {
        {0, "", true},
        {1, "", true},
        {2, "v", true},
        {9, "value 12", true},
        {10, "value 123", false},
        {64, "value 123", false},
    };
    const FormatArg args[] = {123};
    for (const Cut& c : cuts) {
        // The four bytes behind the span belong to the vector but not to the formatter, so an
        // overrun lands in memory the test can check.
        std::vector<char> buffer(c.size + 4, '#');
        crt::FormatResult r = crt::FormatTo(std::span(buffer.data(), c.size), "value %d", args);
        // The length is that of the whole text however little was stored, so a caller can size a
        // second attempt from it. The written count leaves the terminator out.
        EXPECT_EQ(r.length, 9u) << c.size;
        EXPECT_EQ(r.written, c.stored.size()) << c.size;
        EXPECT_EQ(r.truncated, c.truncated) << c.size;
        // A size of 0 has no room even for the terminator, and reading the markers as a C string
        // would run off the vector.
        if (c.size > 0) {
            EXPECT_EQ(std::string(buffer.data()), c.stored) << c.size;
        }
        for (size_t i = c.size; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], '#') << "byte " << i << " past a buffer of " << c.size;
    }
}

TEST(Format, GuestCallsStayInsideTheirBuffer)
{
    vell::test::GameFixture game;
    vell::GuestMemory& m = game.memory;
    const vell::GuestAddr format = game.Text("Score %d by %s");
    const vell::GuestAddr name = game.Text("ACE");
    const vell::GuestAddr dest = m.heap().alloc(32);
    struct Cut {
        uint32_t size;
        int32_t sprintfResult;
        std::string sprintfText;
        int32_t sprintfSResult;
    };
    // The full text "Score 1234 by ACE" has 17 characters, so 18 bytes are the smallest fit. One
    // byte less makes sprintf store and return 16 characters, while sprintf_s reports -1.
    const Cut cuts[] = {
        {1, 0, "", -1},
        {8, 7, "Score 1", -1},
        {17, 16, "Score 1234 by AC", -1},
        {18, 17, "Score 1234 by ACE", 17},
        {32, 17, "Score 1234 by ACE", 17},
    };
    for (const Cut& c : cuts) {
        std::fill_n(m.translate(dest), 32, uint8_t('#'));
        EXPECT_EQ(crt::sprintf(dest, c.size, format, 1234, name), c.sprintfResult) << c.size;
        EXPECT_EQ(m.readString(dest), c.sprintfText) << c.size;
        for (uint32_t i = c.size; i < 32; ++i)
            ASSERT_EQ(m.read<uint8_t>(dest + i), '#') << "byte " << i << " past " << c.size;

        // Filled again so that what sprintf left behind cannot satisfy the checks on sprintf_s.
        std::fill_n(m.translate(dest), 32, uint8_t('#'));
        EXPECT_EQ(crt::sprintf_s(dest, c.size, format, 1234, name), c.sprintfSResult) << c.size;
        // On a failure sprintf_s leaves an empty string, not the cut text that sprintf keeps.
        if (c.sprintfSResult < 0) {
            EXPECT_EQ(m.read<uint8_t>(dest), 0) << c.size;
        }
        for (uint32_t i = c.size; i < 32; ++i)
            ASSERT_EQ(m.read<uint8_t>(dest + i), '#') << "byte " << i << " past " << c.size;
    }
    // Destinations outside guest memory receive nothing, and a size of 0 nothing at all.
    EXPECT_EQ(crt::sprintf(0x00001000, 16, format, 1, name), 0);
    EXPECT_EQ(crt::sprintf_s(0x00001000, 16, format, 1, name), -1);
    std::fill_n(m.translate(dest), 32, uint8_t('#'));
    EXPECT_EQ(crt::sprintf(dest, 0, format, 1, name), 0);
    EXPECT_EQ(m.read<uint8_t>(dest), '#');
    // A missing argument never reads memory: the conversion stays as text.
    EXPECT_EQ(crt::sprintf(dest, 32, format, 5), 13);
    EXPECT_EQ(m.readString(dest), "Score 5 by %s");
}

TEST(Format, WideFormatsIntoAWideGuestBuffer)
{
    vell::test::GameFixture game;
    vell::GuestMemory& m = game.memory;
    // Puts a terminated wide string into guest memory: two bytes for each unit and two for the
    // terminator, which the loop writes on its extra last pass.
    auto wide = [&](std::u16string_view text) {
        const vell::GuestAddr at = m.heap().alloc(uint32_t(2 * text.size() + 2));
        for (size_t i = 0; i <= text.size(); ++i)
            m.write<char16_t>(at + uint32_t(2 * i), i < text.size() ? text[i] : u'\0');
        return at;
    };
    // In a wide format %s takes a wide string and %hs a narrow one, which is decoded from UTF-8.
    // The bytes C3 A9 become one unit, so the result has 17 characters and not 18.
    const vell::GuestAddr format = wide(u"%02d:%02d %s %hs \u00E9");
    const vell::GuestAddr name = wide(u"Save");
    const vell::GuestAddr narrow = game.Text("caf\xC3\xA9");
    const vell::GuestAddr dest = m.heap().alloc(64);

    EXPECT_EQ(crt::swprintf(dest, 32, format, 9, 5, name, narrow), 17);
    EXPECT_EQ(m.readWideString(dest), u"09:05 Save caf\u00E9 \u00E9");

    std::fill_n(m.translate(dest), 64, uint8_t(0xAB));
    // The size counts characters, not bytes: 6 leaves room for "09:05" and the terminator, which
    // fill 12 bytes. The markers must be intact from byte 12 on.
    EXPECT_EQ(crt::swprintf(dest, 6, format, 9, 5, name, narrow), 5);
    EXPECT_EQ(m.readWideString(dest), u"09:05");
    for (uint32_t i = 12; i < 64; ++i)
        ASSERT_EQ(m.read<uint8_t>(dest + i), 0xAB) << "byte " << i;
}

} // namespace

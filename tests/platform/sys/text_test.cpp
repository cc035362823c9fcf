/*
 * Checks conversion between UTF-8 and UTF-16, both in the host string helpers and in the guest
 * calls that work on addresses and lengths. The fixture places text in guest memory and reads
 * results back, so a test can compare the returned count with what was actually written. The cases
 * cover round trips, malformed text, explicit lengths, buffers that are too small and refused
 * arguments. A return of 0 means failure, though a short buffer may already hold the characters
 * that fitted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/sys_text.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace vell;

struct TextFixture : test::MemoryFixture {
    GuestAddr Bytes(const std::string& bytes)
    {
        GuestAddr addr = memory.heap().alloc(uint32_t(bytes.size()) + 1);
        // The extra byte is the terminator that std::string keeps after its data; calls with a
        // length of -1 rely on it.
        memory.writeBytes(addr, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() + 1});
        return addr;
    }
    GuestAddr Wide(const std::u16string& text)
    {
        GuestAddr addr = memory.heap().alloc(uint32_t(text.size() + 1) * 2);
        // The loop runs one past the text to write the terminator. Units go through the typed
        // write, matching the typed read in ReadWide, and are not copied as raw host bytes.
        for (size_t i = 0; i <= text.size(); ++i)
            memory.write<char16_t>(addr + uint32_t(2 * i), i < text.size() ? text[i] : u'\0');
        return addr;
    }
    std::u16string ReadWide(GuestAddr addr, int32_t units)
    {
        std::u16string out;
        // Reads exactly the number of units asked for and does not stop at a terminator.
        for (int32_t i = 0; i < units; ++i)
            out.push_back(memory.read<char16_t>(addr + uint32_t(2 * i)));
        return out;
    }
    std::string ReadBytes(GuestAddr addr, int32_t n)
    {
        std::string out(size_t(n), '\0');
        memory.readBytes(addr, {reinterpret_cast<uint8_t*>(out.data()), out.size()});
        return out;
    }
};

TEST(SysText, Utf8AndUtf16RoundTripNonAsciiText)
{
    // The accented sample is split before its last "e" because a hex escape takes in all the hex
    // digits that follow; joined, \xA9e would be a single escape.
    const std::string samples[] = {
        "plain",
        "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
        "e",                                                // Latin-1 range
        "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0",             // CJK
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", // Cyrillic
        "\xF0\x9F\x8E\xB5 song",                            // beyond the BMP
    };
    // Code pages 0 and 65001 must give the same results, both as UTF-8.
    for (uint32_t codePage : {0u, 65001u}) {
        for (const std::string& s : samples) {
            TextFixture f;
            GuestAddr src = f.Bytes(s);
            // A source length of -1 converts up to and including the terminator, and a null buffer
            // of size 0 only asks for the room needed. The last sample is 9 bytes: its first 4
            // become 2 units and the other 5 one each, so the answer is 7 + 1 = 8.
            int32_t needed = Sys_MultiByteToWide(codePage, 0, src, -1, 0, 0);
            std::u16string expected = sys::Utf8ToUtf16(s);
            ASSERT_EQ(needed, int32_t(expected.size()) + 1) << s;
            GuestAddr wide = f.memory.heap().alloc(uint32_t(needed) * 2);
            ASSERT_EQ(Sys_MultiByteToWide(codePage, 0, src, -1, wide, needed), needed);
            EXPECT_EQ(f.ReadWide(wide, needed - 1), expected);
            EXPECT_EQ(f.memory.read<char16_t>(wide + uint32_t(2 * (needed - 1))), u'\0');

            GuestAddr back = f.memory.heap().alloc(64);
            int32_t written = Sys_WideToMultiByte(codePage, 0, wide, -1, back, 64, 0, 0);
            ASSERT_EQ(written, int32_t(s.size()) + 1);
            EXPECT_EQ(f.ReadBytes(back, written - 1), s);
        }
    }
}

TEST(SysText, KnownUnits)
{
    EXPECT_EQ(sys::Utf8ToUtf16("\xC3\xA9"), u"\u00E9");
    EXPECT_EQ(sys::Utf8ToUtf16("\xE2\x82\xAC"), u"\u20AC");
    // U+1F3B5 less 0x10000 is 0xF3B5. Its upper bits, 0x3C, give 0xD83C, and its low ten bits,
    // 0x3B5, give 0xDFB5.
    EXPECT_EQ(sys::Utf8ToUtf16("\xF0\x9F\x8E\xB5"), std::u16string({0xD83C, 0xDFB5}));
    EXPECT_EQ(sys::Utf16ToUtf8(std::u16string({0xD83C, 0xDFB5})), "\xF0\x9F\x8E\xB5");
}

TEST(SysText, MalformedInputBecomesReplacementCharacters)
{
    struct Case {
        std::string in;
        std::u16string out;
    };
    // The number of replacements matters as well as their presence. C0 can never start a sequence,
    // so it and the AF after it are replaced separately, while E0 80 AF has the shape of a
    // three-byte form and is replaced once as a whole.
    const Case cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xC3", u"\uFFFD"}, // truncated at the end
        {"\xC3"
         "A",
         u"\uFFFDA"},                    // continuation missing
        {"\xC0\xAF", u"\uFFFD\uFFFD"},   // overlong lead byte
        {"\xE0\x80\xAF", u"\uFFFD"},     // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD"},     // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"}, // beyond U+10FFFF
        {"\x80", u"\uFFFD"},             // stray continuation
    };
    for (const Case& c : cases)
        EXPECT_EQ(sys::Utf8ToUtf16(c.in), c.out) << c.in;
    // A surrogate without its partner becomes U+FFFD, which is EF BF BD in UTF-8, and its
    // neighbour is kept.
    EXPECT_EQ(sys::Utf16ToUtf8(std::u16string({u'x', 0xD800})), "x\xEF\xBF\xBD");
    EXPECT_EQ(sys::Utf16ToUtf8(std::u16string({0xDC00, u'y'})), "\xEF\xBF\xBDy");
}

TEST(SysText, ExplicitLengthsConvertNoTerminator)
{
    TextFixture f;
    GuestAddr wide = f.Wide(u"\u00C5ngstr\u00F6m");
    GuestAddr out = f.memory.heap().alloc(64);
    // A marker just after the expected output: six ASCII letters take 6 bytes and two accented
    // ones take 4, so the result fills bytes 0 to 9.
    f.memory.write<uint8_t>(out + 10, 0x5A);
    // The storage screen's use: the wide text and its length, the bytes and
    // the buffer size; the caller places the terminator.
    int32_t n = Sys_WideToMultiByte(0, 0, wide, 8, out, 64, 0, 0);
    ASSERT_EQ(n, 10);
    EXPECT_EQ(f.ReadBytes(out, n), "\xC3\x85ngstr\xC3\xB6m");
    EXPECT_EQ(f.memory.read<uint8_t>(out + 10), 0x5A) << "nothing past the converted length";
}

TEST(SysText, SmallBuffersKeepWholeCharactersAndFail)
{
    TextFixture f;
    // Each case: the source, the room given, what ends up written.
    GuestAddr wideSrc = f.Wide(u"ab\u00E9"); // UTF-8: a b C3 A9 NUL = 5 bytes
    GuestAddr out = f.memory.heap().alloc(16);
    f.memory.writeBytes(out, std::vector<uint8_t>(16, 0x2E));
    // The letters a and b use 2 of the 3 bytes and the next character needs 2 more, so it is left
    // out and the call returns 0. The dots from the fill show where writing stopped.
    EXPECT_EQ(Sys_WideToMultiByte(65001, 0, wideSrc, -1, out, 3, 0, 0), 0);
    EXPECT_EQ(f.ReadBytes(out, 4), "ab..") << "the two-byte character is not split";

    GuestAddr src = f.Bytes("x\xF0\x9F\x8E\xB5"); // x, a surrogate pair, NUL = 4 units
    GuestAddr wide = f.memory.heap().alloc(16);
    f.memory.writeBytes(wide, std::vector<uint8_t>(16, 0));
    // The x takes one unit and the pair needs two, so 3 units do not fit in 2. The buffer was
    // zeroed, so a zero second unit means it was not written.
    EXPECT_EQ(Sys_MultiByteToWide(65001, 0, src, -1, wide, 2), 0);
    EXPECT_EQ(f.memory.read<char16_t>(wide), u'x');
    EXPECT_EQ(f.memory.read<char16_t>(wide + 2), u'\0') << "half a surrogate pair is never written";
}

TEST(SysText, RefusedCalls)
{
    TextFixture f;
    GuestAddr src = f.Bytes("abc");
    GuestAddr out = f.memory.heap().alloc(16);
    struct Case {
        uint32_t codePage;
        GuestAddr src;
        int32_t srcLen;
        GuestAddr dst;
        int32_t dstLen;
    };
    // Each row spoils one argument of an otherwise ordinary call. Of the negative source lengths,
    // -1 has a meaning and -2 is refused. As a count of wide units, 0x7FFFFFF0 comes to 0xFFFFFFE0
    // bytes, more than an int32_t can hold.
    const Case cases[] = {
        {1252, src, -1, out, 8},          // code page this system does not have
        {65001, 0, -1, out, 8},           // no text
        {65001, src, 0x7FFFFFF0, out, 8}, // length past the end of memory
        {65001, src, -2, out, 8},
        {65001, src, -1, 0x20000000, 8}, // buffer outside guest memory
        {65001, src, -1, out, -1},
    };
    // Each row goes through both directions, with the byte text also passed as wide text, since
    // the expected result is 0 either way.
    for (const Case& c : cases) {
        EXPECT_EQ(Sys_MultiByteToWide(c.codePage, 0, c.src, c.srcLen, c.dst, c.dstLen), 0)
            << c.codePage;
        EXPECT_EQ(Sys_WideToMultiByte(c.codePage, 0, c.src, c.srcLen, c.dst, c.dstLen, 0, 0), 0)
            << c.codePage;
    }
}

} // namespace

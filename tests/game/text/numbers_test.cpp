/*
 * Checks the code that turns numbers into guest strings (decimals, grouped digits, rank titles,
 * UTF-8 bytes, numbered names) and the comparison of two front end rows. The functions work on
 * guest addresses, so a test allocates its outputs in the guest heap and reads them back from
 * there. Order matters in two groups: rank titles need LoadTextSections first, and numbers resolve
 * to names only after Text_BuildNumberedNames has made the table.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game/text/numbered_names.h"
#include "game/text/sections.h"
#include "game/text/text_records.h"
#include "tests/game/text/text_test_util.h"
#include "tests/support/game_fixture.h"

namespace {

using text_test::At;
using vell::GuestAddr;
using vell::test::GameFixture;

// Four is a minimum width, not a limit: 7 is padded to 0007, while 12345 keeps its five digits.
// Negative input prints as 0000, without a sign.
TEST(NumberFormatting, DecimalHasAtLeastFourDigits)
{
    GameFixture game;
    const std::pair<int32_t, const char*> cases[] = {
        {7, "0007"},    {12345, "12345"},          {-5, "0000"},        {0, "0000"},
        {9999, "9999"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "0000"},
    };
    for (auto [n, digits] : cases)
        EXPECT_EQ(At(game.memory, Text_FormatDecimal16(n)), digits) << n;
}

// Groups of three are counted from the right, and the minus sign counts as a character. So -1234
// splits into -1 and 234, while -123 splits into - and 123 and gives -,123. INT32_MIN is the value
// whose magnitude does not fit in int32_t.
TEST(NumberFormatting, ThousandsSeparatorsCountEveryCharacter)
{
    GameFixture game;
    const std::pair<int32_t, const char*> cases[] = {
        {999, "999"},
        {1000, "1,000"},
        {0, "0"},
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
        {-123, "-,123"},
        {INT32_MIN, "-2,147,483,648"},
    };
    // One buffer serves all cases, so a shorter text written after a longer one (-1,234 after
    // 1,234,567) must bring its own NUL. The longest case takes 14 characters and a NUL.
    GuestAddr out = game.memory.heap().alloc(32);
    for (auto [n, text] : cases) {
        Text_FormatThousands(n, out);
        EXPECT_EQ(At(game.memory, out), text) << n;
    }
}

// Without a span, 5000 at level 1 gives 5000 x 10 / 20,000 = 2.5, cut to rank 2, Novice III. The
// row is not a plain quotient all the way up: 18000 and 19000 share Gunner IV, and 20000 gives
// Gunner V. Negative values stop at the first title and large ones at the top title.
TEST(RankTitles, ValueChoosesTheRow)
{
    // The sample thresholds are 10,000 x (level + 1) and the rank factor 10;
    // string-table row 107 + k reads rank k's English title (eight ranks of five
    // grades, then the top title) in column 0 and "Rank k [language]" in the
    // others.
    struct Case {
        int32_t value, threshold, span, language;
        const char* title;
    };
    const Case cases[] = {
        {41000, 0, 0, 0, "Master of the grid"},
        {1000000, 0, 0, 0, "Master of the grid"},
        {-5, 0, 0, 0, "Novice I"},
        {18000, 0, 0, 0, "Gunner IV"},
        {19000, 0, 0, 0, "Gunner IV"},
        {20000, 0, 0, 0, "Gunner V"},
        {5000, 1, 0, 0, "Novice III"},
        {5000, 1, 1, 0, "Cadet I"},
        {5000, 0, 1, 2, "Rank 5 [de]"},
        {3000, 0, 0, 7, "Rank 3 [zh]"},
    };
    for (const Case& c : cases) {
        GameFixture game;
        text::LoadTextSections();
        GuestAddr out = game.memory.heap().alloc(64);
        Text_GetRankTitle(c.value, c.threshold, out, c.span, c.language);
        EXPECT_EQ(At(game.memory, out), c.title) << c.value << " " << c.threshold;
    }
}

TEST(RankTitles, BadLanguageOrMissingTableGivesEmptyText)
{
    GameFixture game;
    GuestAddr out = game.memory.heap().alloc(64);
    // The stale 'x' makes the check meaningful: the empty text must be written even when the
    // lookup fails.
    game.memory.write<uint8_t>(out, 'x');
    Text_GetRankTitle(5000, 0, out, 0, 0); // no table loaded
    EXPECT_EQ(At(game.memory, out), "");
    text::LoadTextSections();
    game.memory.write<uint8_t>(out, 'x');
    // The table has eight language columns, 0 to 7, so 8 is the first index out of range.
    Text_GetRankTitle(5000, 0, out, 0, 8);
    EXPECT_EQ(At(game.memory, out), "");
}

// The encoder takes the address of a guest pointer, writes the bytes where that pointer leads and
// moves it past them. 0x1FFFFF is the most that four bytes can carry (21 bits) and is encoded
// though it lies above Unicode's 0x10FFFF; 0x200000 writes nothing and leaves the pointer alone.
TEST(Utf8Encoding, WritesOneToFourBytes)
{
    struct Case {
        uint32_t cp;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0x41, {0x41}},
        {0xE9, {0xC3, 0xA9}},
        {0x7FF, {0xDF, 0xBF}},
        {0x20AC, {0xE2, 0x82, 0xAC}},
        {0x1F600, {0xF0, 0x9F, 0x98, 0x80}},
        {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
        {0x200000, {}},
    };
    for (const Case& c : cases) {
        GameFixture game;
        GuestAddr buffer = game.memory.heap().alloc(8);
        for (uint32_t i = 0; i < 8; ++i)
            game.memory.write<uint8_t>(buffer + i, 0xEE);
        GuestAddr cursor = game.memory.heap().alloc(4);
        game.memory.write<uint32_t>(cursor, buffer);
        Text_EncodeUtf8(c.cp, cursor);
        EXPECT_EQ(game.memory.read<uint32_t>(cursor), buffer + uint32_t(c.bytes.size())) << c.cp;
        for (uint32_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(game.memory.read<uint8_t>(buffer + i), c.bytes[i]) << c.cp;
        // The fill byte after the last one written must survive, so no NUL is added; the caller
        // ends the string.
        EXPECT_EQ(game.memory.read<uint8_t>(buffer + uint32_t(c.bytes.size())), 0xEE) << c.cp;
    }
}

TEST(NumberedNames, NumberReplacesTheTemplatesStart)
{
    GameFixture game;
    ASSERT_EQ(Text_BuildNumberedNames(), 0);
    GuestAddr table = text::Globals().numberedNameTable;
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0000 shape"}, {42, "0042 shape"}, {9999, "9999 shape"}};
    for (auto [n, name] : cases)
        EXPECT_EQ(At(game.memory, game.memory.read<uint32_t>(table + 4 * n)), name);
}

// The number and the space after it take five characters, more than the template has. Reading two
// neighbouring entries shows that one name does not run into the next.
TEST(NumberedNames, ShortTemplateStillHoldsTheNumber)
{
    GameFixture game;
    GuestAddr shortTemplate = game.Text("ab");
    // The template pointer has to be replaced before the table is built from it.
    game.memory.write<uint32_t>(img::NumberedNameTemplate.addr, shortTemplate);
    ASSERT_EQ(Text_BuildNumberedNames(), 0);
    GuestAddr table = text::Globals().numberedNameTable;
    EXPECT_EQ(At(game.memory, game.memory.read<uint32_t>(table + 4 * 41)), "0041 ");
    EXPECT_EQ(At(game.memory, game.memory.read<uint32_t>(table + 4 * 42)), "0042 ");
}

// Numbers are replaced in place by the addresses of their names. A maximum of 0 means no limit, so
// the list then needs a 0 word or a word above 9,999 to end it; with a maximum of 2, the third
// word stays 3.
TEST(NumberedNames, ResolvingReplacesNumbersUpToTheEnd)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        int32_t max;
        std::vector<std::string> resolved; // "" keeps the word
    };
    const std::vector<Case> cases = {
        {"up to the 0 word", {1, 42, 0, 7}, 0, {"0001 shape", "0042 shape", "", ""}},
        {"first word 0", {0, 5}, 0, {"", ""}},
        {"maximum count", {1, 2, 3}, 2, {"0001 shape", "0002 shape", ""}},
        {"a word above 9,999 ends the list", {3, 10000, 4}, 0, {"0003 shape", "", ""}},
    };
    for (const Case& c : cases) {
        GameFixture game;
        ASSERT_EQ(Text_BuildNumberedNames(), 0);
        GuestAddr list = game.memory.heap().alloc(4 * uint32_t(c.words.size()));
        for (uint32_t i = 0; i < c.words.size(); ++i)
            game.memory.write<uint32_t>(list + 4 * i, c.words[i]);
        Text_ResolveNumberedNames(list, c.max);
        std::vector<uint32_t> first;
        for (uint32_t i = 0; i < c.words.size(); ++i) {
            uint32_t word = game.memory.read<uint32_t>(list + 4 * i);
            first.push_back(word);
            if (c.resolved[i].empty())
                EXPECT_EQ(word, c.words[i]) << c.name << " word " << i;
            else
                EXPECT_EQ(At(game.memory, word), c.resolved[i]) << c.name << " word " << i;
        }
        // A second pass must change nothing. A resolved first word is now an address above 9,999,
        // which ends the list at once.
        Text_ResolveNumberedNames(list, c.max);
        for (uint32_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(game.memory.read<uint32_t>(list + 4 * i), first[i]) << c.name << " again";
    }
}

TEST(NumberedNames, NothingResolvesWithoutTheTable)
{
    GameFixture game;
    GuestAddr list = game.memory.heap().alloc(8);
    game.memory.write<uint32_t>(list, 5);
    Text_ResolveNumberedNames(list, 0);
    EXPECT_EQ(game.memory.read<uint32_t>(list), 5u);
}

TEST(NumberedNames, StartUpListIsResolved)
{
    GameFixture game;
    ASSERT_EQ(Text_BuildNumberedNames(), 0);
    Text_ResolveInitNames();
    EXPECT_EQ(At(game.memory, game.memory.read<uint32_t>(img::InitNameList + 8)), "0042 shape");
    EXPECT_EQ(game.memory.read<uint32_t>(img::InitNameList + 12), 0u);
}

// The result is the difference of the words at offset 8 of two 16-byte rows, taken modulo 2^32:
// INT32_MIN - 1 comes out as INT32_MAX.
TEST(FrontEndRows, CompareThirdWordsWithWrap)
{
    const std::tuple<int32_t, int32_t, int32_t> cases[] = {
        {5, 3, 2}, {3, 5, -2}, {7, 7, 0}, {INT32_MIN, 1, INT32_MAX}};
    for (auto [a, b, result] : cases) {
        GameFixture game;
        GuestAddr rows = game.memory.heap().alloc(32);
        game.memory.write<int32_t>(rows + 8, a);
        game.memory.write<int32_t>(rows + 16 + 8, b);
        EXPECT_EQ(FrontEnd_CompareRows(rows, rows + 16), result) << a << " " << b;
    }
}

} // namespace

#include <string>

#include <gtest/gtest.h>

#include "runtime/host/utf8.h"

namespace vell::string {
namespace {

TEST(Utf8EqualCase, ComparesLettersIgnoringCase)
{
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    const Case cases[] = {
        {"default.xex", "DEFAULT.XEX", true},
        {"Default.Xex", "default.xex", true},
        {"default.xex", "default.xe", false},
        {"default.xex", "default.xexx", false},
        {"", "", true},
        {"", "a", false},
        {"a_b-1", "A_B-1", true},
        {"[", "{", false}, // 0x5B and 0x7B differ by 32 but are not letters
        {"@", "`", false},
        {"ÉTÉ.xex", "été.XEX", true},
        {"Ÿ", "ÿ", true},
        {"×", "÷", false},
        {"ΩΣ", "ωσ", true},
        {"ПРИВЕТ", "привет", true},
        {"Ёж", "ёЖ", true},
        {"Ā", "ā", true},
        {"Ĺ", "ĺ", true},
        {"İ", "ı", false},
        {"é", "e", false},
        {"\xff", "\xff", true}, // invalid bytes compare as themselves
        {"\xff", "\xfe", false},
        {"\xc3", "\xc3\xa9", false}, // a truncated sequence is one invalid byte
        {"a\xc3", "A\xc3", true},
        {"\xc0\xaf", "/", false}, // an overlong form is not the character
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_equal_case(c.a, c.b), c.equal)
            << ::testing::PrintToString(c.a) << " vs " << ::testing::PrintToString(c.b);
        EXPECT_EQ(utf8_equal_case(c.b, c.a), c.equal) << "symmetric";
    }
}

TEST(Utf8Prefix, CutsOnlyBetweenCharacters)
{
    struct Case {
        std::string text;
        size_t most;
        std::string kept;
    };
    const Case cases[] = {
        {"title", 5, "title"},
        {"title", 9, "title"},
        {"title", 3, "tit"},
        {"", 0, ""},
        {"aé", 2, "a"},  // é is two bytes
        {"a€b", 3, "a"}, // € is three
        {"a€b", 4, "a€"},
        {"😀", 3, ""}, // four
        {"😀x", 4, "😀"},
        {"\xff\xfe\xfd", 2, "\xff\xfe"}, // bytes that are not UTF-8 are cut as single ones
        {"a\xe2\x82", 2, "a\xe2"},       // a truncated sequence, too
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_prefix(c.text, c.most), c.kept)
            << ::testing::PrintToString(c.text) << " to " << c.most << " bytes";
}

} // namespace
} // namespace vell::string

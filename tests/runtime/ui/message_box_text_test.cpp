// The text of a message box, laid out in rows a box can show whole.
#include <string>

#include <gtest/gtest.h>

#include "runtime/ui/message_box.h"

namespace vell {
namespace {

// Rows of one letter, each as wide as given, one under the other.
std::string Rows(size_t rows, size_t width, char letter)
{
    // The break goes before each row except the first, so the text has no trailing newline, and
    // zero rows give an empty string.
    std::string text;
    for (size_t i = 0; i < rows; ++i)
        text += (i > 0 ? "\n" : "") + std::string(width, letter);
    return text;
}

TEST(MessageBoxText, LongLinesBreakAtSpacesAndTheTextsOwnBreaksStay)
{
    // At 20 columns, "/home/player/.local/" fills a row exactly, "share/quorvandelle/" takes 19,
    // and the 40 x's make two full rows.
    const std::string path = "/home/player/.local/share/quorvandelle/" + std::string(40, 'x');
    // The width in columns is counted in bytes of UTF-8, not in letters: "café café" is 9 letters
    // but 11 bytes, so it breaks at 10.
    struct Case {
        const char* what;
        std::string text;
        size_t columns;
        std::string shown;
    };
    // The limits are pinned from both sides. 100 w's at 10 columns would be ten rows, over the
    // eight a word may take, so four, a "..." row and four remain. 36 rows pass untouched, while
    // 40 become 35 and "...", which is again 36. In "ab/zzz…" the '/' would end a row at 3 of 10
    // columns, under half, so the word is cut at the width instead.
    const Case cases[] = {
        {"short", "Saved.", 10, "Saved."},
        {"exactly the width", "0123456789", 10, "0123456789"},
        {"broken at the last space within the width", "one two three four", 10,
         "one two\nthree four"},
        {"the spaces at a break go", "one two    three", 8, "one two\nthree"},
        {"the text's own breaks stay", "first line\n\nsecond one here", 10,
         "first line\n\nsecond one\nhere"},
        {"a path wider than a row takes rows of its own, broken after its folders' names",
         "The folder " + path + " is full.", 20,
         "The folder\n/home/player/.local/\nshare/quorvandelle/\n" + std::string(20, 'x') + "\n" +
             std::string(20, 'x') + "\nis full."},
        {"a long word alone, broken at the width", std::string(25, 'y'), 10,
         "yyyyyyyyyy\nyyyyyyyyyy\nyyyyy"},
        {"a '/' that would leave a row less than half full is no place to break",
         "ab/" + std::string(20, 'z'), 10, "ab/zzzzzzz\nzzzzzzzzzz\nzzz"},
        {"a word broken at the width keeps its characters whole",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 5, "\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9"},
        {"a row narrower than a character still takes one", "\xe2\x82\xac\xe2\x82\xac", 1,
         "\xe2\x82\xac\n\xe2\x82\xac"},
        {"a word of more than eight rows keeps its first and last four", std::string(100, 'w'), 10,
         Rows(4, 10, 'w') + "\n...\n" + Rows(4, 10, 'w')},
        {"a text of more than 36 rows keeps its first 35", Rows(40, 3, 'r'), 10,
         Rows(35, 3, 'r') + "\n..."},
        {"a text of 36 rows stays whole", Rows(36, 3, 'r'), 10, Rows(36, 3, 'r')},
        {"empty", "", 10, ""},
        {"a break at the end", "end\n", 10, "end\n"},
        {"several characters of one letter stay whole", "caf\xc3\xa9 caf\xc3\xa9 caf\xc3\xa9", 10,
         "caf\xc3\xa9\ncaf\xc3\xa9\ncaf\xc3\xa9"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing case by its
    // description.
    for (const Case& c : cases)
        EXPECT_EQ(WrapForMessageBox(c.text, c.columns), c.shown) << c.what;
}

} // namespace
} // namespace vell

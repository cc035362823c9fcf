// The text of a message box, laid out in rows a box can show whole.
#include <string>

#include <gtest/gtest.h>

#include "runtime/ui/message_box.h"

namespace vell {
namespace {

TEST(MessageBoxText, LongLinesBreakAtSpacesAndTheTextsOwnBreaksStay)
{
    const std::string path = "/home/player/.local/share/quorvandelle/" + std::string(40, 'x');
    struct Case {
        const char* what;
        std::string text;
        size_t columns;
        std::string shown;
    };
    const Case cases[] = {
        {"short", "Saved.", 10, "Saved."},
        {"exactly the width", "0123456789", 10, "0123456789"},
        {"broken at the last space within the width", "one two three four", 10,
         "one two\nthree four"},
        {"the spaces at a break go", "one two    three", 8, "one two\nthree"},
        {"the text's own breaks stay", "first line\n\nsecond one here", 10,
         "first line\n\nsecond one\nhere"},
        {"a word wider than a row keeps a row of its own", "The folder " + path + " is full.", 20,
         "The folder\n" + path + "\nis full."},
        {"a long word alone", path, 20, path},
        {"empty", "", 10, ""},
        {"a break at the end", "end\n", 10, "end\n"},
        {"several characters of one letter stay whole", "caf\xc3\xa9 caf\xc3\xa9 caf\xc3\xa9", 10,
         "caf\xc3\xa9\ncaf\xc3\xa9\ncaf\xc3\xa9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapForMessageBox(c.text, c.columns), c.shown) << c.what;
}

} // namespace
} // namespace vell

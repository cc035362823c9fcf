/*
 * Checks the parsers for three text formats (a string table of NUL-ended fields, a list of lines
 * and titled records) and the loading of such texts from image sections. Most tests place a text
 * in guest memory, run one parser over it and follow the resulting guest addresses back to
 * strings. The string table goes to a fixed guest address, whereas the caller supplies the line
 * index, and the record parser hands back the address of its array. The last test runs the whole
 * start-up load on the sample data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/hresult.h"
#include "game/text/sections.h"
#include "game/text/text_records.h"
#include "tests/game/text/text_test_util.h"
#include "tests/support/game_fixture.h"

namespace {

using text_test::At;
using text_test::Place;
using vell::GuestAddr;
using vell::test::GameFixture;

// The UTF-8 byte order mark, three bytes long. Alone it makes a section too short to hold a table.
const std::string kBom = "\xEF\xBB\xBF";

// A row of NUL-ended fields and its line feed.
std::string Row(const std::vector<std::string>& fields)
{
    std::string row;
    // The NUL is added as a char, because appending the literal "\0" would add nothing.
    // Row({"K2"}) is therefore four bytes: K, 2, NUL and line feed.
    for (const std::string& f : fields)
        row += f + '\0';
    return row + '\n';
}

std::string Table(const std::vector<std::string>& rows)
{
    // The header has the key and eight columns. It is skipped and not counted, so a table with
    // only this row parses to 0.
    std::string text = kBom + Row({"key", "a", "b", "c", "d", "e", "f", "g", "h"});
    for (const std::string& r : rows)
        text += r;
    return text;
}

// A table read to its end returns its rows times eight: two rows give 16. Malformed rows (too many
// fields, a missing NUL or line feed) give -1, and a row with no key gives -2. Either way the rows
// before the stop stay filled, and nothing after it is read into the table.
TEST(StringTable, ParsesRowsAndReportsBrokenOnes)
{
    const std::string full = Row({"K1", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"});
    const std::string keyOnly = Row({"K2"});
    const std::string gaps = Row({"K3", "x", "", "y"});
    const std::string tenFields = Row({"K", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    std::string twentyOne;
    for (int i = 0; i < 21; ++i)
        twentyOne += std::string("f") + '\0';
    struct Case {
        const char* name;
        std::string text;
        int32_t result;
        // Expected texts of rows 0 and 1, eight columns each ("<null>": no entry).
        std::vector<std::string> row0, row1;
    };
    // Rows that were not reached must have no entries, which differs from a row with empty fields,
    // where the key stands in.
    const std::vector<std::string> none(8, "<null>");
    const std::vector<Case> cases = {
        {"two good rows",
         Table({full, keyOnly}),
         16,
         {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"},
         std::vector<std::string>(8, "K2")},
        {"empty fields show the key",
         Table({gaps}),
         8,
         {"x", "K3", "y", "K3", "K3", "K3", "K3", "K3"},
         none},
        {"ten fields stop the table",
         Table({full, tenFields, keyOnly}),
         -1,
         {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"},
         none},
        {"a bare line feed ends the table", Table({keyOnly, "\n", full}), -2,
         std::vector<std::string>(8, "K2"), none},
        {"an empty key ends the table", Table({Row({"", "a"})}), -2, none, none},
        {"too many fields", Table({twentyOne + "\n"}), -1, none, none},
        {"a field without its NUL at the end", Table({"K9"}), -1, none, none},
        {"a row without its line feed at the end", Table({keyOnly, std::string("K\0", 2)}), -1,
         std::vector<std::string>(8, "K2"), none},
        {"header only", Table({}), 0, none, none},
        {"shorter than four bytes", kBom, 0, none, none},
    };
    for (const Case& c : cases) {
        // The table's address is the same for every case, so each one needs a new game to start
        // without the last case's rows.
        GameFixture game;
        // No padding: a parser that reads past the section runs into bytes it
        // would have to treat as the section's.
        GuestAddr text = Place(game.memory, c.text, 0);
        int32_t result =
            Text_ParseStringTable(uint32_t(c.text.size()), text, text::kStringTableAddr, 8);
        EXPECT_EQ(result, c.result) << c.name;
        for (uint32_t col = 0; col < 8; ++col) {
            EXPECT_EQ(At(game.memory, text::StringTableText(0, col)), c.row0[col]) << c.name;
            EXPECT_EQ(At(game.memory, text::StringTableText(1, col)), c.row1[col]) << c.name;
        }
    }
}

// The table holds 177 rows. Of the 200 given, the last 23 are dropped without an error code, and
// the result is 177 x 8 = 1416. Row 176 is the last to be stored, and its empty second column
// shows its key.
TEST(StringTable, StopsAtItsLastRow)
{
    GameFixture game;
    std::vector<std::string> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back(Row({"R" + std::to_string(i), "x"}));
    std::string section = Table(rows);
    GuestAddr text = Place(game.memory, section, 0);
    EXPECT_EQ(Text_ParseStringTable(uint32_t(section.size()), text, text::kStringTableAddr, 8),
              177 * 8);
    EXPECT_EQ(At(game.memory, text::StringTableText(176, 0)), "x");
    EXPECT_EQ(At(game.memory, text::StringTableText(176, 1)), "R176");
}

// Indexing takes two steps: Text_CountLines gives the capacity, then Text_IndexLines fills at most
// that many entries. Two line feeds in a row act as a single break, while two CR LF pairs leave an
// empty line between them. A break at the end adds no line, and a leading byte order mark is not
// part of the first.
TEST(LineList, SplitsAtBreaks)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"a\n\nb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\xEF\xBB\xBFx\ny\n", {"x", "y"}},
        {"one line", {"one line"}},
        {"a\r\nb\r\n", {"a", "b"}},
        // Breaks of CR alone are more lines than line feeds: the index holds
        // only what it was sized for.
        {"a\rb\rc", {"a"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        GameFixture game;
        GuestAddr text = Place(game.memory, c.text);
        int32_t capacity = Text_CountLines(text, uint32_t(c.text.size()));
        GuestAddr index = game.memory.heap().alloc(4 * uint32_t(capacity) + 4);
        // A guard word just past the capacity: it must be unchanged after indexing, even when the
        // text has more breaks than were counted.
        game.memory.write<uint32_t>(index + 4 * uint32_t(capacity), 0xDDDDDDDD);
        int32_t lines = Text_IndexLines(uint32_t(c.text.size()), text, index, capacity);
        ASSERT_EQ(lines, int32_t(c.lines.size())) << c.text;
        // Each entry must read as a string of its own, so the break after a line has to have
        // become its end.
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(At(game.memory, game.memory.read<uint32_t>(index + 4 * uint32_t(i))),
                      c.lines[i]);
        EXPECT_EQ(game.memory.read<uint32_t>(index + 4 * uint32_t(capacity)), 0xDDDDDDDDu);
    }
}

// The first line is a header and may carry the count. After it each record is a title line and a
// body that runs to a "#", keeping its line breaks: "body a\r\n#" gives "body a\r\n". With a count
// of 3 and one record in the text, the array still has three entries, the last two with empty
// texts. A count that is zero, negative or absent after the keyword gives no records.
TEST(TitledRecords, ParsesTitlesAndBodies)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> titles;
        std::vector<std::string> bodies; // up to the "#"
    };
    const std::vector<Case> cases = {
        {"no keyword: one record, titled by the second line",
         kBom + "header\r\nTitle\r\nBody text#\r\n",
         {"Title"},
         {"Body text"}},
        {"the keyword gives the count",
         kBom + "ItemCount: 2\r\nA\r\nbody a\r\n#\r\nB\r\nbody b#\r\n",
         {"A", "B"},
         {"body a\r\n", "body b"}},
        {"an empty body starts at the #", kBom + "h\r\nT\r\n#\r\n", {"T"}, {""}},
        {"fewer records than the count",
         kBom + "ItemCount: 3\r\nA\r\nx#\r\n",
         {"A", "", ""},
         {"x", "", ""}},
        {"a zero count", kBom + "ItemCount: 0\r\nA\r\nx#\r\n", {}, {}},
        {"a negative count", kBom + "ItemCount: -4\r\nA\r\nx#\r\n", {}, {}},
        {"no number after the keyword", kBom + "ItemCount", {}, {}},
    };
    for (const Case& c : cases) {
        GameFixture game;
        GuestAddr text = Place(game.memory, c.text, 32);
        GuestAddr out = game.memory.heap().alloc(4);
        int32_t count = Text_ParseRecordSection(text, out);
        ASSERT_EQ(count, int32_t(c.titles.size())) << c.name;
        GuestAddr array = game.memory.read<uint32_t>(out);
        // With no records there is no array to look into, so its address is not checked.
        if (count == 0)
            continue;
        ASSERT_NE(array, 0u) << c.name;
        for (int32_t i = 0; i < count; ++i) {
            const auto* record = game.memory.as<text::TitledRecord>(array + 8 * uint32_t(i));
            EXPECT_EQ(At(game.memory, record->title), c.titles[size_t(i)]) << c.name;
            std::string body = At(game.memory, record->body);
            // The body string may go on past its "#", so only the part before it is compared. If
            // there is none, find returns npos and the whole string is taken.
            EXPECT_EQ(body.substr(0, body.find('#')), c.bodies[size_t(i)]) << c.name;
        }
    }
}

// The output word is overwritten with 0, so the old value cannot be mistaken for an array.
TEST(TitledRecords, NullCopyGivesNoRecords)
{
    GameFixture game;
    GuestAddr out = game.memory.heap().alloc(4);
    game.memory.write<uint32_t>(out, 0x1234);
    EXPECT_EQ(Text_ParseRecordSection(0, out), 0);
    EXPECT_EQ(game.memory.read<uint32_t>(out), 0u);
}

// A failed load leaves the output word as it was, unlike the record parser, which clears it. The
// two loaders report failure differently: 1 from the first, E_FAIL from the second.
TEST(ImageSections, MissingSectionsAreReported)
{
    GameFixture game;
    GuestAddr name = game.Text("nosuch");
    GuestAddr out = game.memory.heap().alloc(4);
    game.memory.write<uint32_t>(out, 0x1234);
    EXPECT_EQ(Text_LoadImageSection(name, out, -1, 1), 1);
    EXPECT_EQ(Text_LoadSectionCopy(name, out), E_FAIL);
    EXPECT_EQ(game.memory.read<uint32_t>(out), 0x1234u);
}

TEST(ImageSections, StartUpLoadsTheSampleTexts)
{
    GameFixture game;
    text::LoadTextSections();
    const text::TextStateText& fields = text::TextFields();
    EXPECT_EQ(fields.language, 1);
    EXPECT_NE(fields.stringTableText, 0u);
    for (uint32_t i = 0; i < img::kRecordSectionCount; ++i) {
        // English has nine pages, from steering to the interlude; the other
        // languages three sample pages. Each title ends with its page's
        // number and the count.
        ASSERT_EQ(fields.recordCounts[i], i == 0 ? 9 : 3) << i;
        const auto* records = game.memory.as<text::TitledRecord>(fields.recordLists[i]);
        // Records are indexed from 0 but titles count pages from 1, so records[2] ends in 3/9 or
        // 3/3.
        EXPECT_EQ(At(game.memory, records[2].title),
                  i == 0 ? std::string("Scoring  3/9")
                         : "Help " + std::to_string(i) + " page 2  3/3");
        if (i == 0) {
            EXPECT_EQ(At(game.memory, records[8].title), "The interlude  9/9");
        }
    }
    // Row 107 holds the title of rank 0, the start of the rows from which rank titles are read.
    EXPECT_EQ(At(game.memory, text::StringTableText(107, 0)), "Novice I");
    EXPECT_EQ(At(game.memory, text::StringTableText(5, 1)), "ROW_5");
    ASSERT_EQ(fields.lineCount, 8);
    GuestAddr index = text::Globals().lineIndex;
    EXPECT_EQ(At(game.memory, game.memory.read<uint32_t>(index + 4 * 2)), "");
    EXPECT_EQ(At(game.memory, game.memory.read<uint32_t>(index + 4 * 3)), "1Programming");
}

} // namespace

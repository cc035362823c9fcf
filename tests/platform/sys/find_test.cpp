/*
 * Checks file searches by listing a small host folder through guest paths. The fixture writes the
 * folder; its listing helper starts a search with Sys_FindFirstFile, steps it with
 * Sys_FindNextFile into one guest record, and copies each result out for comparison. The searches
 * live in the handle table of the fixture's memory, so one test counts handles to see that a
 * finished or refused search leaves none behind. MatchWildcard is also tested directly, without
 * files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/sys_files.h"
#include "platform/sys/sys_find.h"
#include "tests/platform/sys/data_roots_fixture.h"

namespace {

using namespace vell;
using namespace vell::sys;
namespace fs = std::filesystem;

struct FindFixture : test::DataRootsFixture {
    FindFixture()
    {
        // Mixed case in the names shows that ordering and matching ignore case, and the lengths
        // identify the records: A.JPG holds 1 byte, d.jpeg 4.
        const fs::path folder = roots.gameData / "Qiv";
        WriteHostFile(folder / "b.jpg", "bb");
        WriteHostFile(folder / "A.JPG", "a");
        WriteHostFile(folder / "c.png", "ccc");
        WriteHostFile(folder / "d.jpeg", "dddd");
        WriteHostFile(folder / "noext", "e");
        // A folder with a file's extension: *.jpg has to list it too, and only its attributes tell
        // it from a file.
        fs::create_directories(folder / "e.jpg");
    }

    struct Found {
        std::string name;
        uint32_t size;
        uint32_t attributes;
    };

    // Lists a pattern the way the game does: first, then next until FALSE.
    std::vector<Found> List(const std::string& pattern)
    {
        std::vector<Found> out;
        GuestAddr data = memory.heap().alloc(sizeof(GuestFindData));
        uint32_t search = Sys_FindFirstFile(Text(pattern), data);
        if (search == kInvalidHandle)
            return out;
        do {
            // The same guest record is refilled by every call, so the name, size and attributes
            // are copied out before the next one.
            auto* record = memory.as<GuestFindData>(data);
            out.push_back({record->fileName, record->sizeLow, record->attributes});
        } while (Sys_FindNextFile(search, data));
        return out;
    }
    std::vector<std::string> Names(const std::string& pattern)
    {
        std::vector<std::string> names;
        for (const Found& f : List(pattern))
            names.push_back(f.name);
        return names;
    }
};

TEST(SysFind, PatternsListInNameOrderIgnoringCase)
{
    FindFixture f;
    using Names = std::vector<std::string>;
    struct Case {
        const char* pattern;
        Names names;
    };
    const Case cases[] = {
        {"game:\\Qiv\\*.jpg", {"A.JPG", "b.jpg", "e.jpg"}},
        {"game:\\qiv\\*.JPG", {"A.JPG", "b.jpg", "e.jpg"}},
        {"game:\\Qiv\\*.jp*", {"A.JPG", "b.jpg", "d.jpeg", "e.jpg"}},
        {"game:\\Qiv\\?.png", {"c.png"}},
        {"game:\\Qiv\\*", {"A.JPG", "b.jpg", "c.png", "d.jpeg", "e.jpg", "noext"}},
        {"game:\\Qiv\\*.*", {"A.JPG", "b.jpg", "c.png", "d.jpeg", "e.jpg", "noext"}},
        {"game:\\Qiv\\b.jpg", {"b.jpg"}},
        {"game:\\Qiv\\*.gif", {}},
        {"game:\\Missing\\*.jpg", {}},
        {"game:\\Qiv\\", {}},
        {"game:\\..\\*", {}},
        {"nodevice", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.Names(c.pattern), c.names) << c.pattern;
}

TEST(SysFind, RecordsCarrySizesAndKinds)
{
    FindFixture f;
    // In name order, index 0 is A.JPG, index 3 is d.jpeg and index 4 is the folder e.jpg.
    auto found = f.List("game:\\Qiv\\*");
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found[0].size, 1u);
    EXPECT_EQ(found[0].attributes, kAttributeNormal);
    EXPECT_EQ(found[3].size, 4u);
    EXPECT_EQ(found[4].attributes, kAttributeDirectory);
}

TEST(SysFind, SearchIsReclaimedAtItsEnd)
{
    FindFixture f;
    const size_t before = f.memory.handles().count();
    GuestAddr data = f.memory.heap().alloc(sizeof(GuestFindData));
    uint32_t search = Sys_FindFirstFile(f.Text("game:\\Qiv\\*.png"), data);
    ASSERT_NE(search, kInvalidHandle);
    EXPECT_EQ(f.memory.handles().count(), before + 1);
    // Only c.png matches, so the second call already ends the search; a further call on the ended
    // handle again returns 0.
    EXPECT_EQ(Sys_FindNextFile(search, data), 0u);
    EXPECT_EQ(f.memory.handles().count(), before) << "the ended search holds no handle";
    EXPECT_EQ(Sys_FindNextFile(search, data), 0u);
    EXPECT_EQ(Sys_FindFirstFile(f.Text("game:\\Qiv\\*.png"), 0x20000000), kInvalidHandle)
        << "no record to fill";
    EXPECT_EQ(f.memory.handles().count(), before);
}

TEST(SysFind, Wildcards)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A star may stand for nothing, *.* accepts a name with no dot, and a pattern must cover the
    // whole name: *a*b takes xaxxb but not xaxxbz.
    const Case cases[] = {
        {"*", "", true},         {"*", "abc", true},        {"*.*", "noext", true},
        {"a*c", "abbbc", true},  {"a*c", "abcd", false},    {"*.jpg", "x.JPG", true},
        {"?", "", false},        {"??", "ab", true},        {"a?c", "abc", true},
        {"*a*b", "xaxxb", true}, {"*a*b", "xaxxbz", false}, {"abc", "ABC", true},
        {"", "", true},          {"", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

} // namespace

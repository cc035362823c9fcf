#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/world/image_layout_world.h"
#include "tests/game/world/world_fixture.h"

namespace {

// The letters a level script releases in counted batches.
std::set<char> SpawnedLetters(const std::string& script)
{
    std::set<char> letters;
    for (size_t p = 0; p < script.size();) {
        int count = 0;
        while (p < script.size() && script[p] >= '0' && script[p] <= '9')
            count = count * 10 + (script[p++] - '0');
        if (p >= script.size())
            break;
        const char c = script[p];
        if (c == '#')
            p += 5;
        else if (c == '+' || c == '_')
            p += 2;
        else {
            if (c >= 'A' && c <= 'Z' && count >= 1)
                letters.insert(c);
            p += 1;
        }
    }
    return letters;
}

// The scripts of one level table, up to its first empty entry (where the
// level number wraps); the timed table starts at entry 1.
std::vector<std::string> Scripts(world_test::WorldFixture& f, bool timed)
{
    std::vector<std::string> scripts;
    for (uint32_t i = timed ? 1 : 0; i < img::kLevelTableSize; ++i) {
        const uint32_t script = timed ? img::LevelTableTimed[i] : img::LevelTableUntimed[i];
        if (script == 0)
            break;
        scripts.push_back(f.memory.readString(script));
    }
    return scripts;
}

// Each variant's levels, taken together, release every letter A to N, so a
// run of either meets every target type: the type each letter lands as and
// the types its behaviour turns into.
TEST(SampleLevels, EachVariantUsesEveryTargetType)
{
    world_test::WorldFixture f;
    const std::set<int> landing[] = {{0, 1, 3, 4}, {2, 5, 6}, {7},  {0, 1, 3, 4}, {8, 7},
                                     {8, 7},       {9},       {7},  {9},          {10},
                                     {10},         {11},      {11}, {2, 5, 6}};
    for (bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "timed" : "untimed");
        const std::vector<std::string> scripts = Scripts(f, timed);
        EXPECT_GE(scripts.size(), timed ? 6u : 10u) << "levels before the table wraps";
        std::set<char> letters;
        for (const std::string& script : scripts)
            for (char c : SpawnedLetters(script))
                letters.insert(c);
        std::set<int> types;
        for (char c : letters)
            if (c - 'A' < 14)
                types.insert(landing[c - 'A'].begin(), landing[c - 'A'].end());
        EXPECT_EQ(types.size(), 12u);
        for (char c = 'A'; c <= 'N'; ++c)
            EXPECT_TRUE(letters.count(c)) << "no level releases letter " << c;
    }
}

// What the interpreter relies on and does not check: at most five repeats,
// 31 commits and 32 events a level, no ')' before a '(', '#' and counted
// spawns only with letters A to Z, and the ':' met at the start of a step
// (behind a counted spawn or a finished repeat).
TEST(SampleLevels, ScriptsStayWithinTheInterpretersLimits)
{
    world_test::WorldFixture f;
    for (bool timed : {false, true}) {
        for (const std::string& script : Scripts(f, timed)) {
            SCOPED_TRACE(script);
            int repeats = 0, commits = 0, events = 0;
            bool endsAStep = false;
            size_t p = 0;
            for (; p < script.size() && script[p] != ':';) {
                int count = 0;
                bool counted = false;
                while (p < script.size() && script[p] >= '0' && script[p] <= '9') {
                    count = count * 10 + (script[p++] - '0');
                    counted = true;
                }
                ASSERT_LT(p, script.size()) << "a count at the end";
                const char c = script[p];
                endsAStep = false;
                if (c == '#') {
                    ASSERT_LE(p + 5, script.size());
                    EXPECT_TRUE(script[p + 1] >= 'A' && script[p + 1] <= 'Z');
                    p += 5;
                } else if (c == '+' || c == '_') {
                    ASSERT_LT(p + 1, script.size());
                    EXPECT_TRUE(script[p + 1] >= 'a' && script[p + 1] <= 'x')
                        << "word " << script[p + 1];
                    p += 2;
                    if (p < script.size() && script[p] == '!') {
                        ++commits;
                        ++events;
                        ++p;
                    }
                } else if (c == '(') {
                    ++repeats;
                    ++p;
                } else if (c == ')') {
                    EXPECT_GT(repeats, 0) << "')' before '('";
                    endsAStep = true;
                    ++p;
                } else if (c == '?' || c == '@') {
                    ++events;
                    ++p;
                } else if (c == ';' || c == '~') {
                    ++p;
                } else {
                    if (counted && count >= 1) {
                        EXPECT_TRUE(c >= 'A' && c <= 'Z') << "spawn of " << c;
                        endsAStep = true;
                    }
                    ++p;
                }
            }
            EXPECT_EQ(p + 1, script.size()) << "the script ends with its only ':'";
            EXPECT_TRUE(endsAStep) << "':' behind a counted spawn or a finished repeat";
            EXPECT_LE(repeats, 5);
            EXPECT_LE(commits, 31);
            EXPECT_LE(events, 32);
        }
    }
}

TEST(SampleLevels, EveryTargetTypeHasAMarkerPicture)
{
    world_test::WorldFixture f;
    for (uint32_t type = 0; type < img::MarkerPictures.size(); ++type) {
        const uint32_t picture = img::MarkerPictures[type];
        ASSERT_NE(picture, 0u) << "type " << type;
        const uint8_t* bytes = f.memory.as<uint8_t>(picture);
        EXPECT_GT(bytes[0] * bytes[1], 0) << "type " << type;
        int set = 0;
        for (int i = 0; i < bytes[0] * bytes[1]; ++i)
            set += bytes[2 + i] != 0;
        EXPECT_GT(set, 0) << "type " << type;
    }
}

} // namespace

#include <gtest/gtest.h>

#include <set>
#include <string>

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

TEST(SampleLevels, UseEveryTargetType)
{
    world_test::WorldFixture f;
    std::set<char> letters;
    for (uint32_t i = 0; i < img::kLevelTableSize; ++i) {
        for (uint32_t script : {uint32_t(img::LevelTableTimed[i]), uint32_t(img::LevelTableUntimed[i])})
            if (script != 0)
                for (char c : SpawnedLetters(f.memory.readString(script)))
                    letters.insert(c);
    }
    // The type each letter lands as, and the types its behaviour turns into.
    const std::set<int> landing[] = {{0, 1, 3, 4}, {2, 5, 6}, {7}, {0, 1, 3, 4}, {8, 7}, {8, 7}, {9},
                                     {7},          {9},       {10}, {10},        {11},   {11},  {2, 5, 6}};
    std::set<int> types;
    for (char c : letters)
        if (c - 'A' < 14)
            types.insert(landing[c - 'A'].begin(), landing[c - 'A'].end());
    EXPECT_EQ(types.size(), 12u);
    for (char c = 'A'; c <= 'N'; ++c)
        EXPECT_TRUE(letters.count(c)) << "no sample level releases letter " << c;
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

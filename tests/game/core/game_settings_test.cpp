/*
 * Exercises gathering the game settings from the start-up words and storing them, in the guest
 * state block and in a text file. Each test fills guest memory, calls the code and then reads back
 * the record, the state fields or the file. The fixture maps the guest's cache root to a temporary
 * folder, so a guest path and a host path name the same file. The data roots are shared by the
 * process, so the fixture resets them when it ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/core/game_settings.h"
#include "game/core/game_state.h"
#include "game/core/image_layout_main.h"
#include "runtime/kernel/data_roots.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_folder.h"

namespace {

using namespace vell;
namespace fs = std::filesystem;

struct SettingsFixture : test::GameStateFixture {
    SettingsFixture()
    {
        // The members below are initialized before this body runs, folder before base, so base
        // already names the temporary folder here.
        fs::create_directories(base / "cache");
        kernel::SetDataRoots({base / "game", base / "user", base / "cache"});
        record = memory.heap().alloc(4 * kGameSettingsWords);
        path = Text("cache:\\settings.txt");
    }
    // The roots are reset while the folder still exists, because members are destroyed only after
    // this body.
    ~SettingsFixture() { kernel::SetDataRoots({}); }
    int32_t Word(uint32_t i) const { return memory.read<int32_t>(record + 4 * i); }
    void SetStartupWord(uint32_t offset, uint32_t value)
    {
        memory.write<uint32_t>(img::TitleStartupData + offset, value);
    }
    std::string File() const
    {
        // Binary mode keeps the bytes as written, so sizes can be compared. A file that is absent
        // reads as an empty string.
        std::ifstream in(base / "cache" / "settings.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TestFolder folder{"vell-settings"};
    fs::path base = folder.path();
    GuestAddr record = 0;
    GuestAddr path = 0;
};

TEST(GameSettings, ThePercentWordIsKeptInsideItsRangeAndElseReplacedEverywhere)
{
    const struct {
        uint32_t word;
        // The bounds 50 and 200 are themselves kept, while 49, 201 and -5 give 100.
        int32_t kept;
    } cases[] = {{49, 100}, {50, 50}, {200, 200}, {201, 100}, {uint32_t(-5), 100}};
    for (const auto& c : cases) {
        SettingsFixture f;
        f.SetStartupWord(0x34, c.word);
        GameSettings_Gather(f.record);
        EXPECT_EQ(f.Word(12), c.kept) << c.word;
        // The replacement is written back to the start-up word as well, so both places must agree.
        EXPECT_EQ(f.memory.read<int32_t>(img::TitleStartupData + 0x34), c.kept) << c.word;
    }
}

TEST(GameSettings, TheRecordTakesTheStartUpWordsInItsOrder)
{
    SettingsFixture f;
    // Each word carries its own offset, so a record value tells its source: 1044 came from offset
    // 44 (0x2C).
    for (uint32_t offset = 0; offset < img::kTitleStartupDataSize; offset += 4)
        f.SetStartupWord(offset, 1000 + offset);
    f.memory.write<float>(img::TitleStartupData + 0x0C, 2.5f);
    // The pattern would put 1052 here, which is out of range and would become 100. 120 passes
    // unchanged.
    f.SetStartupWord(0x34, 120);
    GameSettings_Gather(f.record);
    const int32_t expected[17] = {int32_t(img::TitleStartupExtraWords[2]),
                                  1000,
                                  1004,
                                  int32_t(img::TitleStartupExtraWords[0]),
                                  0,
                                  1008,
                                  1020,
                                  1044,
                                  1032,
                                  1036,
                                  int32_t(2.5f * img::SettingsFloatFactor()),
                                  1040,
                                  120,
                                  1048,
                                  int32_t(img::TitleStartupExtraWords[1]),
                                  1056,
                                  1060};
    for (uint32_t i = 0; i < 17; ++i)
        EXPECT_EQ(f.Word(i), expected[i]) << "word " << i;
    for (uint32_t i = 17; i < kGameSettingsWords; ++i)
        EXPECT_EQ(f.Word(i), 0) << "word " << i;

    // A float beyond the integers saturates.
    f.memory.write<float>(img::TitleStartupData + 0x0C, 1e30f);
    GameSettings_Gather(f.record);
    EXPECT_EQ(f.Word(10), 0x7FFFFFFF);
}

TEST(GameSettings, StoringKeepsTheRecordDerivesTheFlagAndRewritesTheFile)
{
    SettingsFixture f;
    for (uint32_t i = 0; i < kGameSettingsWords; ++i)
        f.memory.write<int32_t>(f.record + 4 * i, int32_t(10 + i));
    // Word 16 holds 26 here and the flag becomes 1; below it holds 0 and the flag becomes 0.
    EXPECT_EQ(Game_StoreSettings(f.path, f.record), 0);
    EXPECT_EQ(f.state[gs::SettingsDerivedFlag], 1);
    EXPECT_EQ(f.state[gs::GameSettings][23], 33);
    const std::string first = f.File();
    EXPECT_NE(first.find("10 "), std::string::npos) << first;

    for (uint32_t i = 0; i < kGameSettingsWords; ++i)
        f.memory.write<int32_t>(f.record + 4 * i, int32_t(70 + i));
    f.memory.write<int32_t>(f.record + 4 * 16, 0);
    EXPECT_EQ(Game_StoreSettings(f.path, f.record), 0);
    EXPECT_EQ(f.state[gs::SettingsDerivedFlag], 0);
    const std::string second = f.File();
    // An appended file would still hold the first run's text.
    EXPECT_EQ(second.find("10 "), std::string::npos) << "only the second run's values remain";
    EXPECT_NE(second.find("70 "), std::string::npos);
    // Seventeen fixed texts of 512 bytes in all, and the values of the run.
    EXPECT_GT(second.size(), 512u);
    EXPECT_EQ(second.substr(0, 1), "#");
    EXPECT_NE(second.find("9"), std::string::npos) << "the constant piece";
}

TEST(GameSettings, AFileThatCannotBeCreatedIsSkipped)
{
    SettingsFixture f;
    GameSettings_Gather(f.record);
    // The parent folders do not exist, and storing reports 1 instead of 0.
    EXPECT_EQ(Game_StoreSettings(f.Text("cache:\\no\\such\\folder\\settings.txt"), f.record), 1);
    EXPECT_EQ(f.state[gs::GameSettings][1], int32_t(f.memory.read<uint32_t>(img::TitleStartupData)))
        << "the record is kept all the same";
}

} // namespace

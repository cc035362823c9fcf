#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/core/game_state.h"
#include "game/core/game_state_fields.h"
#include "game/render/texture_record.h"
#include "game/text/file_textures.h"
#include "platform/gfx/image_decode.h"
#include "tests/game/text/text_fixture.h"
#include "tests/support/game_fixture.h"

namespace {

using text_test::TextFixture;
namespace fs = std::filesystem;

// The sample data: the fixed picture Media/qv.png and 41 pictures in the
// default folder Media/Qiv.
constexpr int32_t kSamplePictures = 41;

struct FileTextureFixture : TextFixture {
    void SetFolder(const std::string& name)
    {
        auto folder = Game_State()[gs::ImageFolderName];
        std::fill(folder.begin(), folder.end(), uint8_t(0));
        std::copy(name.begin(), name.end(), folder.begin());
    }
    // A folder of n copies of one sample picture.
    void FillFolder(const std::string& name, int n)
    {
        fs::create_directories(root / "Media" / name);
        const auto& picture = vell::test::SampleData().files.at("Media/Qiv/picture01.png");
        for (int i = 0; i < n; ++i) {
            char file[32];
            std::snprintf(file, sizeof(file), "p%03d.png", i);
            std::ofstream(root / "Media" / name / file, std::ios::binary)
                .write(reinterpret_cast<const char*>(picture.data()),
                       std::streamsize(picture.size()));
        }
    }
    uint32_t Handle(uint32_t slot) { return Game_State()[gs::FileTextureHandles][slot]; }
    int32_t Count() { return Game_State()[gs::FileTextureCount]; }
};

TEST(FileTextures, FixedPictureThenTheFolderInListingOrder)
{
    FileTextureFixture game;
    LoadFileTextures();
    ASSERT_EQ(game.Count(), 1 + kSamplePictures);
    for (uint32_t slot = 0; slot <= uint32_t(kSamplePictures); ++slot) {
        EXPECT_NE(game.Handle(slot), 0u) << slot;
        auto* record = game.memory.as<TextureRecord>(Game_State().addressOf(gs::FileTextures) +
                                                     slot * gs::kTextureRecordSize);
        EXPECT_EQ(uint32_t(record->texture), game.Handle(slot));
    }
    EXPECT_EQ(game.Handle(kSamplePictures + 1), 0u);

    ReleaseFileTextures();
    for (uint32_t slot = 0; slot < text::kFileTextureSlots; ++slot)
        EXPECT_EQ(game.Handle(slot), 0u);
    auto* first = game.memory.as<TextureRecord>(Game_State().addressOf(gs::FileTextures));
    EXPECT_EQ(uint32_t(first->texture), 0u);
}

TEST(FileTextures, WithoutTheFixedPictureSlotZeroStaysEmpty)
{
    FileTextureFixture game;
    Game_State()[gs::FileTextureNoFixed] = 1;
    LoadFileTextures();
    EXPECT_EQ(game.Count(), 1 + kSamplePictures);
    EXPECT_EQ(game.Handle(0), 0u);
    EXPECT_NE(game.Handle(1), 0u);
    ReleaseFileTextures();
}

TEST(FileTextures, EmptyOrMissingFolderLoadsNothingNotEvenTheFixedPicture)
{
    FileTextureFixture game;
    game.SetFolder("Nowhere");
    LoadFileTextures();
    EXPECT_EQ(game.Count(), 0);
    EXPECT_EQ(game.Handle(0), 0u);
}

TEST(FileTextures, AFullFolderFillsSlotsUpToSixtyTwoPictures)
{
    FileTextureFixture game;
    game.FillFolder("Big", 70);
    game.SetFolder("Big");
    LoadFileTextures();
    EXPECT_EQ(game.Count(), 63);
    EXPECT_NE(game.Handle(62), 0u);
    EXPECT_EQ(game.Handle(63), 0u);
    ReleaseFileTextures();
}

TEST(FileTextures, ListingKeepsTheFirst255Names)
{
    FileTextureFixture game;
    fs::create_directories(game.root / "Media" / "Many");
    for (int i = 0; i < 300; ++i)
        std::ofstream(game.root / "Media" / "Many" / ("n" + std::to_string(1000 + i) + ".png"))
            << i;
    vell::GuestAddr names = game.memory.heap().alloc(256 * 256);
    vell::GuestAddr slots = game.memory.heap().alloc(256 * 4);
    vell::GuestAddr sizes = game.memory.heap().alloc(256 * 4);
    for (uint32_t j = 0; j < 256; ++j)
        game.memory.write<uint32_t>(slots + 4 * j, names + 256 * j);
    ListFolder(game.Text("\\Media\\Many\\*.png"), slots, sizes);
    EXPECT_EQ(game.memory.readString(game.memory.read<uint32_t>(slots), 255), "n1000.png");
    EXPECT_EQ(game.memory.read<uint32_t>(sizes), 1u); // the file holds "0"
    EXPECT_NE(game.memory.read<uint32_t>(slots + 4 * 254), 0u);
    EXPECT_EQ(game.memory.read<uint32_t>(slots + 4 * 255), 0u);

    // Nothing found: the first slot pointer is null.
    game.memory.write<uint32_t>(slots, names);
    ListFolder(game.Text("\\Media\\Many\\*.xyz"), slots, sizes);
    EXPECT_EQ(game.memory.read<uint32_t>(slots), 0u);
}

} // namespace

// The world draws the folder's pictures on its quads (flashes, projectiles,
// the charge marker) adding their colour whatever the alpha, and the HUD panel
// adds its digits and rings the same way: a clear texel that kept a colour
// shows, and a growing flash became a flat square over the picture. Every
// picture of the folder, and the fixed one, is black wherever it is clear
// (the fonts and icons are drawn blended by their alpha).
TEST(FileTextures, EverySamplePictureIsBlackWhereItIsClear)
{
    int32_t pictures = 0;
    for (const auto& [name, file] : vell::test::SampleData().files) {
        if (!(name.starts_with("Media/Qiv/") && name.ends_with(".png")) && name != "Media/qv.png")
            continue;
        ++pictures;
        std::string error;
        const auto image = vell::gfx::DecodeImage(file, error);
        ASSERT_TRUE(image.has_value()) << name << ": " << error;
        uint32_t coloured = 0;
        for (size_t i = 0; i + 3 < image->rgba.size(); i += 4)
            coloured += image->rgba[i + 3] == 0 &&
                        (image->rgba[i] != 0 || image->rgba[i + 1] != 0 || image->rgba[i + 2] != 0);
        EXPECT_EQ(coloured, 0u) << name << ": clear texels with a colour";
    }
    EXPECT_EQ(pictures, 1 + kSamplePictures);
}

#include <gtest/gtest.h>

#include "tests/support/game_fixture.h"

namespace {

TEST(ImageBuilder, RefusesOverlapsOutOfRangeItemsAndBadSections)
{
    mkgamedata::ImageBuilder image;
    image.put<uint32_t>(0x82100000, 1);
    EXPECT_THROW(image.put<uint16_t>(0x82100002, 1), std::runtime_error);
    EXPECT_THROW(image.put<uint32_t>(0x81FFFFFE, 1), std::runtime_error);
    EXPECT_THROW(image.put<uint32_t>(0x8243FFFE, 1), std::runtime_error);
    EXPECT_THROW(image.putText(0x82100100, "abcd", 4), std::runtime_error);
    image.putText(0x82100100, "abc", 4);
    EXPECT_THROW(image.addSectionAt("toolongname", 0x82100000, 4), std::runtime_error);
    std::vector<uint8_t> bytes{1, 2, 3};
    vell::GuestAddr a = image.addSection("one", bytes);
    vell::GuestAddr b = image.addSection("two", bytes);
    EXPECT_EQ(a % 16, 0u);
    EXPECT_GE(b, a + 3);
    EXPECT_THROW(image.addSection("one", bytes), std::runtime_error);
}

TEST(ImageBuilder, SharedConstantsAcceptOnlyTheSameValueAgain)
{
    mkgamedata::ImageBuilder image;
    constexpr img::ImageValue<float> unit{0x82100010};
    image.put(unit, 1.0f);
    image.put(unit, 1.0f); // a second subsystem reading the same constant
    EXPECT_THROW(image.put(unit, 2.0f), std::runtime_error);
    // A constant may not overlap part of another item.
    image.put<uint16_t>(0x82100020, 7);
    EXPECT_THROW(image.put(img::ImageValue<uint32_t>{0x82100020}, 7u), std::runtime_error);
    // Raw items still refuse any second write.
    EXPECT_THROW(image.put<float>(0x82100010, 1.0f), std::runtime_error);
}

TEST(SampleData, ImageHoldsTheSharedConstants)
{
    vell::test::GameFixture game;
    EXPECT_EQ(img::RestValue(), 0.0f);
    EXPECT_EQ(img::UnitValue(), 1.0f);
}

} // namespace

// The data set as one block: what comes back is the same data, including
// which bytes were written (a second write still fails) and where the next
// section goes; a block cut anywhere or with a wrong mark is refused and the
// data it was read into stays as it was.
TEST(SampleDataBlock, RoundTripsAndRefusesDamagedBlocks)
{
    mkgamedata::GameData data;
    data.image.put<uint32_t>(0x82100000, 0xA1B2C3D4);
    const std::vector<uint8_t> section{9, 8, 7};
    const vell::GuestAddr first = data.image.addSection("one", section);
    data.image.titleId = 0x12345678;
    data.files["a/b.bin"] = {1, 2, 3, 4};
    data.files["empty"] = {};
    const std::vector<uint8_t> block = mkgamedata::SaveGameData(data);

    mkgamedata::GameData loaded;
    std::string error;
    ASSERT_TRUE(mkgamedata::LoadGameData(block, loaded, error)) << error;
    EXPECT_EQ(loaded.image.bytes(), data.image.bytes());
    EXPECT_EQ(loaded.files, data.files);
    EXPECT_EQ(loaded.image.titleId, 0x12345678u);
    EXPECT_EQ(loaded.image.entryPoint, data.image.entryPoint);
    ASSERT_EQ(loaded.image.sections().size(), 1u);
    EXPECT_EQ(loaded.image.sections()[0].name, "one");
    EXPECT_EQ(loaded.image.sections()[0].address, first);
    EXPECT_EQ(loaded.image.sections()[0].size, 3u);
    EXPECT_THROW(loaded.image.put<uint8_t>(0x82100003, 1), std::runtime_error);
    loaded.image.put<uint8_t>(0x82100004, 1);
    EXPECT_GT(loaded.image.addSection("two", section), first);

    mkgamedata::GameData untouched;
    untouched.files["kept"] = {5};
    for (size_t cut : {size_t(0), size_t(7), size_t(8), block.size() / 2, block.size() - 1}) {
        const std::vector<uint8_t> shorter(block.begin(), block.begin() + std::ptrdiff_t(cut));
        EXPECT_FALSE(mkgamedata::LoadGameData(shorter, untouched, error)) << cut;
    }
    std::vector<uint8_t> longer = block;
    longer.push_back(0);
    EXPECT_FALSE(mkgamedata::LoadGameData(longer, untouched, error));
    std::vector<uint8_t> marked = block;
    marked[0] ^= 0xFF;
    EXPECT_FALSE(mkgamedata::LoadGameData(marked, untouched, error));
    EXPECT_EQ(untouched.files.size(), 1u);
    EXPECT_EQ(untouched.files.count("kept"), 1u);

    // The image alone: the same image with its written bytes and sections, no
    // files; a block cut inside the image is refused all the same.
    mkgamedata::GameData image;
    ASSERT_TRUE(mkgamedata::LoadGameImage(block, image, error)) << error;
    EXPECT_EQ(image.image.bytes(), data.image.bytes());
    EXPECT_TRUE(image.files.empty());
    ASSERT_EQ(image.image.sections().size(), 1u);
    EXPECT_EQ(image.image.sections()[0].address, first);
    EXPECT_THROW(image.image.put<uint8_t>(0x82100003, 1), std::runtime_error);
    const std::vector<uint8_t> cutInImage(block.begin(),
                                          block.begin() + std::ptrdiff_t(block.size() / 2));
    EXPECT_FALSE(mkgamedata::LoadGameImage(cutInImage, untouched, error));
    EXPECT_EQ(untouched.files.count("kept"), 1u);
}

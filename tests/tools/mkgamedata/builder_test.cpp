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
    EXPECT_EQ(img::K0(), 0.0f);
    EXPECT_EQ(img::K1(), 1.0f);
}

} // namespace

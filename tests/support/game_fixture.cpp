#include "tests/support/game_fixture.h"

#include <cstring>

namespace vell::test {

const mkgamedata::GameData& SampleData()
{
    static const mkgamedata::GameData data = mkgamedata::Build();
    return data;
}

GameFixture::GameFixture()
{
    const auto& image = SampleData().image;
    memory.commit(mkgamedata::ImageBuilder::kBase, mkgamedata::ImageBuilder::kSize);
    memory.writeBytes(mkgamedata::ImageBuilder::kBase, image.bytes());
}

GuestAddr GameFixture::Text(const char* text)
{
    if (!text)
        return 0;
    size_t n = std::strlen(text) + 1;
    GuestAddr addr = memory.heap().alloc(uint32_t(n));
    std::memcpy(memory.translate(addr), text, n);
    return addr;
}

} // namespace vell::test

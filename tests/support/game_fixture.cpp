#include "tests/support/game_fixture.h"

#include <cstring>
#include <stdexcept>

#include "runtime/image/loaded_module.h"
#include "tools/mkgamedata/xex_writer.h"

namespace vell::test {

const mkgamedata::GameData& SampleData()
{
    static const mkgamedata::GameData data = mkgamedata::Build();
    return data;
}

const std::vector<uint8_t>& SampleXex()
{
    static const std::vector<uint8_t> xex = mkgamedata::BuildDefaultXex(SampleData());
    return xex;
}

GameFixture::GameFixture()
{
    // The image goes through the same loader as the program's, so the title
    // module (and its named sections) is what the game sees at run time.
    ModuleLoadResult loaded =
        LoadXexModule(memory, SampleXex(), "default.xex",
                      ImageRegion{guest_map::kImageBase, guest_map::kImageSize});
    if (!loaded.module)
        throw std::runtime_error("sample image does not load: " + loaded.error);
    RegisterTitleModule(memory, loaded.module);
}

GameFixture::~GameFixture()
{
    ClearTitleModule();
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

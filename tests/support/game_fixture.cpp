#include "tests/support/game_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "runtime/image/loaded_module.h"
#include "tools/mkgamedata/xex_writer.h"

namespace vell::test {

namespace {

// The block the build wrote with this build's generator; building the data in
// every test process took most of a short test's time (seconds under the
// sanitizers). Without a readable block the process builds the data itself.
mkgamedata::GameData LoadOrBuildSampleData()
{
    std::string error = "not found";
    std::ifstream in(VELL_SAMPLE_BLOCK, std::ios::binary | std::ios::ate);
    if (in) {
        std::vector<uint8_t> block(size_t(std::max<std::streamoff>(in.tellg(), 0)));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(block.data()), std::streamsize(block.size()));
        if (!in)
            block.clear();
        mkgamedata::GameData data;
        if (mkgamedata::LoadGameData(block, data, error))
            return data;
    }
    std::fprintf(stderr, "sample data block %s: %s; building the sample data\n", VELL_SAMPLE_BLOCK,
                 error.c_str());
    return mkgamedata::Build();
}

} // namespace

const mkgamedata::GameData& SampleData()
{
    static const mkgamedata::GameData data = LoadOrBuildSampleData();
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

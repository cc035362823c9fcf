#include "tests/support/game_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/image/loaded_module.h"
#include "tools/mkgamedata/xex_writer.h"

namespace vell::test {

namespace {

// The block the build wrote with this build's generator, mapped (a test
// process reads only the pages it uses); empty when it cannot be read.
class SampleBlock {
  public:
    SampleBlock()
    {
        const int fd = open(VELL_SAMPLE_BLOCK, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info {};
        if (fstat(fd, &info) == 0 && info.st_size > 0) {
            void* mapped = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED)
                bytes_ = {static_cast<const uint8_t*>(mapped), size_t(info.st_size)};
        }
        close(fd);
    }
    ~SampleBlock()
    {
        if (!bytes_.empty())
            munmap(const_cast<uint8_t*>(bytes_.data()), bytes_.size());
    }
    SampleBlock(const SampleBlock&) = delete;
    SampleBlock& operator=(const SampleBlock&) = delete;
    std::span<const uint8_t> bytes() const { return bytes_; }

  private:
    std::span<const uint8_t> bytes_;
};

// Building the data in every test process took most of a short test's time
// (seconds under the sanitizers). Without a readable block the process builds
// the data itself.
mkgamedata::GameData LoadOrBuildSampleData()
{
    std::string error = "not found";
    const SampleBlock block;
    mkgamedata::GameData data;
    if (!block.bytes().empty() && mkgamedata::LoadGameData(block.bytes(), data, error))
        return data;
    std::fprintf(stderr, "sample data block %s: %s; building the sample data\n", VELL_SAMPLE_BLOCK,
                 error.c_str());
    return mkgamedata::Build();
}

// The image alone: most tests load the game image and no content file, and
// the files are most of the block.
std::vector<uint8_t> LoadOrBuildSampleXex()
{
    std::string error;
    const SampleBlock block;
    mkgamedata::GameData image;
    if (!block.bytes().empty() && mkgamedata::LoadGameImage(block.bytes(), image, error))
        return mkgamedata::BuildDefaultXex(image);
    return mkgamedata::BuildDefaultXex(SampleData());
}

} // namespace

const mkgamedata::GameData& SampleData()
{
    static const mkgamedata::GameData data = LoadOrBuildSampleData();
    return data;
}

const std::vector<uint8_t>& SampleXex()
{
    static const std::vector<uint8_t> xex = LoadOrBuildSampleXex();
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

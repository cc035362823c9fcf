#include "tests/game/text/text_fixture.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "runtime/kernel/data_roots.h"
#include "tests/support/game_fixture.h"

namespace text_test {

namespace fs = std::filesystem;

SampleFilesOnDisk::SampleFilesOnDisk()
{
    static std::atomic<int> counter{0};
    root = fs::temp_directory_path() /
           ("vell-text-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    for (const auto& [path, bytes] : vell::test::SampleData().files) {
        if (path.rfind("Media/", 0) != 0)
            continue;
        fs::path file = root / path;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    vell::GuestPathRoots roots;
    roots.gameData = root;
    roots.userData = root / "user";
    roots.cache = root / "cache";
    vell::kernel::SetDataRoots(roots);
}

SampleFilesOnDisk::~SampleFilesOnDisk()
{
    vell::kernel::SetDataRoots({});
    std::error_code ec;
    fs::remove_all(root, ec);
}

vell::GuestAddr TextFixture::Text(const std::string& bytes)
{
    vell::GuestAddr addr = memory.heap().alloc(uint32_t(bytes.size()) + 1);
    std::memcpy(memory.translate(addr), bytes.c_str(), bytes.size() + 1);
    return addr;
}

} // namespace text_test

/*
 * Puts the sample data's Media/ files on disk with the data roots aimed at them, and copies test
 * strings into guest memory.
 */
#include "tests/game/text/text_fixture.h"

#include <cstring>

#include "runtime/kernel/data_roots.h"
#include "tests/support/game_fixture.h"

namespace text_test {

// TextFixture lists this base first, so the files and roots are in place before RenderFixture is
// constructed.
SampleFilesOnDisk::SampleFilesOnDisk()
{
    for (const auto& [path, bytes] : vell::test::SampleData().files)
        if (path.rfind("Media/", 0) == 0)
            folder.Write(path, bytes);
    vell::GuestPathRoots roots;
    roots.gameData = root;
    roots.userData = root / "user";
    roots.cache = root / "cache";
    vell::kernel::SetDataRoots(roots);
}

SampleFilesOnDisk::~SampleFilesOnDisk()
{
    vell::kernel::SetDataRoots({});
}

vell::GuestAddr TextFixture::Text(const std::string& bytes)
{
    vell::GuestAddr addr = memory.heap().alloc(uint32_t(bytes.size()) + 1);
    std::memcpy(memory.translate(addr), bytes.c_str(), bytes.size() + 1);
    return addr;
}

} // namespace text_test

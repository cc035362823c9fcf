// Guest memory plus three fresh data roots on disk (game, user, cache), made the
// runtime's roots for the file calls. Removed again at the end of the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/kernel/data_roots.h"
#include "tests/support/game_fixture.h"
#include "tests/support/test_folder.h"

namespace vell::test {

struct DataRootsFixture : MemoryFixture {
    DataRootsFixture()
    {
        roots = {base / "game", base / "user", base / "cache"};
        std::filesystem::create_directories(roots.gameData);
        std::filesystem::create_directories(roots.userData);
        std::filesystem::create_directories(roots.cache);
        kernel::SetDataRoots(roots);
    }
    ~DataRootsFixture() { kernel::SetDataRoots({}); }

    // A NUL-terminated guest copy of text.
    GuestAddr Text(const std::string& text)
    {
        GuestAddr addr = memory.heap().alloc(uint32_t(text.size()) + 1);
        memory.writeBytes(addr, {reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1});
        return addr;
    }
    static void WriteHostFile(const std::filesystem::path& path, const std::string& bytes)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadHostFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TestFolder folder{"vell-sys"};
    std::filesystem::path base = folder.path();
    GuestPathRoots roots;
};

} // namespace vell::test

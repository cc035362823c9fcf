// A fresh guest memory, made current, with the generated sample image loaded.
#pragma once

#include <string>
#include <vector>

#include "runtime/memory/guest_memory.h"
#include "tools/mkgamedata/gamedata.h"

namespace vell::test {

// The sample data, generated once per test process.
const mkgamedata::GameData& SampleData();
// The sample data's default.xex, built once per test process.
const std::vector<uint8_t>& SampleXex();

// Fresh guest memory (made current) without an image.
struct MemoryFixture {
    MemoryFixture() { memory.MakeCurrent(); }
    GuestMemory memory;
};

// Fresh guest memory with the sample image loaded from its XEX2 container and
// registered as the title module.
struct GameFixture : MemoryFixture {
    GameFixture();
    ~GameFixture();

    // A NUL-terminated copy of text in the guest heap (0 for null).
    GuestAddr Text(const char* text);
    std::string TextAt(GuestAddr addr, size_t maxLen = 4096) const
    {
        return memory.readString(addr, maxLen);
    }
};

} // namespace vell::test

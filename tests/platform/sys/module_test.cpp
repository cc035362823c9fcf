/*
 * Checks how a guest finds the title module and the sections inside it. The fixture builds a
 * sample image with three extra sections, loads it into guest memory and registers it as the title
 * module, keeping the handle and the section addresses as expected values. Tests then pass guest
 * strings and out pointers to Sys_GetModuleHandle and Sys_GetModuleSection. Registration outlives
 * a single call and is undone in the fixture's destructor.
 */
#include <gtest/gtest.h>

#include "platform/sys/module.h"
#include "runtime/image/loaded_module.h"
#include "tests/support/game_fixture.h"
#include "tools/mkgamedata/xex_writer.h"

namespace {

using namespace vell;

// Guest memory with a sample image that carries a few named sections.
struct SectionFixture : test::MemoryFixture {
    SectionFixture()
    {
        mkgamedata::GameData data = mkgamedata::Build();
        // The zero in the middle shows that a section's size counts bytes and does not stop at a
        // terminator: 6 is expected, not 4.
        const std::vector<uint8_t> table{0xEF, 0xBB, 0xBF, 'k', 0, '\n'};
        const std::vector<uint8_t> lines(40, 'x');
        // Sections must be added before the xex is built from the data; the addresses returned are
        // where the loaded image should have them.
        strtab = data.image.addSection("strtab", table);
        linelist = data.image.addSection("lines", lines);
        full = data.image.addSection("eightchr", lines);
        ModuleLoadResult r =
            LoadXexModule(memory, mkgamedata::BuildDefaultXex(data), "default.xex",
                          ImageRegion{guest_map::kImageBase, guest_map::kImageSize});
        // Throwing here skips the destructor, which is fine because no module has been registered
        // yet.
        if (!r.module)
            throw std::runtime_error(r.error);
        handle = RegisterTitleModule(memory, r.module);
    }
    ~SectionFixture() { ClearTitleModule(); }

    GuestAddr Text(const char* text)
    {
        // The count includes the terminating zero, which the guest calls need to find the end of
        // the name.
        const uint32_t n = uint32_t(std::strlen(text) + 1);
        GuestAddr addr = memory.heap().alloc(n);
        memory.writeBytes(addr, std::span(reinterpret_cast<const uint8_t*>(text), n));
        return addr;
    }

    GuestAddr strtab = 0, linelist = 0, full = 0;
    uint32_t handle = 0;
};

TEST(SysModule, ModuleHandleOfTheTitleImage)
{
    SectionFixture fx;
    EXPECT_NE(fx.handle, 0u);
    EXPECT_EQ(Sys_GetModuleHandle(0), fx.handle);
    // Module names compare without case, unlike the section names tested below.
    EXPECT_EQ(Sys_GetModuleHandle(fx.Text("DEFAULT.XEX")), fx.handle);
    EXPECT_EQ(Sys_GetModuleHandle(fx.Text("other.xex")), 0u);
}

TEST(SysModule, NoTitleModuleWithoutALoadedImage)
{
    test::MemoryFixture fx;
    EXPECT_EQ(Sys_GetModuleHandle(0), 0u);
}

TEST(SysModule, SectionsByExactName)
{
    SectionFixture fx;
    struct Case {
        const char* name;
        uint32_t found;
        GuestAddr address;
        uint32_t size;
    };
    const Case cases[] = {
        {"strtab", 1, fx.strtab, 6},
        {"lines", 1, fx.linelist, 40},
        {"eightchr", 1, fx.full, 40},
        {"Strtab", 0, 0, 0},    // names compare with case
        {"strta", 0, 0, 0},     // no prefix match
        {"eightchrs", 0, 0, 0}, // a longer name does not match its first eight characters
        {"", 0, 0, 0},
    };
    const GuestAddr outAddress = fx.memory.heap().alloc(8);
    const GuestAddr outSize = outAddress + 4;
    for (const Case& c : cases) {
        // The filler shows whether an out word was written: a failed lookup must leave both words
        // as they were.
        fx.memory.write<uint32_t>(outAddress, 0xDDDDDDDD);
        fx.memory.write<uint32_t>(outSize, 0xDDDDDDDD);
        EXPECT_EQ(Sys_GetModuleSection(fx.handle, fx.Text(c.name), outAddress, outSize), c.found)
            << c.name;
        EXPECT_EQ(fx.memory.read<uint32_t>(outAddress), c.found ? c.address : 0xDDDDDDDD) << c.name;
        EXPECT_EQ(fx.memory.read<uint32_t>(outSize), c.found ? c.size : 0xDDDDDDDD) << c.name;
    }
    // The section's bytes are in guest memory at the address given.
    EXPECT_EQ(fx.memory.read<uint8_t>(fx.strtab + 3), 'k');
}

TEST(SysModule, BadHandlesAndNullArguments)
{
    SectionFixture fx;
    const GuestAddr name = fx.Text("lines");
    const GuestAddr out = fx.memory.heap().alloc(8);
    EXPECT_EQ(Sys_GetModuleSection(0, name, out, out + 4), 0u);
    EXPECT_EQ(Sys_GetModuleSection(0xFFFFFFFF, name, out, out + 4), 0u);
    // Handles must match exactly: the value next to the valid one is refused like zero and all
    // ones.
    EXPECT_EQ(Sys_GetModuleSection(fx.handle + 1, name, out, out + 4), 0u);
    EXPECT_EQ(Sys_GetModuleSection(fx.handle, 0, out, out + 4), 0u);
    // Out words are optional.
    EXPECT_EQ(Sys_GetModuleSection(fx.handle, name, 0, out + 4), 1u);
    // With one out pointer null the lookup still succeeds and fills the other word.
    EXPECT_EQ(fx.memory.read<uint32_t>(out + 4), 40u);
    EXPECT_EQ(Sys_GetModuleSection(fx.handle, name, out, 0), 1u);
    EXPECT_EQ(fx.memory.read<uint32_t>(out), fx.linelist);
}

} // namespace

#include <gtest/gtest.h>

#include "runtime/image/loaded_module.h"
#include "runtime/memory/address_map.h"
#include "tests/runtime/image/xex_samples.h"
#include "tests/support/game_fixture.h"
#include "tests/support/test_folder.h"

namespace {

using namespace vell;
using namespace vell::test;

constexpr ImageRegion kSampleRegion{kSampleBase, 0x440000};

TEST(LoadXexModule, MapsTheImageAtItsBaseAndKeepsItsValues)
{
    MemoryFixture fx;
    ModuleLoadResult r = LoadXexModule(fx.memory, SampleXexFile(), "default.xex", kSampleRegion);
    ASSERT_EQ(r.status, load_status::Success) << r.error;
    ASSERT_TRUE(r.module);
    const std::vector<uint8_t> image = SampleImage();
    std::span<uint8_t> mapped = fx.memory.span(kSampleBase, kSampleSize);
    ASSERT_NE(mapped.data(), nullptr);
    EXPECT_TRUE(std::equal(mapped.begin(), mapped.end(), image.begin()));
    EXPECT_FALSE(fx.memory.isCommitted(kSampleBase + kSampleSize, 1));

    const LoadedModule& m = *r.module;
    EXPECT_EQ(m.name(), "default.xex");
    EXPECT_EQ(m.baseAddress(), kSampleBase);
    EXPECT_EQ(m.imageSize(), kSampleSize);
    EXPECT_EQ(m.entryPoint(), kSampleEntry);
    EXPECT_EQ(m.titleId(), kSampleTitleId);
    EXPECT_EQ(m.stackSize(), kSampleStack);
    ASSERT_NE(m.findResource("lines"), nullptr);
    EXPECT_EQ(m.findResource("lines")->address, 0x82001200u);
    EXPECT_EQ(m.findResource("LINES"), nullptr);
}

TEST(LoadXexModule, RefusesWithAFailureStatusAndMapsNothing)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        ImageRegion region;
        uint32_t status;
        const char* reason;
    };
    std::vector<uint8_t> truncated = SampleXexFile();
    truncated.resize(0x30);
    const Case cases[] = {
        {"corrupt file", truncated, kSampleRegion, load_status::InvalidImageFormat, "header size"},
        {"image elsewhere", SampleXexFile(), ImageRegion{0x90000000, 0x440000},
         load_status::ConflictingAddresses, "image base 0x82000000"},
        {"image too large", SampleXexFile(), ImageRegion{kSampleBase, 0x10000},
         load_status::ConflictingAddresses, "exceeds"},
    };
    for (const Case& c : cases) {
        MemoryFixture fx;
        ModuleLoadResult r = LoadXexModule(fx.memory, c.file, "default.xex", c.region);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_GE(r.status, 0x40000000u) << c.what;
        EXPECT_FALSE(r.module) << c.what;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.what << ": " << r.error;
        EXPECT_FALSE(fx.memory.isCommitted(kSampleBase, 1)) << c.what;
    }
}

TEST(LoadXexModuleFile, ReadsTheWholeFileOrSaysWhyNot)
{
    const test::TestFolder dir("vell-xex-file");
    dir.Write("default.xex", SampleXexFile());
    std::filesystem::copy_file(dir / "default.xex", dir / "huge.xex");
    std::filesystem::resize_file(dir / "huge.xex", (1u << 20) + 0x20000 + 1);
    struct Case {
        const char* what;
        std::filesystem::path path;
        Xex2Limits limits;
        uint32_t status;
    };
    const Case cases[] = {
        {"the sample file", dir / "default.xex", Xex2Limits{}, load_status::Success},
        {"a missing file", dir / "missing.xex", Xex2Limits{}, load_status::NotFound},
        {"a folder", dir.path(), Xex2Limits{}, load_status::NotFound},
        {"a file larger than any image", dir / "default.xex", Xex2Limits{0},
         load_status::InvalidImageFormat},
    };
    for (const Case& c : cases) {
        MemoryFixture fx;
        ModuleLoadResult r =
            LoadXexModuleFile(fx.memory, c.path, "default.xex", kSampleRegion, c.limits);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.error;
        EXPECT_EQ(bool(r.module), c.status == load_status::Success) << c.what;
        EXPECT_EQ(r.error.empty(), c.status == load_status::Success) << c.what;
    }
}

TEST(TitleModule, AnswersOnlyForTheMemoryItWasRegisteredIn)
{
    auto first = std::make_unique<MemoryFixture>();
    ModuleLoadResult r =
        LoadXexModule(first->memory, SampleXexFile(), "default.xex", kSampleRegion);
    ASSERT_TRUE(r.module) << r.error;
    const uint32_t handle = RegisterTitleModule(first->memory, r.module);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(TitleModuleHandle(), handle);
    EXPECT_EQ(first->memory.handles().get<LoadedModule>(handle), r.module);

    MemoryFixture second; // another memory is now current
    EXPECT_EQ(TitleModuleHandle(), 0u);
    EXPECT_EQ(TitleModule(), nullptr);
    first->memory.MakeCurrent();
    EXPECT_EQ(TitleModuleHandle(), handle);
    ClearTitleModule();
    EXPECT_EQ(TitleModuleHandle(), 0u);
}

TEST(SampleXex, LoadsWithTheGeneratorsImageSectionsAndConstants)
{
    GameFixture game;
    const mkgamedata::GameData& data = SampleData();
    std::span<uint8_t> mapped = game.memory.span(guest_map::kImageBase, guest_map::kImageSize);
    ASSERT_NE(mapped.data(), nullptr);
    EXPECT_TRUE(std::equal(mapped.begin(), mapped.end(), data.image.bytes().begin()));
    EXPECT_EQ(img::UnitValue(), 1.0f);

    std::shared_ptr<LoadedModule> title = TitleModule();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->entryPoint(), img::guest_fn::kStartup);
    EXPECT_EQ(title->titleId(), data.image.titleId);
    ASSERT_EQ(title->resources().size(), data.image.sections().size());
    for (const auto& s : data.image.sections()) {
        const Xex2Resource* r = title->findResource(s.name);
        ASSERT_NE(r, nullptr) << s.name;
        EXPECT_EQ(r->address, s.address);
        EXPECT_EQ(r->size, s.size);
    }
}

} // namespace

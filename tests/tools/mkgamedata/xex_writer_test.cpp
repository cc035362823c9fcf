/*
 * Tests the XEX2 writer, the split of an image into data and zero runs, and the sample game data
 * built on top of them. Hand-built images go through WriteXex2, and the result is compared with
 * literal header bytes or read back through ParseXex2, so writer and loader are checked against
 * each other. The later tests take the output of Build, compare its executable and PE header with
 * the builder's constants, then write it to a folder and read the files back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/image/pe_header.h"
#include "runtime/image/xex2_parser.h"
#include "tests/support/test_folder.h"
#include "tools/mkgamedata/write.h"
#include "tools/mkgamedata/xex_writer.h"

namespace {

using namespace mkgamedata;
namespace xex2 = vell::xex2;

// A one-page image with two resources and data up to 0x1300: the writer's
// header area, byte for byte (rows not listed are zero).
TEST(XexWriter, SmallImageHeaderByteForByte)
{
    std::vector<uint8_t> image(0x10000, 0);
    // The values run from 1 to 251, so no data byte is zero and the stored data ends exactly at
    // 0x1300.
    for (size_t i = 0; i < 0x1300; ++i)
        image[i] = uint8_t(i % 251 + 1);
    XexWriterInput in;
    in.image = image;
    in.entryPoint = 0x82000400;
    in.sections = {{"strtab", 0x82001000, 0x200}, {"lines", 0x82001200, 0x100}};
    const std::vector<uint8_t> file = WriteXex2(in);

    struct Row {
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Multi-byte values are big-endian. The header size 0x210 stands at 0x008. The block pair at
    // 0x1DC is 0x1300 data bytes and 0xED00 zero bytes, together the 0x10000 image. The resource
    // table at 0x1E4 starts with its own size, 0x24: 4 bytes plus two 16-byte entries of padded
    // name, address and size.
    const Row rows[] = {
        {0x000, {0x58, 0x45, 0x58, 0x32, 0, 0, 0, 1, 0, 0, 0x02, 0x10, 0, 0, 0, 0}},
        {0x010, {0, 0, 0, 0x38, 0, 0, 0, 4, 0, 0, 0x02, 0xFF, 0, 0, 0x01, 0xE4}},
        {0x020, {0, 0, 0x03, 0xFF, 0, 0, 0x01, 0xD4, 0, 1, 1, 0, 0x82, 0, 0x04, 0}},
        {0x030, {0, 1, 2, 1, 0x82, 0, 0, 0, 0, 0, 0x01, 0x9C, 0, 1, 0, 0}},
        {0x140, {0, 0, 0x01, 0x74, 0, 0, 0, 0, 0x82, 0, 0, 0, 0, 0, 0, 0}},
        {0x1B0, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x10}},
        {0x1D0, {0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 1, 0, 0, 0x13, 0}},
        {0x1E0, {0, 0, 0xED, 0, 0, 0, 0, 0x24, 's', 't', 'r', 't', 'a', 'b', 0, 0}},
        {0x1F0, {0x82, 0, 0x10, 0, 0, 0, 0x02, 0, 'l', 'i', 'n', 'e', 's', 0, 0, 0}},
        {0x200, {0x82, 0, 0x12, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // The 0xED00 trailing zeros are described by the block pair and take no space in the file.
    // Later indexing also relies on this size.
    ASSERT_EQ(file.size(), 0x210u + 0x1300u);
    std::vector<uint8_t> expected(0x210, 0);
    for (const Row& r : rows)
        std::copy(r.bytes.begin(), r.bytes.end(), expected.begin() + std::ptrdiff_t(r.offset));
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(file[i], expected[i]) << "header byte 0x" << std::hex << i;
    EXPECT_TRUE(std::equal(file.begin() + 0x210, file.end(), image.begin()));
}

// Checks the split against expected blocks, then does a full write and parse of the same image.
TEST(XexWriter, BasicBlocksDropOnlyLongZeroRuns)
{
    struct Run {
        size_t offset;
        size_t length;
    };
    struct Case {
        const char* what;
        size_t size;
        std::vector<Run> data; // nonzero ranges
        std::vector<BasicBlock> blocks;
    };
    // Data sizes round up to 16, so 0x1234 becomes 0x1240 and leaves 0xEDC0 zeros. A gap of 0xFF0
    // zeros stays inside the data, while one of 0x1000 ends the block.
    const Case cases[] = {
        {"all zero", 0x10000, {}, {{0, 0x10000}}},
        {"all data", 0x10000, {{0, 0x10000}}, {{0x10000, 0}}},
        {"data then zeros", 0x10000, {{0, 0x1234}}, {{0x1240, 0xEDC0}}},
        {"short gap kept as data", 0x10000, {{0, 0x10}, {0x1000, 0x10}}, {{0x1010, 0xEFF0}}},
        {"long gap dropped",
         0x10000,
         {{0, 0x10}, {0x1010, 0x10}},
         {{0x10, 0x1000}, {0x10, 0xEFE0}}},
        {"leading zeros", 0x10000, {{0x8000, 0x8000}}, {{0, 0x8000}, {0x8000, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image(c.size, 0);
        for (const Run& r : c.data)
            std::fill_n(image.begin() + std::ptrdiff_t(r.offset), r.length, 0xA5);
        std::vector<BasicBlock> got = SplitIntoBasicBlocks(image);
        ASSERT_EQ(got.size(), c.blocks.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].dataSize, c.blocks[i].dataSize) << c.what << " block " << i;
            EXPECT_EQ(got[i].zeroSize, c.blocks[i].zeroSize) << c.what << " block " << i;
            EXPECT_EQ(got[i].dataSize % 16, 0u) << c.what;
        }
        // And the loader rebuilds the same image from them.
        XexWriterInput in;
        in.image = image;
        in.entryPoint = in.base;
        vell::Xex2ParseResult parsed = vell::ParseXex2(WriteXex2(in));
        // Must stop the test here on failure, because the next line dereferences the parsed image.
        ASSERT_TRUE(parsed) << c.what << ": " << parsed.error;
        EXPECT_TRUE(parsed.image->image == image) << c.what;
    }
}

// Each case breaks one thing in an input that is otherwise accepted: the all-zero image with its
// entry at the base passes in the test above.
TEST(XexWriter, RefusesInputsThatWouldMakeAnInvalidFile)
{
    const std::vector<uint8_t> image(0x10000, 0);
    // One 64 KiB page plus 0x1000 bytes.
    const std::vector<uint8_t> oddImage(0x11000, 0);
    struct Case {
        const char* what;
        std::function<void(XexWriterInput&)> change;
    };
    const Case cases[] = {
        {"image not whole 64 KiB pages", [&](XexWriterInput& in) { in.image = oddImage; }},
        {"entry past the image", [](XexWriterInput& in) { in.entryPoint = in.base + 0x10000; }},
        {"empty section name",
         [](XexWriterInput& in) {
             in.sections = {{"", in.base, 4}};
         }},
        {"long section name",
         [](XexWriterInput& in) {
             // Nine characters, one more than the 8-byte name field holds.
             in.sections = {{"ninechars", in.base, 4}};
         }},
        {"section outside",
         [](XexWriterInput& in) {
             // Starts inside the image but ends at base + 0x10004, 4 bytes past its end.
             in.sections = {{"a", in.base + 0xFFFC, 8}};
         }},
        {"section twice",
         [](XexWriterInput& in) {
             in.sections = {{"a", in.base, 4}, {"a", in.base, 4}};
         }},
        {"LZX", [](XexWriterInput& in) { in.compression = xex2::Compression::Normal; }},
    };
    for (const Case& c : cases) {
        XexWriterInput in;
        in.image = image;
        in.entryPoint = in.base;
        c.change(in);
        EXPECT_THROW(WriteXex2(in), std::runtime_error) << c.what;
    }
}

// Two separate builds must give equal files, so any content that varies between runs of Build
// shows up here.
TEST(SampleDataXex, SameBytesOnEveryBuildAndAValidPeHeader)
{
    const GameData a = Build();
    const GameData b = Build();
    const std::vector<uint8_t> xex = BuildDefaultXex(a);
    EXPECT_TRUE(xex == BuildDefaultXex(b));

    vell::pe::ParseResult pe = vell::pe::ParseHeaders(a.image.bytes());
    ASSERT_TRUE(pe.headers) << pe.error;
    EXPECT_EQ(pe.headers->imageBase, ImageBuilder::kBase);
    // The PE header stores the entry point relative to the image base, while the builder keeps the
    // full address.
    EXPECT_EQ(pe.headers->imageBase + pe.headers->entryPointRva, a.image.entryPoint);
    EXPECT_EQ(pe.headers->sizeOfImage, ImageBuilder::kSize);
    EXPECT_EQ(pe.headers->machine, vell::pe::kMachinePowerPcBigEndian);
}

TEST(SampleDataXex, WrittenFolderHoldsTheImageAndTheContentFiles)
{
    const vell::test::TestFolder folder("vell-mkgamedata");
    const std::filesystem::path dir = folder / "data";
    GameData data = Build();
    // The slash in the key must turn into a subfolder on disk.
    data.files["sub/one.bin"] = {1, 2, 3};
    std::string error;
    ASSERT_TRUE(WriteGameData(data, dir, error)) << error;

    // A file that can't be opened reads as empty, so the comparison fails instead of the read.
    auto readAll = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(readAll(dir / "default.xex") == BuildDefaultXex(data));
    EXPECT_EQ(readAll(dir / "sub" / "one.bin"), (std::vector<uint8_t>{1, 2, 3}));

    // A content file may not take the executable's name, and the error must mention it.
    data.files["default.xex"] = {0};
    EXPECT_FALSE(WriteGameData(data, dir, error));
    EXPECT_NE(error.find("default.xex"), std::string::npos);
}

} // namespace

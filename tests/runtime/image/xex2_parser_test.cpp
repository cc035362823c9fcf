#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/image/xex2_format.h"
#include "runtime/image/xex2_parser.h"
#include "tests/runtime/image/xex_samples.h"

namespace {

using namespace vell;
using namespace vell::test;

TEST(Xex2Parser, RebuildsTheImageAndKeepsItsValuesForBothStorageForms)
{
    const std::vector<uint8_t> image = SampleImage();
    for (xex2::Compression c : {xex2::Compression::Basic, xex2::Compression::None}) {
        Xex2ParseResult r = ParseXex2(SampleXexFile(c));
        ASSERT_TRUE(r) << r.error;
        const Xex2Image& x = *r.image;
        EXPECT_EQ(x.baseAddress, kSampleBase);
        EXPECT_EQ(x.imageSize, kSampleSize);
        EXPECT_EQ(x.entryPoint, kSampleEntry);
        EXPECT_EQ(x.TitleId(), kSampleTitleId);
        EXPECT_EQ(x.stackSize, kSampleStack);
        EXPECT_EQ(x.moduleFlags, xex2::moduleflag::Title);
        EXPECT_TRUE(x.image == image) << "compression " << int(c);
        ASSERT_EQ(x.resources.size(), 3u);
        EXPECT_EQ(x.resources[0].name, "strtab");
        EXPECT_EQ(x.resources[0].address, 0x82001000u);
        EXPECT_EQ(x.resources[0].size, 0x200u);
        EXPECT_EQ(x.resources[2].name, "tail");
        EXPECT_TRUE(x.warnings.empty()) << x.warnings.front();
    }
}

TEST(Xex2Parser, ResourceNamesCompareExactly)
{
    Xex2ParseResult r = ParseXex2(SampleXexFile());
    ASSERT_TRUE(r) << r.error;
    EXPECT_NE(r.image->FindResource("lines"), nullptr);
    EXPECT_EQ(r.image->FindResource("Lines"), nullptr);
    EXPECT_EQ(r.image->FindResource("line"), nullptr);
    EXPECT_EQ(r.image->FindResource("lines2"), nullptr);
}

using Mutation = std::function<void(std::vector<uint8_t>&)>;

struct Refusal {
    const char* what;
    Mutation mutate;
    const char* reason; // a part of the expected reason text
};

size_t FormatInfo(const std::vector<uint8_t>& f)
{
    return DirectoryValue(f, xex2::key::FileFormatInfo);
}
size_t Resources(const std::vector<uint8_t>& f)
{
    return DirectoryValue(f, xex2::key::ResourceInfo);
}

// Every case starts from the same valid basic-compressed file.
const Refusal kRefusals[] = {
    {"file shorter than the main header", [](auto& f) { f.resize(0x10); },
     "shorter than the 24-byte"},
    {"empty file", [](auto& f) { f.clear(); }, "shorter than the 24-byte"},
    {"bad magic", [](auto& f) { f[3] = '1'; }, "not an XEX2 image"},
    {"module patch flag", [](auto& f) { Set32(f, xex2::header::ModuleFlags, 0x11); },
     "patch images"},
    {"full patch flag", [](auto& f) { Set32(f, xex2::header::ModuleFlags, 0x21); }, "patch images"},
    {"delta patch flag", [](auto& f) { Set32(f, xex2::header::ModuleFlags, 0x41); },
     "patch images"},
    {"truncated inside the header area", [](auto& f) { f.resize(HeaderSize(f) - 1); },
     "past the end"},
    {"directory count too large",
     [](auto& f) { Set32(f, xex2::header::DirectoryCount, 0x1FFFFFFF); }, "directory of"},
    {"directory count past the header size",
     [](auto& f) {
         Set32(f, xex2::header::DirectoryCount, uint32_t((HeaderSize(f) - 0x18) / 8 + 1));
     },
     "directory of"},
    {"duplicate key",
     [](auto& f) {
         Set32(f, DirectoryEntry(f, xex2::key::ImageBaseAddress), xex2::key::EntryPoint);
     },
     "appears more than once"},
    {"base reference of a patch",
     [](auto& f) {
         const size_t entry = DirectoryEntry(f, xex2::key::DefaultStackSize);
         Set32(f, entry, xex2::key::BaseReference);
         Set32(f, entry + 4, uint32_t(SecurityInfo(f)));
     },
     "patch images"},
    {"fixed block past the header area",
     [](auto& f) {
         Set32(f, DirectoryEntry(f, xex2::key::ExecutionInfo) + 4, uint32_t(HeaderSize(f) - 8));
     },
     "outside the header area"},
    {"fixed block overlapping the directory",
     [](auto& f) { Set32(f, DirectoryEntry(f, xex2::key::ExecutionInfo) + 4, 0x20); },
     "outside the header area"},
    {"fixed block overlapping the main header",
     [](auto& f) { Set32(f, DirectoryEntry(f, xex2::key::ExecutionInfo) + 4, 0x4); },
     "outside the header area"},
    {"sized block offset far past the end",
     [](auto& f) { Set32(f, DirectoryEntry(f, xex2::key::ResourceInfo) + 4, 0xFFFFFFFE); },
     "outside the header area"},
    {"sized block whose size wraps", [](auto& f) { Set32(f, Resources(f), 0xFFFFFFF4); },
     "outside the header area"},
    {"sized block smaller than its size field", [](auto& f) { Set32(f, Resources(f), 2); },
     "smaller than its own size field"},
    {"security info inside the directory",
     [](auto& f) { Set32(f, xex2::header::SecurityOffset, 0x20); }, "security info offset"},
    {"security info past the header area",
     [](auto& f) { Set32(f, xex2::header::SecurityOffset, uint32_t(HeaderSize(f) - 0x100)); },
     "security info offset"},
    {"page count whose descriptor size wraps 32 bits",
     [](auto& f) { Set32(f, SecurityInfo(f) + xex2::security::PageDescriptorCount, 0x0AAAAAAB); },
     "security info size"},
    {"security size past the header area",
     [](auto& f) { Set32(f, SecurityInfo(f) + xex2::security::Size, 0x7FFFFFF0); },
     "security info size"},
    {"security size too small",
     [](auto& f) { Set32(f, SecurityInfo(f) + xex2::security::Size, 0x184); },
     "security info size"},
    {"image size 0", [](auto& f) { Set32(f, SecurityInfo(f) + xex2::security::ImageSize, 0); },
     "image size is 0"},
    {"image size not whole 4 KiB pages",
     [](auto& f) { Set32(f, SecurityInfo(f) + xex2::security::ImageSize, 0x20010); },
     "multiple of 4 KiB"},
    {"image past the address space",
     [](auto& f) { Set32(f, SecurityInfo(f) + xex2::security::ImageSize, 0x7E000000 + 0x1000); },
     "end of the address space"},
    {"image size over the limit",
     [](auto& f) { Set32(f, SecurityInfo(f) + xex2::security::ImageSize, 0x10000000); },
     "exceeds the limit"},
    {"load address 0", [](auto& f) { Set32(f, SecurityInfo(f) + xex2::security::LoadAddress, 0); },
     "load address is 0"},
    {"load address off the page grid",
     [](auto& f) { Set32(f, SecurityInfo(f) + xex2::security::LoadAddress, 0x82001000); },
     "not aligned"},
    {"base key disagrees with the load address",
     [](auto& f) { Set32(f, DirectoryEntry(f, xex2::key::ImageBaseAddress) + 4, 0x83000000); },
     "inconsistent base address"},
    {"file format info missing",
     [](auto& f) { Set32(f, DirectoryEntry(f, xex2::key::FileFormatInfo), 0x00FF00FF); },
     "is missing"},
    {"file format info shorter than 8 bytes", [](auto& f) { Set32(f, FormatInfo(f), 4); },
     "smaller than 8"},
    {"encrypted", [](auto& f) { Set16(f, FormatInfo(f) + xex2::fileformat::Encryption, 1); },
     "encrypted images are not supported"},
    {"unknown encryption",
     [](auto& f) { Set16(f, FormatInfo(f) + xex2::fileformat::Encryption, 2); },
     "unknown encryption type 2"},
    {"LZX", [](auto& f) { Set16(f, FormatInfo(f) + xex2::fileformat::Compression, 2); },
     "LZX-compressed images are not supported"},
    {"delta", [](auto& f) { Set16(f, FormatInfo(f) + xex2::fileformat::Compression, 3); },
     "delta-compressed images are not supported"},
    {"unknown compression",
     [](auto& f) { Set16(f, FormatInfo(f) + xex2::fileformat::Compression, 7); },
     "unknown compression type 7"},
    {"basic table of partial blocks", [](auto& f) { Set32(f, FormatInfo(f), 0x14); },
     "whole basic blocks"},
    {"basic block data past the payload", [](auto& f) { Set32(f, FormatInfo(f) + 8, 0xFFFFFFF0); },
     "payload"},
    {"payload truncated", [](auto& f) { f.resize(f.size() - 0x10); }, "payload"},
    {"basic block zeros whose sum wraps 32 bits",
     [](auto& f) { Set32(f, FormatInfo(f) + 12, 0xFFFFFFFF); }, "past the image size"},
    {"resource table of partial entries", [](auto& f) { Set32(f, Resources(f), 4 + 16 * 3 - 4); },
     "whole entries"},
    {"resource with an empty name", [](auto& f) { f[Resources(f) + 4] = 0; }, "empty name"},
    {"resource below the base", [](auto& f) { Set32(f, Resources(f) + 12, 0x81FFF000); },
     "outside the image"},
    {"resource whose end wraps 32 bits", [](auto& f) { Set32(f, Resources(f) + 16, 0xFFFFF000); },
     "outside the image"},
    {"resource past the image end", [](auto& f) { Set32(f, Resources(f) + 16, 0x20000); },
     "outside the image"},
    {"entry point past the image",
     [](auto& f) {
         Set32(f, DirectoryEntry(f, xex2::key::EntryPoint) + 4, kSampleBase + kSampleSize);
     },
     "entry point"},
    {"entry point below the image",
     [](auto& f) { Set32(f, DirectoryEntry(f, xex2::key::EntryPoint) + 4, 0x10); }, "entry point"},
};

TEST(Xex2Parser, RefusesCorruptFilesWithASpecificReason)
{
    const std::vector<uint8_t> valid = SampleXexFile();
    ASSERT_TRUE(ParseXex2(valid));
    for (const Refusal& c : kRefusals) {
        std::vector<uint8_t> file = valid;
        c.mutate(file);
        Xex2ParseResult r = ParseXex2(file, Xex2Limits{0x1000000});
        EXPECT_FALSE(r) << c.what;
        EXPECT_NE(r.error.find(c.reason), std::string::npos)
            << c.what << ": reason was \"" << r.error << "\"";
    }
}

TEST(Xex2Parser, EntryPointFallsBackToThePeHeaderOnlyWhenTheKeyIsMissing)
{
    std::vector<uint8_t> file = SampleXexFile();
    // An unknown inline key in place of the entry point keeps the layout.
    Set32(file, DirectoryEntry(file, xex2::key::EntryPoint), 0x00FF0100);
    Xex2ParseResult r = ParseXex2(file);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.image->entryPoint, kSampleEntry);

    // Without the key and without an MZ header there is no entry point.
    std::vector<uint8_t> image = SampleImage();
    image[0] = 0;
    mkgamedata::XexWriterInput in = SampleInput(image);
    file = mkgamedata::WriteXex2(in);
    Set32(file, DirectoryEntry(file, xex2::key::EntryPoint), 0x00FF0100);
    r = ParseXex2(file);
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("entry point missing"), std::string::npos) << r.error;
}

TEST(Xex2Parser, AcceptsOddButHarmlessFilesWithWarnings)
{
    struct Case {
        const char* what;
        xex2::Compression compression;
        Mutation mutate;
        const char* warning; // empty: no warning expected
    };
    const Case cases[] = {
        {"title bit clear", xex2::Compression::Basic,
         [](auto& f) { Set32(f, xex2::header::ModuleFlags, 0x80); }, "title module"},
        {"page descriptors not matching the image", xex2::Compression::Basic,
         [](auto& f) { Set32(f, SecurityInfo(f) + xex2::security::PageDescriptors, 5 << 4); },
         "page descriptors"},
        {"image info size unusual", xex2::Compression::Basic,
         [](auto& f) { Set32(f, SecurityInfo(f) + xex2::security::ImageInfoSize, 0x100); },
         "image info size"},
        {"duplicate resource name", xex2::Compression::Basic,
         [](auto& f) {
             std::copy_n("strtab\0", 8, f.begin() + std::ptrdiff_t(Resources(f) + 4 + 16));
         },
         "more than once"},
        {"stored payload longer than the image", xex2::Compression::None,
         [](auto& f) { f.resize(f.size() + 0x40, 0xEE); }, "longer than"},
        {"broken PE header", xex2::Compression::Basic,
         [](auto& f) { f[HeaderSize(f) + pe::kLfanewOffset + 1] = 0x7F; }, "PE header"},
        {"trailing payload after the blocks", xex2::Compression::Basic,
         [](auto& f) { f.resize(f.size() + 0x20, 0xEE); }, ""},
        {"unknown keys", xex2::Compression::Basic,
         [](auto& f) { Set32(f, DirectoryEntry(f, xex2::key::DefaultStackSize), 0x00ABCD00); }, ""},
    };
    const std::vector<uint8_t> image = SampleImage();
    for (const Case& c : cases) {
        std::vector<uint8_t> file = SampleXexFile(c.compression);
        c.mutate(file);
        Xex2ParseResult r = ParseXex2(file);
        ASSERT_TRUE(r) << c.what << ": " << r.error;
        if (*c.warning == '\0') {
            EXPECT_TRUE(r.image->warnings.empty()) << c.what;
        } else {
            ASSERT_EQ(r.image->warnings.size(), 1u) << c.what;
            EXPECT_NE(r.image->warnings[0].find(c.warning), std::string::npos)
                << c.what << ": " << r.image->warnings[0];
        }
    }
}

TEST(Xex2Parser, DuplicateResourceNamesKeepTheFirst)
{
    std::vector<uint8_t> file = SampleXexFile();
    std::copy_n("strtab\0", 8, file.begin() + std::ptrdiff_t(Resources(file) + 4 + 16));
    Xex2ParseResult r = ParseXex2(file);
    ASSERT_TRUE(r) << r.error;
    ASSERT_NE(r.image->FindResource("strtab"), nullptr);
    EXPECT_EQ(r.image->FindResource("strtab")->size, 0x200u);
    EXPECT_EQ(r.image->resources.size(), 2u);
}

TEST(Xex2Parser, ShortStoredPayloadAndShortBlocksLeaveZeros)
{
    // Stored form with the payload cut short: the rest of the image is zero.
    std::vector<uint8_t> file = SampleXexFile(xex2::Compression::None);
    file.resize(HeaderSize(file) + 0x1100);
    Xex2ParseResult r = ParseXex2(file);
    ASSERT_TRUE(r) << r.error;
    std::vector<uint8_t> expected = SampleImage();
    std::fill(expected.begin() + 0x1100, expected.end(), 0);
    EXPECT_TRUE(r.image->image == expected);

    // Basic blocks that rebuild less than the image size.
    file = SampleXexFile();
    const size_t blocks = FormatInfo(file) + 8;
    Set32(file, blocks + 12, 0x10); // second block's zero run
    r = ParseXex2(file);
    ASSERT_TRUE(r) << r.error;
    EXPECT_TRUE(r.image->image == SampleImage());
}

TEST(Xex2Parser, SmallPageFlagAllowsFourKilobyteAlignedBase)
{
    std::vector<uint8_t> file = SampleXexFile();
    const size_t s = SecurityInfo(file);
    Set32(file, s + xex2::security::LoadAddress, 0x82001000);
    Set32(file, DirectoryEntry(file, xex2::key::ImageBaseAddress) + 4, 0x82001000);
    EXPECT_FALSE(ParseXex2(file));
    Set32(file, s + xex2::security::ImageFlags, xex2::imageflag::SmallPages);
    Set32(file, DirectoryEntry(file, xex2::key::EntryPoint) + 4, 0x82002000);
    Set32(file, s + xex2::security::PageDescriptors, 0x20 << 4);
    // Resources stay absolute and must lie inside the moved image.
    Set32(file, DirectoryEntry(file, xex2::key::ResourceInfo), 0x00ABCDFF);
    Xex2ParseResult r = ParseXex2(file);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.image->baseAddress, 0x82001000u);
    EXPECT_TRUE(r.image->warnings.empty());
}

} // namespace

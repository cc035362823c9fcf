/*
 * Packs the finished memory image into a XEX2 file and makes the PE header that lies at the start
 * of that image. GenImageHeader must run while the image is still being built, because
 * BuildDefaultXex copies the image bytes as they stand and passes them to WriteXex2. WriteXex2
 * validates its input, lays out the header blocks, fills them in and then appends the payload,
 * either stored whole or with long zero runs left out. XEX fields are big-endian while the PE
 * header is little-endian, hence the two sets of store helpers.
 */
#include "tools/mkgamedata/xex_writer.h"

#include <set>

#include "runtime/image/pe_header.h"
#include "runtime/memory/address_map.h"

namespace mkgamedata {
namespace xex2 = vell::xex2;
namespace pe = vell::pe;

namespace {

constexpr uint32_t kRunGranule = 16;     // data runs stay AES-block sized
constexpr uint32_t kMinZeroRun = 0x1000; // shorter zero runs are stored as data
constexpr uint32_t kPayloadAlignment = 16;
constexpr uint32_t kPeAlignment = 0x200; // the PE header fits before the first constant

// Like the other store helpers, this writes into existing bytes, so out must already reach past
// the field.
void PutBE32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

void PutBE16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}

void PutLE32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

void PutLE16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

// Works in 64 bits so that an end at or beyond 4 GiB does not wrap: 0xFFFFFFF0 + 0x20 stays above
// any valid image end. An empty range exactly at the end of the image counts as inside.
bool Inside(uint64_t addr, uint64_t size, uint64_t base, uint64_t imageSize)
{
    return addr >= base && addr + size <= base + imageSize;
}

// Runs before any layout is computed; WriteXex2 relies on these checks for its page count and its
// fixed-width name fields.
void Validate(const XexWriterInput& in)
{
    const uint64_t size = in.image.size();
    if (size == 0 || size % xex2::kLargePageSize != 0)
        ImageBuilder::Fail("XEX image size must be a non-zero multiple of 64 KiB");
    // The sum is taken in 64 bits, so an image may end exactly at 4 GiB but not beyond it.
    if (in.base % xex2::kLargePageSize != 0 || uint64_t(in.base) + size > (uint64_t(1) << 32))
        ImageBuilder::Fail("XEX image base " + ImageBuilder::Hex(in.base) + " is not usable");
    if (!Inside(in.entryPoint, 1, in.base, size))
        ImageBuilder::Fail("entry point " + ImageBuilder::Hex(in.entryPoint) +
                           " lies outside the image");
    std::set<std::string> names;
    for (const XexSection& s : in.sections) {
        // The name field has 8 bytes and a name may fill it without a terminator. A zero inside
        // the name would make it look shorter to a reader of the field.
        if (s.name.empty() || s.name.size() > xex2::kResourceNameSize ||
            s.name.find('\0') != std::string::npos)
            ImageBuilder::Fail("section name '" + s.name + "' must have 1 to 8 characters");
        if (!names.insert(s.name).second)
            ImageBuilder::Fail("section '" + s.name + "' listed twice");
        if (!Inside(s.address, s.size, in.base, size))
            ImageBuilder::Fail("section '" + s.name + "' lies outside the image");
    }
    if (in.compression != xex2::Compression::None && in.compression != xex2::Compression::Basic)
        ImageBuilder::Fail("only stored and basic-compressed images can be written");
}

} // namespace

// Describes the image as pairs of a data length and the zero run after it, which together add up
// to the image size. For 0x20 data bytes, 0x2000 zeros and 0x10 data bytes the result is {0x20,
// 0x2000}, {0x10, 0}.
std::vector<BasicBlock> SplitIntoBasicBlocks(std::span<const uint8_t> image)
{
    std::vector<BasicBlock> blocks;
    // Tests one 16-byte granule, or what is left of it at the end of the image.
    auto zeroGranule = [&](size_t at) {
        for (size_t i = at; i < at + kRunGranule && i < image.size(); ++i)
            if (image[i] != 0)
                return false;
        return true;
    };

    uint32_t data = 0;
    size_t at = 0;
    while (at < image.size()) {
        if (!zeroGranule(at)) {
            data += uint32_t(std::min<size_t>(kRunGranule, image.size() - at));
            at += kRunGranule;
            continue;
        }
        size_t end = at;
        // The granule at the start is already known to be zero, so end moves on at least once and
        // the outer loop makes progress.
        while (end < image.size() && zeroGranule(end))
            end = std::min(end + kRunGranule, image.size());
        const uint32_t run = uint32_t(end - at);
        if (run >= kMinZeroRun) {
            // The data length may be 0 here, when the image begins with a long zero run.
            blocks.push_back({data, run});
            data = 0;
        } else {
            // A short run joins the data around it: 0x800 zeros between two data stretches give
            // one longer stretch, not a new block.
            data += run;
        }
        at = end;
    }
    // Data after the last long zero run gets a block with no zeros. An empty image still yields
    // one block, {0, 0}.
    if (data > 0 || blocks.empty())
        blocks.push_back({data, 0});
    return blocks;
}

// Works in two steps: all offsets and sizes are derived from the counts first, then the header is
// allocated once and filled in. The optional parts, which are resources, stack size and title id,
// must be handled alike in the directory, the layout and the writing below.
std::vector<uint8_t> WriteXex2(const XexWriterInput& in)
{
    Validate(in);
    const uint32_t imageSize = uint32_t(in.image.size());
    const bool basic = in.compression == xex2::Compression::Basic;
    // A stored image has no block list, so its format info shrinks to the fixed part.
    const std::vector<BasicBlock> blocks =
        basic ? SplitIntoBasicBlocks(in.image) : std::vector<BasicBlock>{};

    // Directory entries in ascending key order; block offsets are filled in
    // once the layout is known.
    struct Entry {
        uint32_t key;
        uint32_t value;
    };
    std::vector<Entry> directory;
    if (!in.sections.empty())
        directory.push_back({xex2::key::ResourceInfo, 0});
    directory.push_back({xex2::key::FileFormatInfo, 0});
    // The entry point, image base and stack size are held in the directory entry itself; the
    // entries pushed with 0 get a file offset later.
    directory.push_back({xex2::key::EntryPoint, in.entryPoint});
    directory.push_back({xex2::key::ImageBaseAddress, in.base});
    if (in.stackSize)
        directory.push_back({xex2::key::DefaultStackSize, *in.stackSize});
    if (in.titleId)
        directory.push_back({xex2::key::ExecutionInfo, 0});

    // One descriptor is enough because it covers all pages of the image as a single run.
    const uint32_t pageCount = 1;
    // Everything from here on follows the directory, so no entry may be added after this line.
    const uint32_t securityOffset =
        xex2::kMainHeaderSize + xex2::kDirectoryEntrySize * uint32_t(directory.size());
    const uint32_t securitySize =
        xex2::kSecurityInfoFixedSize + xex2::kPageDescriptorSize * pageCount;
    const uint32_t formatOffset = securityOffset + securitySize;
    const uint32_t formatSize =
        xex2::fileformat::Blocks + xex2::kBasicBlockSize * uint32_t(blocks.size());
    const uint32_t resourceOffset = formatOffset + formatSize;
    // The extra 4 bytes hold the size word in front of the entries.
    const uint32_t resourceSize =
        in.sections.empty() ? 0 : 4 + xex2::kResourceEntrySize * uint32_t(in.sections.size());
    const uint32_t executionOffset = resourceOffset + resourceSize;
    const uint32_t headerEnd = executionOffset + (in.titleId ? xex2::kExecutionInfoSize : 0);
    // Rounds up to a multiple of 16, for example 0x1A4 to 0x1B0. The payload starts at this
    // offset.
    const uint32_t headerSize = (headerEnd + kPayloadAlignment - 1) & ~(kPayloadAlignment - 1);

    for (Entry& e : directory) {
        if (e.key == xex2::key::ResourceInfo)
            e.value = resourceOffset;
        else if (e.key == xex2::key::FileFormatInfo)
            e.value = formatOffset;
        else if (e.key == xex2::key::ExecutionInfo)
            e.value = executionOffset;
    }

    // Fields not set below stay zero, as does the padding before the payload.
    std::vector<uint8_t> out(headerSize, 0);
    PutBE32(out, xex2::header::Magic, xex2::kMagic);
    PutBE32(out, xex2::header::ModuleFlags, xex2::moduleflag::Title);
    PutBE32(out, xex2::header::HeaderSize, headerSize);
    PutBE32(out, xex2::header::SecurityOffset, securityOffset);
    PutBE32(out, xex2::header::DirectoryCount, uint32_t(directory.size()));
    for (size_t i = 0; i < directory.size(); ++i) {
        PutBE32(out, xex2::kMainHeaderSize + i * xex2::kDirectoryEntrySize, directory[i].key);
        PutBE32(out, xex2::kMainHeaderSize + i * xex2::kDirectoryEntrySize + 4, directory[i].value);
    }

    namespace s = xex2::security;
    PutBE32(out, securityOffset + s::Size, securitySize);
    PutBE32(out, securityOffset + s::ImageSize, imageSize);
    PutBE32(out, securityOffset + s::ImageInfoSize, xex2::kImageInfoSize);
    PutBE32(out, securityOffset + s::LoadAddress, in.base);
    PutBE32(out, securityOffset + s::GameRegion, xex2::kAllRegions);
    PutBE32(out, securityOffset + s::PageDescriptorCount, pageCount);
    // The page count sits above the low four bits, which stay zero: an image of 0x200000 bytes has
    // 0x20 pages of 64 KiB and stores 0x200.
    PutBE32(out, securityOffset + s::PageDescriptors, (imageSize / xex2::kLargePageSize) << 4);

    namespace f = xex2::fileformat;
    PutBE32(out, formatOffset + f::InfoSize, formatSize);
    PutBE16(out, formatOffset + f::Encryption, uint16_t(xex2::Encryption::None));
    PutBE16(out, formatOffset + f::Compression, uint16_t(in.compression));
    for (size_t i = 0; i < blocks.size(); ++i) {
        PutBE32(out, formatOffset + f::Blocks + i * xex2::kBasicBlockSize, blocks[i].dataSize);
        PutBE32(out, formatOffset + f::Blocks + i * xex2::kBasicBlockSize + 4, blocks[i].zeroSize);
    }

    if (!in.sections.empty()) {
        // The stored size includes this word itself.
        PutBE32(out, resourceOffset, resourceSize);
        for (size_t i = 0; i < in.sections.size(); ++i) {
            const XexSection& sec = in.sections[i];
            const size_t at = resourceOffset + 4 + i * xex2::kResourceEntrySize;
            // Names shorter than the field are padded by the zeros already there.
            std::copy(sec.name.begin(), sec.name.end(), out.begin() + std::ptrdiff_t(at));
            PutBE32(out, at + xex2::kResourceNameSize, sec.address);
            PutBE32(out, at + xex2::kResourceNameSize + 4, sec.size);
        }
    }
    if (in.titleId)
        PutBE32(out, executionOffset + xex2::execinfo::TitleId, *in.titleId);

    if (!basic) {
        out.insert(out.end(), in.image.begin(), in.image.end());
        return out;
    }
    size_t at = 0;
    // Appends only the data part of each block, then steps over its zeros as well, so that the
    // next copy starts at the right place in the image. The block list in the header is what lets
    // a loader put the zeros back.
    for (const BasicBlock& b : blocks) {
        out.insert(out.end(), in.image.begin() + std::ptrdiff_t(at),
                   in.image.begin() + std::ptrdiff_t(at + b.dataSize));
        at += size_t(b.dataSize) + b.zeroSize;
    }
    return out;
}

// Builds the DOS stub fields, PE headers and section table. Addresses come in as absolute values
// and are stored relative to base, as PE requires.
std::vector<uint8_t> MakePeHeader(uint32_t base, uint32_t imageSize, uint32_t entryPoint,
                                  std::span<const PeSectionSpec> sections)
{
    constexpr uint32_t peOffset = 0x40;
    constexpr uint32_t fileHeader = peOffset + 4;
    constexpr uint32_t optional = fileHeader + pe::kFileHeaderSize;
    constexpr uint32_t sectionTable = optional + pe::kOptionalHeaderSizePe32;
    std::vector<uint8_t> out(sectionTable + pe::kSectionHeaderSize * sections.size(), 0);
    // The headers must end before 0x200, where the first section starts. With the standard PE32
    // header sizes the table begins at 312, which leaves room for five sections of 40 bytes.
    if (out.size() > kPeAlignment)
        ImageBuilder::Fail("too many PE sections for the header space");

    PutLE16(out, 0, pe::kDosMagic);
    PutLE32(out, pe::kLfanewOffset, peOffset);
    PutLE32(out, peOffset, pe::kSignature);
    PutLE16(out, fileHeader + pe::coff::Machine, pe::kMachinePowerPcBigEndian);
    PutLE16(out, fileHeader + pe::coff::SectionCount, uint16_t(sections.size()));
    PutLE16(out, fileHeader + pe::coff::OptionalHeaderSize, pe::kOptionalHeaderSizePe32);
    PutLE16(out, fileHeader + pe::coff::Characteristics, pe::kCharacteristicsExecutable32);
    PutLE16(out, optional + pe::opt::Magic, pe::kOptionalMagicPe32);
    PutLE32(out, optional + pe::opt::AddressOfEntryPoint, entryPoint - base);
    // Only the first code section sets BaseOfCode; without one the field stays zero.
    for (const PeSectionSpec& s : sections)
        if (s.characteristics == pe::kSectionCode) {
            PutLE32(out, optional + pe::opt::BaseOfCode, s.address - base);
            break;
        }
    PutLE32(out, optional + pe::opt::ImageBase, base);
    PutLE32(out, optional + pe::opt::SectionAlignment, kPeAlignment);
    PutLE32(out, optional + pe::opt::FileAlignment, kPeAlignment);
    PutLE32(out, optional + pe::opt::SizeOfImage, imageSize);
    PutLE32(out, optional + pe::opt::SizeOfHeaders, kPeAlignment);
    PutLE16(out, optional + pe::opt::Subsystem, pe::kSubsystemConsole);
    PutLE32(out, optional + pe::opt::NumberOfRvaAndSizes, pe::kDataDirectoryCount);

    for (size_t j = 0; j < sections.size(); ++j) {
        const PeSectionSpec& s = sections[j];
        // Section names have 8 bytes in the table, and a longer one would run into the size field
        // after it.
        if (s.name.size() > 8 || !Inside(s.address, s.size, base, imageSize))
            ImageBuilder::Fail("PE section '" + s.name + "' is not usable");
        const size_t at = sectionTable + j * pe::kSectionHeaderSize;
        std::copy(s.name.begin(), s.name.end(), out.begin() + std::ptrdiff_t(at));
        PutLE32(out, at + pe::section::VirtualSize, s.size);
        PutLE32(out, at + pe::section::VirtualAddress, s.address - base);
        PutLE32(out, at + pe::section::SizeOfRawData, s.size);
        // The raw position and size equal the virtual ones because the header describes an image
        // already laid out as it is in memory.
        PutLE32(out, at + pe::section::PointerToRawData, s.address - base);
        PutLE32(out, at + pe::section::Characteristics, s.characteristics);
    }
    return out;
}

// Reads the entry point from the image builder, so that must be set before this call.
void GenImageHeader(GameData& data)
{
    namespace map = vell::guest_map;
    const uint32_t base = ImageBuilder::kBase;
    // The data section starts at the next multiple of 0x200 after the code: a code end at offset
    // 0x210 gives 0x400.
    const uint32_t dataBegin = (map::kCodeEnd + kPeAlignment - 1) & ~(kPeAlignment - 1);
    // The three sections run from just after the header to the end of the image, with the code
    // range fixed by the address map.
    const PeSectionSpec sections[] = {
        {".rdata", base + kPeAlignment, map::kCodeBegin - base - kPeAlignment,
         pe::kSectionReadOnlyData},
        {".text", map::kCodeBegin, map::kCodeSize, pe::kSectionCode},
        {".data", dataBegin, base + ImageBuilder::kSize - dataBegin, pe::kSectionReadWriteData},
    };
    data.image.putBytes(base,
                        MakePeHeader(base, ImageBuilder::kSize, data.image.entryPoint, sections));
}

// Sections recorded in the image builder become the resource entries of the XEX, which are
// separate from the PE sections above. Compression and stack size keep the defaults of
// XexWriterInput.
std::vector<uint8_t> BuildDefaultXex(const GameData& data)
{
    XexWriterInput in;
    in.image = data.image.bytes();
    in.base = ImageBuilder::kBase;
    in.entryPoint = data.image.entryPoint;
    in.titleId = data.image.titleId;
    for (const ImageBuilder::Section& s : data.image.sections())
        in.sections.push_back({s.name, s.address, s.size});
    return WriteXex2(in);
}

} // namespace mkgamedata

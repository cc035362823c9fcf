/*
 * Parses an XEX2 file into an Xex2Image that holds the rebuilt image bytes and the header values
 * the runtime needs. Xex2Parser runs a fixed chain of steps over shared fields: each step checks
 * what it reads and leaves values that later steps rely on without checking again. The header and
 * directory come first, then the security info, the file format, the image bytes, the resources
 * and the entry point. The first failing step ends the parse with a single reason, while lesser
 * oddities are collected as warnings and notes on the image.
 */
#include "runtime/image/xex2_parser.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "runtime/image/pe_header.h"
#include "runtime/image/xex2_format.h"

namespace vell {
namespace {

// Bounds-checked big-endian reads. Callers check ranges with Has() first and
// turn a miss into a specific reason; a read that is still out of range
// yields zeros instead of touching memory outside the file.
class BigEndianBytes {
  public:
    // Holds a view, not a copy, so the file bytes must outlive the reader.
    explicit BigEndianBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint64_t Size() const { return bytes_.size(); }
    bool Has(uint64_t offset, uint64_t length) const
    {
        // Written as a subtraction because offset + length could wrap. With 0x20 bytes, offset
        // 0x1C and length 8, the test is 8 <= 4 and fails.
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    uint8_t U8(uint64_t offset) const { return Has(offset, 1) ? bytes_[offset] : 0; }
    uint16_t U16(uint64_t offset) const
    {
        return Has(offset, 2) ? static_cast<uint16_t>((bytes_[offset] << 8) | bytes_[offset + 1])
                              : 0;
    }
    uint32_t U32(uint64_t offset) const
    {
        if (!Has(offset, 4))
            return 0;
        return (static_cast<uint32_t>(bytes_[offset]) << 24) |
               (static_cast<uint32_t>(bytes_[offset + 1]) << 16) |
               (static_cast<uint32_t>(bytes_[offset + 2]) << 8) | bytes_[offset + 3];
    }
    std::span<const uint8_t> Bytes(uint64_t offset, uint64_t length) const
    {
        return Has(offset, length) ? bytes_.subspan(offset, length) : std::span<const uint8_t>{};
    }

  private:
    std::span<const uint8_t> bytes_;
};

// The optional headers the loader reads (or refuses the file for).
constexpr uint32_t kKeysUsed[] = {
    xex2::key::ResourceInfo,        xex2::key::FileFormatInfo,
    xex2::key::BaseReference,       xex2::key::DeltaPatchDescriptor,
    xex2::key::OriginalBaseAddress, xex2::key::EntryPoint,
    xex2::key::ImageBaseAddress,    xex2::key::TlsInfo,
    xex2::key::DefaultStackSize,    xex2::key::DefaultHeapSize,
    xex2::key::SystemFlags,         xex2::key::ExecutionInfo,
};

// Where an optional header's value lives: inline, or a block in the header area.
struct DirectoryValue {
    // For an inline header this is the value itself; for a block it is the file offset, repeated
    // in offset below. The size of a self-sized block includes its own size word.
    uint32_t value = 0;
    bool isBlock = false;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Resource names are raw bytes; keep messages readable whatever they hold.
std::string Printable(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // Plain char may be signed, so without the cast a byte such as 0xE9 could be negative and
        // would not print as \xE9.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F)
            out.push_back(c);
        else
            out += fmt::format("\\x{:02X}", u);
    }
    return out;
}

// Serves a single parse: Run moves the result or the error out, so it must not be called twice on
// one object.
class Xex2Parser {
  public:
    Xex2Parser(std::span<const uint8_t> file, const Xex2Limits& limits)
        : file_(file), limits_(limits)
    {
    }

    Xex2ParseResult Run()
    {
        // The order matters. ReadDirectory needs the header bounds, the steps after it need the
        // directory's end or its entries, RebuildImage needs the image size and compression, and
        // ResolveEntryPoint may read the PE header out of the rebuilt bytes. On failure the
        // warnings gathered so far are dropped with the image.
        if (!ReadMainHeader() || !ReadDirectory() || !ReadSecurityInfo() || !ReadOptionalValues() ||
            !ReadFileFormat() || !RebuildImage() || !ReadResources() || !ResolveEntryPoint())
            return Xex2ParseResult{std::nullopt, std::move(error_)};
        CheckPeHeaders();
        return Xex2ParseResult{std::move(out_), {}};
    }

  private:
    // Returns false so that a step can record its reason and stop in one statement.
    bool Fail(std::string reason)
    {
        error_ = std::move(reason);
        return false;
    }
    void Warn(std::string text) { out_.warnings.push_back(std::move(text)); }
    void Note(std::string text) { out_.notes.push_back(std::move(text)); }

    // Null means that the header is absent or is not listed in kKeysUsed, so a newly read key has
    // to be added there too. The pointer stays good because nothing is inserted after
    // ReadDirectory.
    const DirectoryValue* Find(uint32_t key) const
    {
        auto it = directory_.find(key);
        return it == directory_.end() ? nullptr : &it->second;
    }

    bool ReadMainHeader()
    {
        // Checked before any field is read, since a read past the end gives zeros rather than an
        // error.
        if (file_.Size() < xex2::kMainHeaderSize)
            return Fail(fmt::format("file is {} bytes, shorter than the {}-byte XEX2 header",
                                    file_.Size(), xex2::kMainHeaderSize));
        if (file_.U32(xex2::header::Magic) != xex2::kMagic)
            return Fail("not an XEX2 image");

        out_.moduleFlags = file_.U32(xex2::header::ModuleFlags);
        if (out_.moduleFlags & xex2::moduleflag::AnyPatch)
            return Fail(fmt::format("patch images are not supported (module flags 0x{:08X})",
                                    out_.moduleFlags));
        if (!(out_.moduleFlags & xex2::moduleflag::Title))
            Warn(fmt::format("module flags 0x{:08X} do not mark a title module", out_.moduleFlags));
        if (out_.moduleFlags & xex2::moduleflag::Dll)
            Note("module is marked as a DLL");

        headerSize_ = file_.U32(xex2::header::HeaderSize);
        securityOffset_ = file_.U32(xex2::header::SecurityOffset);
        directoryCount_ = file_.U32(xex2::header::DirectoryCount);
        // Computed in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits and pass
        // the checks below. Three entries end at 0x18 + 24 = 0x30.
        directoryEnd_ =
            xex2::kMainHeaderSize + uint64_t{xex2::kDirectoryEntrySize} * directoryCount_;

        if (directoryEnd_ > headerSize_)
            return Fail(fmt::format("optional-header directory of {} entries ends at 0x{:X}, past "
                                    "the header size 0x{:X}",
                                    directoryCount_, directoryEnd_, headerSize_));
        // From here on directoryEnd_ <= headerSize_ <= file size holds. It bounds the directory
        // count, and so the memory reserved for the keys, and keeps later subtractions from going
        // below zero.
        if (headerSize_ > file_.Size())
            return Fail(fmt::format("header size 0x{:X} lies past the end of the 0x{:X}-byte file",
                                    headerSize_, file_.Size()));
        return true;
    }

    // Checks that [offset, offset + size) lies in the header area after the directory.
    bool CheckBlock(uint32_t key, uint64_t offset, uint64_t size)
    {
        // The test offset > headerSize_ must come before the subtraction, which would otherwise
        // wrap to a huge number and accept the block.
        if (offset < directoryEnd_ || offset > headerSize_ || size > headerSize_ - offset)
            return Fail(fmt::format(
                "optional header 0x{:08X}: block at 0x{:X} of 0x{:X} bytes lies outside the "
                "header area 0x{:X}-0x{:X}",
                key, offset, size, directoryEnd_, headerSize_));
        return true;
    }

    bool ReadDirectory()
    {
        // Collects each key in the file, including those not kept in directory_, so that
        // duplicates of unread headers are refused too.
        std::vector<uint32_t> keys;
        keys.reserve(directoryCount_);
        for (uint64_t i = 0; i < directoryCount_; ++i) {
            const uint64_t at = xex2::kMainHeaderSize + i * xex2::kDirectoryEntrySize;
            const uint32_t key = file_.U32(at);
            DirectoryValue v;
            v.value = file_.U32(at + 4);
            keys.push_back(key);

            // The low byte of the key decides how the value is stored. ExecutionInfo, 0x00040006,
            // has kind 6 and so a block of 6 * 4 = 24 bytes; SystemFlags, 0x00030000, has kind 0
            // and is inline.
            const uint32_t kind = xex2::KeyKind(key);
            if (kind == 0xFF) {
                v.isBlock = true;
                v.offset = v.value;
                // The size word has to lie in the header area before it can be read; the full
                // block is checked once its size is known.
                if (!CheckBlock(key, v.offset, 4))
                    return false;
                v.size = file_.U32(v.offset);
                // ReadResources subtracts these 4 bytes from the size, so a smaller one must not
                // get through.
                if (v.size < 4)
                    return Fail(fmt::format(
                        "optional header 0x{:08X}: block size 0x{:X} is smaller than its own "
                        "size field",
                        key, v.size));
                if (!CheckBlock(key, v.offset, v.size))
                    return false;
            } else if (kind >= 0x02) {
                v.isBlock = true;
                v.offset = v.value;
                v.size = uint64_t{kind} * 4;
                if (!CheckBlock(key, v.offset, v.size))
                    return false;
            }
            // Only the keys this loader reads are kept: a hostile directory can
            // be as large as the file.
            if (std::find(std::begin(kKeysUsed), std::end(kKeysUsed), key) != std::end(kKeysUsed))
                directory_.emplace(key, v);
        }

        // Sorting puts equal keys side by side, which finds duplicates without comparing each pair
        // in a directory that may be very large. The keys' file order is no longer needed.
        std::sort(keys.begin(), keys.end());
        if (auto twice = std::adjacent_find(keys.begin(), keys.end()); twice != keys.end())
            return Fail(fmt::format("optional header 0x{:08X} appears more than once", *twice));

        // A second guard against patches, for files whose module flags do not mark them as one.
        for (uint32_t patchKey : {xex2::key::BaseReference, xex2::key::DeltaPatchDescriptor})
            if (Find(patchKey))
                return Fail(fmt::format("patch images are not supported (optional header 0x{:08X})",
                                        patchKey));
        return true;
    }

    bool ReadSecurityInfo()
    {
        const uint64_t s = securityOffset_;
        // The fixed part must fit before its size and page count can be read from it.
        if (s < directoryEnd_ || s > headerSize_ || xex2::kSecurityInfoFixedSize > headerSize_ - s)
            return Fail(
                fmt::format("security info offset 0x{:X} invalid (header area 0x{:X}-0x{:X})", s,
                            directoryEnd_, headerSize_));

        const uint64_t size = file_.U32(s + xex2::security::Size);
        const uint64_t pageCount = file_.U32(s + xex2::security::PageDescriptorCount);
        // A 32-bit count times 24 fits easily in 64 bits. Two page descriptors need 0x184 + 48 =
        // 0x1B4 bytes.
        const uint64_t needed =
            xex2::kSecurityInfoFixedSize + pageCount * xex2::kPageDescriptorSize;
        // Besides checking the stated size, this keeps the page descriptor loop below within the
        // header area.
        if (size < needed || size > headerSize_ - s)
            return Fail(fmt::format(
                "security info size 0x{:X} invalid ({} page descriptors need 0x{:X} bytes, "
                "0x{:X} fit before the payload)",
                size, pageCount, needed, headerSize_ - s));
        if (size > needed)
            Warn(fmt::format("security info size 0x{:X} is larger than its 0x{:X} bytes of content",
                             size, needed));

        const uint32_t imageInfoSize = file_.U32(s + xex2::security::ImageInfoSize);
        if (imageInfoSize != xex2::kImageInfoSize)
            Warn(fmt::format("image info size 0x{:X}, expected 0x{:X}", imageInfoSize,
                             xex2::kImageInfoSize));

        out_.imageSize = file_.U32(s + xex2::security::ImageSize);
        out_.imageFlags = file_.U32(s + xex2::security::ImageFlags);
        out_.baseAddress = file_.U32(s + xex2::security::LoadAddress);
        const uint64_t imageSize = out_.imageSize;
        const uint64_t base = out_.baseAddress;

        if (imageSize == 0)
            return Fail("image size is 0");
        // The end is exclusive, so an image may reach the very top: 0x10000 bytes at 0xFFFF0000
        // pass, one page more does not.
        if (base + imageSize > (uint64_t{1} << 32))
            return Fail(fmt::format(
                "image of 0x{:X} bytes at 0x{:08X} runs past the end of the address space",
                imageSize, base));
        if (imageSize % xex2::kSmallPageSize != 0)
            return Fail(fmt::format("image size 0x{:X} is not a multiple of 4 KiB", imageSize));
        // RebuildImage allocates this many bytes, so the limit has to be applied before that step.
        if (imageSize > limits_.maxImageSize)
            return Fail(fmt::format("image size 0x{:X} exceeds the limit of 0x{:X} bytes",
                                    imageSize, limits_.maxImageSize));

        // The page size sets the alignment required of the load address: 0x82001000 is accepted
        // with 4 KiB pages and refused with 64 KiB ones.
        const uint32_t pageSize = (out_.imageFlags & xex2::imageflag::SmallPages)
                                      ? xex2::kSmallPageSize
                                      : xex2::kLargePageSize;
        if (base == 0)
            return Fail("load address is 0");
        if (base % pageSize != 0)
            return Fail(
                fmt::format("load address 0x{:08X} is not aligned to the 0x{:X}-byte page size",
                            base, pageSize));

        uint64_t pages = 0;
        // The page count is in the upper 28 bits of a descriptor's first word; the shift drops the
        // low 4 bits. A word of 0x00000123 counts 0x12 pages, or 0x120000 bytes with 64 KiB pages.
        for (uint64_t i = 0; i < pageCount; ++i)
            pages +=
                file_.U32(s + xex2::security::PageDescriptors + i * xex2::kPageDescriptorSize) >> 4;
        // Only a warning, because the image is rebuilt from imageSize and the descriptors are not
        // used again.
        if (pages * pageSize != imageSize)
            Warn(fmt::format("page descriptors cover 0x{:X} bytes, image size is 0x{:X}",
                             pages * pageSize, imageSize));
        return true;
    }

    bool ReadOptionalValues()
    {
        // This header may be absent, but when present it must agree with the load address that the
        // range checks use.
        if (const DirectoryValue* v = Find(xex2::key::ImageBaseAddress);
            v && v->value != out_.baseAddress)
            return Fail(fmt::format(
                "inconsistent base address (optional header 0x{:08X}, security info 0x{:08X})",
                v->value, out_.baseAddress));
        // This value and the three after it have kinds 0 and 1, so they are inline and need no
        // block read. An absent header leaves its field untouched.
        if (const DirectoryValue* v = Find(xex2::key::OriginalBaseAddress))
            out_.originalBaseAddress = v->value;
        if (const DirectoryValue* v = Find(xex2::key::DefaultStackSize))
            out_.stackSize = v->value;
        if (const DirectoryValue* v = Find(xex2::key::DefaultHeapSize))
            out_.heapSize = v->value;
        if (const DirectoryValue* v = Find(xex2::key::SystemFlags))
            out_.systemFlags = v->value;

        // The key's kind made ReadDirectory check 24 bytes, exactly up to the end of SaveGameId at
        // 0x14 + 4, so these reads need no check of their own.
        if (const DirectoryValue* v = Find(xex2::key::ExecutionInfo)) {
            namespace e = xex2::execinfo;
            Xex2ExecutionInfo info;
            info.mediaId = file_.U32(v->offset + e::MediaId);
            info.version = file_.U32(v->offset + e::Version);
            info.baseVersion = file_.U32(v->offset + e::BaseVersion);
            info.titleId = file_.U32(v->offset + e::TitleId);
            info.platform = file_.U8(v->offset + e::Platform);
            info.executableType = file_.U8(v->offset + e::ExecutableType);
            info.discNumber = file_.U8(v->offset + e::DiscNumber);
            info.discCount = file_.U8(v->offset + e::DiscCount);
            info.saveGameId = file_.U32(v->offset + e::SaveGameId);
            out_.executionInfo = info;
        }
        // Kind 4 gives a checked block of 16 bytes, which is the four words read here.
        if (const DirectoryValue* v = Find(xex2::key::TlsInfo)) {
            Xex2TlsInfo tls;
            tls.slotCount = file_.U32(v->offset);
            tls.rawDataAddress = file_.U32(v->offset + 4);
            tls.firstSize = file_.U32(v->offset + 8);
            tls.secondSize = file_.U32(v->offset + 12);
            out_.tls = tls;
        }
        return true;
    }

    bool ReadFileFormat()
    {
        const DirectoryValue* v = Find(xex2::key::FileFormatInfo);
        if (!v)
            return Fail("file format info (optional header 0x000003FF) is missing");
        namespace f = xex2::fileformat;
        // The block gives its own size, so unlike the fixed-size ones it may be too short for the
        // two type fields. The check also keeps the table size below from going negative.
        if (v->size < f::Blocks)
            return Fail(fmt::format("file format info size 0x{:X} is smaller than 8", v->size));

        const uint16_t encryption = file_.U16(v->offset + f::Encryption);
        const uint16_t compression = file_.U16(v->offset + f::Compression);
        // Unknown numbers are told apart from known but unsupported types, so the message says
        // which case the file is.
        if (encryption > static_cast<uint16_t>(xex2::Encryption::Aes))
            return Fail(fmt::format("unknown encryption type {}", encryption));
        if (compression > static_cast<uint16_t>(xex2::Compression::Delta))
            return Fail(fmt::format("unknown compression type {}", compression));
        if (encryption == static_cast<uint16_t>(xex2::Encryption::Aes))
            return Fail("encrypted images are not supported");
        if (compression == static_cast<uint16_t>(xex2::Compression::Normal))
            return Fail("LZX-compressed images are not supported");
        if (compression == static_cast<uint16_t>(xex2::Compression::Delta))
            return Fail("delta-compressed images are not supported");

        // Only None and Basic get this far, and RebuildImage handles just those two.
        compression_ = static_cast<xex2::Compression>(compression);
        if (compression_ == xex2::Compression::Basic) {
            // What follows the 8 fixed bytes is the block table: a size of 0x18 leaves 16 bytes,
            // or two blocks. A size of 8 means no blocks, and the image then stays all zero.
            const uint64_t tableBytes = v->size - f::Blocks;
            if (tableBytes % xex2::kBasicBlockSize != 0)
                return Fail(fmt::format(
                    "file format info size 0x{:X} does not hold whole basic blocks", v->size));
            basicBlocks_ = v->offset + f::Blocks;
            basicBlockCount_ = tableBytes / xex2::kBasicBlockSize;
        }
        return true;
    }

    bool RebuildImage()
    {
        // The payload starts where the header area ends. ReadMainHeader made sure that headerSize_
        // is within the file, so this cannot wrap.
        const uint64_t payloadLength = file_.Size() - headerSize_;
        const uint64_t imageSize = out_.imageSize;
        // Clearing the whole image first lets both paths below copy data only and leave their gaps
        // as zeros.
        out_.image.assign(imageSize, 0);

        if (compression_ == xex2::Compression::None) {
            // A longer payload is cut at the image size, and a shorter one leaves the tail zero.
            const uint64_t copied = std::min(payloadLength, imageSize);
            std::span<const uint8_t> data = file_.Bytes(headerSize_, copied);
            std::copy(data.begin(), data.end(), out_.image.begin());
            if (payloadLength > imageSize)
                Warn(fmt::format("payload of 0x{:X} bytes is longer than the 0x{:X}-byte image; "
                                 "the rest is ignored",
                                 payloadLength, imageSize));
            else if (payloadLength < imageSize)
                Note(fmt::format("payload of 0x{:X} bytes is zero-filled to the image size 0x{:X}",
                                 payloadLength, imageSize));
            return true;
        }

        // Two positions are needed because zero runs take room in the image but not in the
        // payload. A block of 0x200 data and 0xE00 zero bytes moves read by 0x200 and written by
        // 0x1000.
        uint64_t read = 0;
        uint64_t written = 0;
        for (uint64_t i = 0; i < basicBlockCount_; ++i) {
            const uint64_t at = basicBlocks_ + i * xex2::kBasicBlockSize;
            const uint64_t dataSize = file_.U32(at);
            const uint64_t zeroSize = file_.U32(at + 4);
            // Read never exceeds payloadLength, nor written imageSize, because both checks come
            // before the positions move; the subtractions therefore cannot wrap.
            if (dataSize > payloadLength - read)
                return Fail(fmt::format(
                    "basic block {}: 0x{:X} data bytes at payload offset 0x{:X} run past the "
                    "0x{:X}-byte payload",
                    i, dataSize, read, payloadLength));
            if (dataSize + zeroSize > imageSize - written)
                return Fail(fmt::format(
                    "basic block {}: 0x{:X} bytes at image offset 0x{:X} run past the image "
                    "size 0x{:X}",
                    i, dataSize + zeroSize, written, imageSize));
            std::span<const uint8_t> data = file_.Bytes(headerSize_ + read, dataSize);
            std::copy(data.begin(), data.end(),
                      out_.image.begin() + static_cast<std::ptrdiff_t>(written));
            read += dataSize;
            // The zero part is merely stepped over, as the image was cleared beforehand.
            written += dataSize + zeroSize;
        }
        if (read < payloadLength)
            Note(fmt::format("0x{:X} payload bytes after the last basic block are ignored",
                             payloadLength - read));
        if (written < imageSize)
            Note(fmt::format(
                "basic blocks rebuild 0x{:X} bytes; the rest of the 0x{:X}-byte image stays zero",
                written, imageSize));
        return true;
    }

    bool ReadResources()
    {
        const DirectoryValue* v = Find(xex2::key::ResourceInfo);
        // A file without a resource table is valid and has no resources.
        if (!v)
            return true;
        // The size includes its own 4-byte word: 0x24 leaves 0x20 bytes, or two entries.
        const uint64_t tableBytes = v->size - 4;
        if (tableBytes % xex2::kResourceEntrySize != 0)
            return Fail(
                fmt::format("resource table size 0x{:X} does not hold whole entries", v->size));

        const uint64_t base = out_.baseAddress;
        const uint64_t end = base + out_.imageSize;
        for (uint64_t i = 0; i < tableBytes / xex2::kResourceEntrySize; ++i) {
            const uint64_t at = v->offset + 4 + i * xex2::kResourceEntrySize;
            Xex2Resource r;
            // A name of the full 8 bytes has no terminator; a shorter one ends at its first zero
            // byte.
            for (uint32_t c = 0; c < xex2::kResourceNameSize && file_.U8(at + c) != 0; ++c)
                r.name.push_back(static_cast<char>(file_.U8(at + c)));
            r.address = file_.U32(at + xex2::kResourceNameSize);
            r.size = file_.U32(at + xex2::kResourceNameSize + 4);
            if (r.name.empty())
                return Fail(fmt::format("resource {} has an empty name", i));
            // The sum is made in 64 bits so that a large size cannot wrap back into the image. A
            // resource may end exactly at the image end, and an empty one is allowed.
            if (r.address < base || uint64_t{r.address} + r.size > end)
                return Fail(
                    fmt::format("resource '{}' at 0x{:08X} of 0x{:X} bytes lies outside the image "
                                "0x{:08X}-0x{:X}",
                                Printable(r.name), r.address, r.size, base, end));
            // Duplicates are looked for after the range check, so a repeated name with a bad range
            // still refuses the file.
            if (out_.FindResource(r.name)) {
                Warn(fmt::format("resource '{}' appears more than once; the first is kept",
                                 Printable(r.name)));
                continue;
            }
            out_.resources.push_back(std::move(r));
        }
        return true;
    }

    bool ResolveEntryPoint()
    {
        uint64_t entry = 0;
        // The optional header wins; the PE header is consulted only when it is absent, and only
        // then does a broken PE header fail the load.
        if (const DirectoryValue* v = Find(xex2::key::EntryPoint)) {
            entry = v->value;
        } else {
            pe::ParseResult peHeaders = pe::ParseHeaders(out_.image);
            if (!peHeaders.headers)
                return Fail(fmt::format(
                    "entry point missing: no optional header 0x{:08X} and no usable PE header "
                    "({})",
                    xex2::key::EntryPoint, peHeaders.error));
            // Added in 64 bits so that an overflow stays visible to the range check below. A base
            // of 0x82000000 and an entry offset of 0x1234 give 0x82001234.
            entry = uint64_t{peHeaders.headers->imageBase} + peHeaders.headers->entryPointRva;
            Note(fmt::format("entry point 0x{:X} taken from the PE header", entry));
        }
        const uint64_t base = out_.baseAddress;
        // The end is excluded, since no code can start there. ReadSecurityInfo kept the end within
        // 4 GiB, so the narrowing below loses nothing.
        if (entry < base || entry >= base + out_.imageSize)
            return Fail(fmt::format("entry point 0x{:X} lies outside the image 0x{:08X}-0x{:X}",
                                    entry, base, base + out_.imageSize));
        out_.entryPoint = static_cast<uint32_t>(entry);
        return true;
    }

    // Nothing the runtime exposes comes from the PE headers of an unencrypted
    // image, so a missing or broken one is only reported.
    void CheckPeHeaders()
    {
        // Runs after the steps that can fail and returns nothing, so it adds a warning or a note
        // but cannot refuse the file.
        pe::ParseResult peHeaders = pe::ParseHeaders(out_.image);
        if (!peHeaders.headers) {
            Warn("PE header: " + peHeaders.error);
            return;
        }
        const pe::Headers& h = *peHeaders.headers;
        Note(fmt::format("PE: machine 0x{:04X}, image base 0x{:08X}, {} sections", h.machine,
                         h.imageBase, h.sections.size()));
    }

    BigEndianBytes file_;
    Xex2Limits limits_;
    // Filled in step by step and moved out by Run only when the whole chain succeeds.
    Xex2Image out_;
    std::string error_;

    // Also the file offset at which the payload begins.
    uint64_t headerSize_ = 0;
    uint64_t securityOffset_ = 0;
    uint64_t directoryCount_ = 0;
    // First offset past the directory; header blocks and the security info may not start before
    // it.
    uint64_t directoryEnd_ = 0;
    std::unordered_map<uint32_t, DirectoryValue> directory_;
    xex2::Compression compression_ = xex2::Compression::None;
    // File offset of the first block pair, set only for basic compression.
    uint64_t basicBlocks_ = 0;
    uint64_t basicBlockCount_ = 0;
};

} // namespace

// Compares names exactly and returns the first match. The pointer leads into resources, so adding
// to that list can invalidate it.
const Xex2Resource* Xex2Image::FindResource(std::string_view name) const
{
    for (const Xex2Resource& r : resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

// The image bytes are copied out of file, so the caller may release the file once this returns.
Xex2ParseResult ParseXex2(std::span<const uint8_t> file, const Xex2Limits& limits)
{
    return Xex2Parser(file, limits).Run();
}

} // namespace vell

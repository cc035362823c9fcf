/*
 * Reads the little-endian PE headers of an image that is already in memory layout. ParseHeaders
 * walks from the MZ header to the PE signature, the file header, the optional header and the
 * section table, proving that each range fits before reading from it. The first problem ends the
 * walk with a reason and no headers.
 */
#include "runtime/image/pe_header.h"

#include <fmt/format.h>

namespace vell::pe {
namespace {

// Neither this nor Le32 checks bounds, so the caller must have shown that the bytes at off exist.
uint16_t Le16(std::span<const uint8_t> b, uint64_t off)
{
    return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}

uint32_t Le32(std::span<const uint8_t> b, uint64_t off)
{
    return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
           (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

ParseResult Fail(std::string reason)
{
    return ParseResult{std::nullopt, std::move(reason)};
}

} // namespace

ParseResult ParseHeaders(std::span<const uint8_t> image)
{
    const uint64_t size = image.size();
    if (size < kLfanewOffset + 4 || Le16(image, 0) != kDosMagic)
        return Fail("no MZ header");

    // Offsets are held in 64 bits, so a header offset near 0xFFFFFFFF cannot wrap round and pass
    // the size check.
    const uint64_t peOffset = Le32(image, kLfanewOffset);
    const uint64_t fileHeader = peOffset + 4;
    const uint64_t optionalHeader = fileHeader + kFileHeaderSize;
    if (optionalHeader > size)
        return Fail(
            fmt::format("PE header at 0x{:X} lies past the image end 0x{:X}", peOffset, size));
    if (Le32(image, peOffset) != kSignature)
        return Fail(fmt::format("no PE signature at 0x{:X}", peOffset));

    Headers h;
    h.machine = Le16(image, fileHeader + coff::Machine);
    const uint64_t sectionCount = Le16(image, fileHeader + coff::SectionCount);
    const uint64_t optionalSize = Le16(image, fileHeader + coff::OptionalHeaderSize);
    const uint64_t sectionTable = optionalHeader + optionalSize;
    const uint64_t headersEnd = sectionTable + kSectionHeaderSize * sectionCount;
    // Together with the minimum-size check below, this covers the optional-header reads and the
    // section loop. With 3 sections the table takes 120 bytes.
    if (headersEnd > size)
        return Fail(
            fmt::format("PE headers end at 0x{:X}, past the image end 0x{:X}", headersEnd, size));
    if (optionalSize < opt::MinimumSize)
        return Fail(fmt::format("PE optional header of 0x{:X} bytes is too short", optionalSize));
    if (Le16(image, optionalHeader + opt::Magic) != kOptionalMagicPe32)
        return Fail(fmt::format("PE optional header magic 0x{:04X} is not PE32",
                                Le16(image, optionalHeader + opt::Magic)));

    h.entryPointRva = Le32(image, optionalHeader + opt::AddressOfEntryPoint);
    h.imageBase = Le32(image, optionalHeader + opt::ImageBase);
    h.sizeOfImage = Le32(image, optionalHeader + opt::SizeOfImage);

    for (uint64_t i = 0; i < sectionCount; ++i) {
        const uint64_t at = sectionTable + i * kSectionHeaderSize;
        Section s;
        // A name that fills all 8 bytes has no terminator, hence the count limit.
        for (uint32_t c = 0; c < 8 && image[at + c] != 0; ++c)
            s.name.push_back(static_cast<char>(image[at + c]));
        s.virtualSize = Le32(image, at + section::VirtualSize);
        s.virtualAddress = Le32(image, at + section::VirtualAddress);
        s.characteristics = Le32(image, at + section::Characteristics);
        // Sections sit at their virtual addresses here, so the virtual range is what must fit, not
        // the raw file range. The sum is widened to avoid wrapping.
        if (uint64_t{s.virtualAddress} + s.virtualSize > size)
            return Fail(
                fmt::format("PE section '{}' (0x{:X}+0x{:X}) lies past the image end 0x{:X}",
                            s.name, s.virtualAddress, s.virtualSize, size));
        h.sections.push_back(std::move(s));
    }
    return ParseResult{std::move(h), {}};
}

} // namespace vell::pe

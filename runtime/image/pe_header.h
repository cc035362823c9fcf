// The PE headers at the start of a rebuilt game image. The image is the PE
// file in memory layout (each section at its virtual address), and its
// headers are little-endian like every PE file's, while the code and data
// they describe are big-endian guest bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vell::pe {

inline constexpr uint16_t kDosMagic = 0x5A4D;      // "MZ"
inline constexpr uint32_t kSignature = 0x00004550; // "PE\0\0"
inline constexpr uint32_t kLfanewOffset = 0x3C;
inline constexpr uint32_t kFileHeaderSize = 20;
inline constexpr uint32_t kSectionHeaderSize = 40;
inline constexpr uint16_t kMachinePowerPcBigEndian = 0x01F2;
inline constexpr uint16_t kOptionalMagicPe32 = 0x010B;
inline constexpr uint16_t kOptionalHeaderSizePe32 = 0x00E0;
inline constexpr uint16_t kCharacteristicsExecutable32 = 0x0102;
inline constexpr uint16_t kSubsystemConsole = 14;
inline constexpr uint32_t kDataDirectoryCount = 16;

inline constexpr uint32_t kSectionCode = 0x60000020;
inline constexpr uint32_t kSectionReadOnlyData = 0x40000040;
inline constexpr uint32_t kSectionReadWriteData = 0xC0000040;

// Offsets inside the COFF file header (after the signature).
namespace coff {
inline constexpr uint32_t Machine = 0x00;
inline constexpr uint32_t SectionCount = 0x02;
inline constexpr uint32_t OptionalHeaderSize = 0x10;
inline constexpr uint32_t Characteristics = 0x12;
} // namespace coff

// Offsets inside the PE32 optional header.
namespace opt {
inline constexpr uint32_t Magic = 0x00;
inline constexpr uint32_t AddressOfEntryPoint = 0x10;
inline constexpr uint32_t BaseOfCode = 0x14;
inline constexpr uint32_t ImageBase = 0x1C;
inline constexpr uint32_t SectionAlignment = 0x20;
inline constexpr uint32_t FileAlignment = 0x24;
inline constexpr uint32_t SizeOfImage = 0x38;
inline constexpr uint32_t SizeOfHeaders = 0x3C;
inline constexpr uint32_t Subsystem = 0x44;
inline constexpr uint32_t NumberOfRvaAndSizes = 0x5C;
inline constexpr uint32_t MinimumSize = 0x40; // up to and including SizeOfHeaders
} // namespace opt

// Offsets inside one section header.
namespace section {
inline constexpr uint32_t Name = 0x00;
inline constexpr uint32_t VirtualSize = 0x08;
inline constexpr uint32_t VirtualAddress = 0x0C;
inline constexpr uint32_t SizeOfRawData = 0x10;
inline constexpr uint32_t PointerToRawData = 0x14;
inline constexpr uint32_t Characteristics = 0x24;
} // namespace section

struct Section {
    std::string name;
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t characteristics = 0;
};

struct Headers {
    uint16_t machine = 0;
    uint32_t entryPointRva = 0;
    uint32_t imageBase = 0;
    uint32_t sizeOfImage = 0;
    std::vector<Section> sections;
};

struct ParseResult {
    std::optional<Headers> headers;
    std::string error;
};

// Reads and bounds-checks the headers of an image in memory layout.
ParseResult ParseHeaders(std::span<const uint8_t> image);

} // namespace vell::pe

// Layout constants of the XEX2 executable container, shared by the loader and
// by the sample-data generator's writer. Every container structure is
// big-endian; the PE image inside keeps its own little-endian headers.
#pragma once

#include <cstdint>

namespace vell::xex2 {

inline constexpr uint32_t kMagic = 0x58455832; // "XEX2"
inline constexpr uint32_t kMainHeaderSize = 0x18;
inline constexpr uint32_t kDirectoryEntrySize = 8;
inline constexpr uint32_t kSecurityInfoFixedSize = 0x184;
inline constexpr uint32_t kPageDescriptorSize = 24;
inline constexpr uint32_t kImageInfoSize = 0x174;
inline constexpr uint32_t kExecutionInfoSize = 24;
inline constexpr uint32_t kResourceEntrySize = 16;
inline constexpr uint32_t kResourceNameSize = 8;
inline constexpr uint32_t kBasicBlockSize = 8;
inline constexpr uint32_t kLargePageSize = 0x10000;
inline constexpr uint32_t kSmallPageSize = 0x1000;
inline constexpr uint32_t kAllRegions = 0xFFFFFFFF;

// Main header field offsets.
namespace header {
inline constexpr uint32_t Magic = 0x00;
inline constexpr uint32_t ModuleFlags = 0x04;
inline constexpr uint32_t HeaderSize = 0x08;
inline constexpr uint32_t Reserved = 0x0C;
inline constexpr uint32_t SecurityOffset = 0x10;
inline constexpr uint32_t DirectoryCount = 0x14;
} // namespace header

// Security info field offsets, relative to its start.
namespace security {
inline constexpr uint32_t Size = 0x000;
inline constexpr uint32_t ImageSize = 0x004;
inline constexpr uint32_t Signature = 0x008;
inline constexpr uint32_t ImageInfoSize = 0x108;
inline constexpr uint32_t ImageFlags = 0x10C;
inline constexpr uint32_t LoadAddress = 0x110;
inline constexpr uint32_t ImageHash = 0x114;
inline constexpr uint32_t ImportTableCount = 0x128;
inline constexpr uint32_t ImportDigest = 0x12C;
inline constexpr uint32_t MediaId = 0x140;
inline constexpr uint32_t FileKey = 0x150;
inline constexpr uint32_t ExportTable = 0x160;
inline constexpr uint32_t HeaderHash = 0x164;
inline constexpr uint32_t GameRegion = 0x178;
inline constexpr uint32_t MediaTypes = 0x17C;
inline constexpr uint32_t PageDescriptorCount = 0x180;
inline constexpr uint32_t PageDescriptors = 0x184;
} // namespace security

// Optional-header keys: (id << 8) | kind. Kind 0x00/0x01 holds the value
// inline, 0x02..0xFE points at a block of kind * 4 bytes, 0xFF at a block
// whose first word is its own size.
namespace key {
inline constexpr uint32_t ResourceInfo = 0x000002FF;
inline constexpr uint32_t FileFormatInfo = 0x000003FF;
inline constexpr uint32_t BaseReference = 0x00000405;
inline constexpr uint32_t DeltaPatchDescriptor = 0x000005FF;
inline constexpr uint32_t OriginalBaseAddress = 0x00010001;
inline constexpr uint32_t EntryPoint = 0x00010100;
inline constexpr uint32_t ImageBaseAddress = 0x00010201;
inline constexpr uint32_t ImportLibraries = 0x000103FF;
inline constexpr uint32_t TlsInfo = 0x00020104;
inline constexpr uint32_t DefaultStackSize = 0x00020200;
inline constexpr uint32_t DefaultHeapSize = 0x00020401;
inline constexpr uint32_t SystemFlags = 0x00030000;
inline constexpr uint32_t ExecutionInfo = 0x00040006;
} // namespace key

inline constexpr uint32_t KeyKind(uint32_t k)
{
    return k & 0xFF;
}

namespace moduleflag {
inline constexpr uint32_t Title = 0x00000001;
inline constexpr uint32_t Dll = 0x00000008;
inline constexpr uint32_t ModulePatch = 0x00000010;
inline constexpr uint32_t FullPatch = 0x00000020;
inline constexpr uint32_t DeltaPatch = 0x00000040;
inline constexpr uint32_t AnyPatch = ModulePatch | FullPatch | DeltaPatch;
} // namespace moduleflag

namespace imageflag {
inline constexpr uint32_t SmallPages = 0x10000000;
}

enum class Encryption : uint16_t { None = 0, Aes = 1 };
enum class Compression : uint16_t { None = 0, Basic = 1, Normal = 2, Delta = 3 };

// File format info: u32 info size, u16 encryption, u16 compression, then
// (basic compression) pairs of {data size, zero size}.
namespace fileformat {
inline constexpr uint32_t InfoSize = 0x00;
inline constexpr uint32_t Encryption = 0x04;
inline constexpr uint32_t Compression = 0x06;
inline constexpr uint32_t Blocks = 0x08;
} // namespace fileformat

// Execution info field offsets.
namespace execinfo {
inline constexpr uint32_t MediaId = 0x00;
inline constexpr uint32_t Version = 0x04;
inline constexpr uint32_t BaseVersion = 0x08;
inline constexpr uint32_t TitleId = 0x0C;
inline constexpr uint32_t Platform = 0x10;
inline constexpr uint32_t ExecutableType = 0x11;
inline constexpr uint32_t DiscNumber = 0x12;
inline constexpr uint32_t DiscCount = 0x13;
inline constexpr uint32_t SaveGameId = 0x14;
} // namespace execinfo

} // namespace vell::xex2

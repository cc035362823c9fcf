// Small XEX2 files for loader tests, written by the generator's writer, and
// helpers to find and patch their structures.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/image/pe_header.h"
#include "tools/mkgamedata/xex_writer.h"

namespace vell::test {

inline constexpr uint32_t kSampleBase = 0x82000000;
inline constexpr uint32_t kSampleSize = 0x20000;
inline constexpr uint32_t kSampleEntry = 0x82001800;
inline constexpr uint32_t kSampleTitleId = 0x51560801;
inline constexpr uint32_t kSampleStack = 0x40000;

// A two-page image: a PE header, patterned data in the first page, a long
// zero run, and more data near the end (so basic compression makes several
// blocks).
inline std::vector<uint8_t> SampleImage()
{
    std::vector<uint8_t> image(kSampleSize, 0);
    const mkgamedata::PeSectionSpec sections[] = {
        {".text", kSampleBase + 0x1000, 0x1000, pe::kSectionCode},
        {".data", kSampleBase + 0x18000, 0x8000, pe::kSectionReadWriteData},
    };
    std::vector<uint8_t> header =
        mkgamedata::MakePeHeader(kSampleBase, kSampleSize, kSampleEntry, sections);
    std::copy(header.begin(), header.end(), image.begin());
    for (uint32_t i = 0x1000; i < 0x1400; ++i)
        image[i] = uint8_t(i * 7 + 1);
    for (uint32_t i = 0x18000; i < 0x18100; ++i)
        image[i] = uint8_t(i ^ 0x5A);
    return image;
}

inline mkgamedata::XexWriterInput SampleInput(const std::vector<uint8_t>& image)
{
    mkgamedata::XexWriterInput in;
    in.image = image;
    in.base = kSampleBase;
    in.entryPoint = kSampleEntry;
    in.sections = {
        {"strtab", 0x82001000, 0x200}, {"lines", 0x82001200, 0x100}, {"tail", 0x82018000, 0x100}};
    in.titleId = kSampleTitleId;
    in.stackSize = kSampleStack;
    return in;
}

inline std::vector<uint8_t> SampleXexFile(xex2::Compression compression = xex2::Compression::Basic)
{
    std::vector<uint8_t> image = SampleImage();
    mkgamedata::XexWriterInput in = SampleInput(image);
    in.compression = compression;
    return mkgamedata::WriteXex2(in);
}

inline uint32_t Get32(const std::vector<uint8_t>& f, size_t at)
{
    return (uint32_t(f.at(at)) << 24) | (uint32_t(f.at(at + 1)) << 16) |
           (uint32_t(f.at(at + 2)) << 8) | f.at(at + 3);
}

inline void Set32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    f.at(at) = uint8_t(v >> 24);
    f.at(at + 1) = uint8_t(v >> 16);
    f.at(at + 2) = uint8_t(v >> 8);
    f.at(at + 3) = uint8_t(v);
}

inline void Set16(std::vector<uint8_t>& f, size_t at, uint16_t v)
{
    f.at(at) = uint8_t(v >> 8);
    f.at(at + 1) = uint8_t(v);
}

// File offset of the directory entry with this key (the entry's key word).
inline size_t DirectoryEntry(const std::vector<uint8_t>& f, uint32_t key)
{
    const uint32_t count = Get32(f, xex2::header::DirectoryCount);
    for (uint32_t i = 0; i < count; ++i)
        if (Get32(f, xex2::kMainHeaderSize + 8 * i) == key)
            return xex2::kMainHeaderSize + 8 * i;
    throw std::runtime_error("no directory entry for the key");
}

// The value word of a key: an inline value or a block's file offset.
inline uint32_t DirectoryValue(const std::vector<uint8_t>& f, uint32_t key)
{
    return Get32(f, DirectoryEntry(f, key) + 4);
}

inline size_t SecurityInfo(const std::vector<uint8_t>& f)
{
    return Get32(f, xex2::header::SecurityOffset);
}

inline size_t HeaderSize(const std::vector<uint8_t>& f)
{
    return Get32(f, xex2::header::HeaderSize);
}

} // namespace vell::test

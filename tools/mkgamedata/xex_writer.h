// Writing the game image as an XEX2 container (unencrypted; stored whole or
// with basic compression) and the minimal PE header that starts the image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/image/xex2_format.h"
#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

struct XexSection {
    std::string name; // 1..8 characters, unique
    uint32_t address;
    uint32_t size;
};

struct XexWriterInput {
    std::span<const uint8_t> image; // a multiple of 64 KiB
    uint32_t base = vell::guest_map::kImageBase;
    uint32_t entryPoint = 0;
    std::vector<XexSection> sections;
    vell::xex2::Compression compression = vell::xex2::Compression::Basic;
    std::optional<uint32_t> titleId;
    std::optional<uint32_t> stackSize;
};

// The container bytes. Throws std::runtime_error when the input cannot be
// written as a valid file (entry or a section outside the image, bad names).
std::vector<uint8_t> WriteXex2(const XexWriterInput& input);

// The {data size, zero size} pairs of basic compression for an image: data
// runs in multiples of 16 bytes, zero runs of 4 KiB or more left out.
struct BasicBlock {
    uint32_t dataSize;
    uint32_t zeroSize;
};
std::vector<BasicBlock> SplitIntoBasicBlocks(std::span<const uint8_t> image);

// One PE section of the minimal header.
struct PeSectionSpec {
    std::string name;
    uint32_t address; // guest address, inside the image
    uint32_t size;
    uint32_t characteristics;
};

// The minimal little-endian PE header for an image in memory layout.
std::vector<uint8_t> MakePeHeader(uint32_t base, uint32_t imageSize, uint32_t entryPoint,
                                  std::span<const PeSectionSpec> sections);

// default.xex of the sample data.
std::vector<uint8_t> BuildDefaultXex(const GameData& data);

} // namespace mkgamedata

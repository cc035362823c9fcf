// Reads an XEX2 container from a byte span into a rebuilt image and the
// values the runtime keeps (entry point, base, resources, title id, ...).
//
// The parser never logs: a refused file yields one specific reason text, and
// an accepted file carries its warnings and notes for the caller to log.
// Every offset, size and count is checked in 64-bit arithmetic before use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vell {

// A named data range of the image ("section" to the game).
struct Xex2Resource {
    std::string name; // bytes up to the first NUL, 1 to 8 characters
    uint32_t address; // absolute guest address inside the image
    uint32_t size;
};

struct Xex2ExecutionInfo {
    uint32_t mediaId = 0;
    uint32_t version = 0;
    uint32_t baseVersion = 0;
    uint32_t titleId = 0;
    uint8_t platform = 0;
    uint8_t executableType = 0;
    uint8_t discNumber = 0;
    uint8_t discCount = 0;
    uint32_t saveGameId = 0;
};

// Thread-local storage description. The two size words are kept in the
// order they are stored: descriptions of the format disagree on which is
// the template size and which the full data size.
struct Xex2TlsInfo {
    uint32_t slotCount = 0;
    uint32_t rawDataAddress = 0;
    uint32_t firstSize = 0;
    uint32_t secondSize = 0;
};

struct Xex2Image {
    uint32_t moduleFlags = 0;
    uint32_t imageFlags = 0;
    uint32_t baseAddress = 0;
    uint32_t imageSize = 0;
    uint32_t entryPoint = 0;
    std::optional<uint32_t> originalBaseAddress;
    std::optional<uint32_t> stackSize;
    std::optional<uint32_t> heapSize;
    std::optional<uint32_t> systemFlags;
    std::optional<Xex2ExecutionInfo> executionInfo;
    std::optional<Xex2TlsInfo> tls;
    std::vector<Xex2Resource> resources;
    std::vector<uint8_t> image;        // imageSize bytes, to be placed at baseAddress
    std::vector<std::string> warnings; // worth a warning-level log line
    std::vector<std::string> notes;    // debug-level details

    uint32_t TitleId() const { return executionInfo ? executionInfo->titleId : 0; }
    const Xex2Resource* FindResource(std::string_view name) const;
};

struct Xex2Limits {
    // Largest image the parser rebuilds; guards the host allocation against a
    // hostile size word. The runtime applies its own tighter check later.
    uint64_t maxImageSize = 64ull << 20;
};

struct Xex2ParseResult {
    std::optional<Xex2Image> image; // set when the file was accepted
    std::string error;              // the reason when it was refused

    explicit operator bool() const { return image.has_value(); }
};

Xex2ParseResult ParseXex2(std::span<const uint8_t> file, const Xex2Limits& limits = {});

} // namespace vell

// Vertex layouts and the conversion of big-endian guest vertices into the
// host's byte order on upload.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vell::gpu {

// Data types of a vertex layout element, as the device's type codes name them.
enum class VertexDataType : uint8_t {
    Float2, // 8 bytes
    Float3, // 12 bytes
    Float4, // 16 bytes
    Colour, // one 32-bit word 0xAARRGGBB; a shader reads it as (r, g, b, a) in 0..1
};

// Element usages (the semantic that ties a layout element to a shader input).
enum Usage : uint8_t {
    kUsagePosition = 0,
    kUsageBlendWeight = 1,
    kUsageBlendIndices = 2,
    kUsageNormal = 3,
    kUsagePointSize = 4,
    kUsageTexCoord = 5,
    kUsageTangent = 6,
    kUsageBinormal = 7,
    kUsageTessFactor = 8,
    kUsagePositionT = 9,
    kUsageColour = 10,
    kUsageFog = 11,
    kUsageDepth = 12,
    kUsageSample = 13,
    kUsageCount = 14,
};

// The usage's name as shader declarations and generated code spell it
// ("position", "texcoord", ...); null for an unknown usage.
const char* UsageName(uint32_t usage);

struct VertexElement {
    uint16_t offset = 0;
    VertexDataType type = VertexDataType::Float4;
    uint8_t usage = 0;
    uint8_t usageIndex = 0;
    bool operator==(const VertexElement&) const = default;
};

uint32_t ElementSize(VertexDataType type);

// The smallest stride that holds every element of the layout.
uint32_t LayoutExtent(std::span<const VertexElement> layout);

// Turns guest vertices into host vertices: the 32-bit words of float elements
// byte-swapped, colour words reordered to bytes r, g, b, a. Bytes of the stride
// that no element covers carry nothing a shader reads.
class VertexConverter {
  public:
    VertexConverter() = default;
    VertexConverter(std::span<const VertexElement> layout, uint32_t stride);

    uint32_t stride() const { return stride_; }

    // Converts count vertices of stride bytes from src (guest order) to dst
    // (host order). dst and src may not overlap.
    void Convert(const uint8_t* src, uint8_t* dst, uint32_t count) const;

    // For vertices already in host order (colours as host words 0xAARRGGBB):
    // whether any colour word needs reordering, and the copy that does it.
    bool HasColours() const { return !colourOffsets_.empty(); }
    void ReorderColours(const uint8_t* src, uint8_t* dst, uint32_t count) const;

  private:
    struct Part {
        uint16_t offset;
        uint16_t words;
        bool colour;
    };
    std::vector<Part> parts_;
    std::vector<uint16_t> colourOffsets_;
    uint32_t stride_ = 0;
    // Every element on the 4-byte grid of a stride that is a whole number of
    // words: the whole range can be swapped as words and the colours fixed up.
    bool wordAligned_ = true;
};

} // namespace vell::gpu

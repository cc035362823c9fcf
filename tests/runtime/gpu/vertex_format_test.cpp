// The conversion of guest vertices to host order, for layouts on the word grid
// (swapped in bulk) and off it (element by element).
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/gpu/vertex_format.h"
#include "runtime/memory/be.h"

using namespace vell;
using namespace vell::gpu;

namespace {

// Copies the bytes out instead of casting the pointer, because in the layout off the grid a float
// can start at an address that is not a multiple of 4, such as offset 2.
float HostFloat(const std::vector<uint8_t>& bytes, size_t at)
{
    float f;
    std::memcpy(&f, bytes.data() + at, 4);
    return f;
}

} // namespace

TEST(VertexConverter, ConvertsFloatsAndColoursOnAndOffTheWordGrid)
{
    struct Case {
        const char* name;
        std::vector<VertexElement> layout;
        uint32_t stride;
        // This offset and the next repeat those in the layout and must agree with them, since the
        // test writes and reads the bytes through them.
        uint32_t floatOffset;  // a float3 element
        uint32_t colourOffset; // a colour element
    };
    const Case cases[] = {
        {"on the grid",
         {{0, VertexDataType::Float3, 0, 0}, {12, VertexDataType::Colour, 10, 0}},
         16,
         0,
         12},
        {"colour first",
         {{0, VertexDataType::Colour, 10, 0}, {4, VertexDataType::Float3, 0, 0}},
         20,
         4,
         0},
        {"off the grid",
         {{2, VertexDataType::Float3, 0, 0}, {14, VertexDataType::Colour, 10, 0}},
         18,
         2,
         14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seven vertices, so that bulk swapping has a tail to finish.
        const uint32_t count = 7;
        std::vector<uint8_t> guest(count * c.stride), host(count * c.stride);
        for (uint32_t v = 0; v < count; ++v) {
            uint8_t* p = guest.data() + v * c.stride;
            StoreBE<float>(p + c.floatOffset, 1.5f + float(v));
            StoreBE<float>(p + c.floatOffset + 4, -2.0f);
            StoreBE<float>(p + c.floatOffset + 8, 1e-3f * float(v));
            // Adding v changes just the lowest byte: with seven vertices it runs from 0x30 to 0x36
            // and never carries into the next.
            StoreBE<uint32_t>(p + c.colourOffset, 0x80102030u + v);
        }
        VertexConverter(c.layout, c.stride).Convert(guest.data(), host.data(), count);
        for (uint32_t v = 0; v < count; ++v) {
            size_t base = size_t(v) * c.stride;
            // The value differs from vertex to vertex, so one converted into the wrong place is
            // noticed.
            EXPECT_EQ(HostFloat(host, base + c.floatOffset), 1.5f + float(v));
            EXPECT_EQ(HostFloat(host, base + c.floatOffset + 4), -2.0f);
            EXPECT_EQ(HostFloat(host, base + c.floatOffset + 8), 1e-3f * float(v));
            // A colour is not simply reversed. The guest bytes are 80 10 20 30, and the host gets
            // 10 20 30 80: the top byte moves to the end and the other three keep their order. A
            // plain 32-bit swap would give 30 20 10 80.
            const uint8_t* colour = host.data() + base + c.colourOffset;
            EXPECT_EQ(colour[0], 0x10);
            EXPECT_EQ(colour[1], 0x20);
            EXPECT_EQ(colour[2], 0x30 + v);
            EXPECT_EQ(colour[3], 0x80);
        }
    }
}

TEST(VertexConverter, LayoutExtentIsTheEndOfTheLastElement)
{
    const VertexElement layout[] = {{44, VertexDataType::Float4, 0, 1},
                                    {0, VertexDataType::Float3, 0, 0},
                                    {60, VertexDataType::Float4, 0, 2},
                                    {24, VertexDataType::Colour, 10, 0}};
    // The elements are out of order on purpose: the furthest end is 60 + 16 = 76, from the third,
    // while the last one listed ends at 24 + 4 = 28.
    EXPECT_EQ(LayoutExtent(layout), 76u);
    EXPECT_EQ(LayoutExtent({}), 0u);
}

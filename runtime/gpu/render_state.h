// The pipeline state a draw is made with, in host terms. The device translates
// the console's state codes into these before a back end sees them.
#pragma once

#include <cstdint>

namespace vell::gpu {

inline constexpr uint32_t kSamplerCount = 16;
inline constexpr uint32_t kConstantRegisters = 256;

enum class Stage : uint8_t { Vertex, Pixel };

// Primitive assembly. Quads are four vertices each, drawn as the two triangles
// (0, 1, 2) and (0, 2, 3).
enum class Topology : uint8_t {
    Points,
    Lines,
    LineStrip,
    Triangles,
    TriangleFan,
    TriangleStrip,
    Quads
};

// Faces are named by their winding on screen, with y pointing down.
enum class CullMode : uint8_t { None, Clockwise, CounterClockwise };
enum class FillMode : uint8_t { Solid, Wireframe, Point };
enum class CompareFunc : uint8_t {
    Never,
    Less,
    Equal,
    LessEqual,
    Greater,
    NotEqual,
    GreaterEqual,
    Always
};
enum class BlendFactor : uint8_t {
    Zero,
    One,
    SrcColour,
    InvSrcColour,
    SrcAlpha,
    InvSrcAlpha,
    DestColour,
    InvDestColour,
    DestAlpha,
    InvDestAlpha,
};
enum class Filter : uint8_t { Point, Linear };
enum class AddressMode : uint8_t { Wrap, Clamp, Mirror };

struct SamplerState {
    Filter minFilter = Filter::Point;
    Filter magFilter = Filter::Point;
    AddressMode addressU = AddressMode::Wrap;
    AddressMode addressV = AddressMode::Wrap;
    bool operator==(const SamplerState&) const = default;
};

// A rectangle in pixels of the render target, top-left origin; right and
// bottom are exclusive.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const Rect&) const = default;
};

struct RenderState {
    CullMode cull = CullMode::None;
    FillMode fill = FillMode::Solid;
    bool viewportEnable = true;
    bool depthTest = true;
    CompareFunc depthFunc = CompareFunc::LessEqual;
    bool blend = false;
    BlendFactor srcBlend = BlendFactor::One;
    BlendFactor destBlend = BlendFactor::Zero;
    bool pointSprite = false;
    bool scissorEnable = false;
    Rect scissor;
    // Horizontal and vertical discard, horizontal and vertical clip bands. Kept
    // for the record; rasterisers without a guard band clip exactly.
    float guardBand[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool operator==(const RenderState&) const = default;
};

// A shader stage's 256 float4 constant registers. The serial changes whenever a
// register changes, so a back end can tell whether its copy is current.
struct ConstantFile {
    float regs[kConstantRegisters][4] = {};
    uint64_t serial = 0;
};

} // namespace vell::gpu

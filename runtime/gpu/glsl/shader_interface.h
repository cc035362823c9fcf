// What the GL back end needs to know about a shader to link it with the other
// stage and feed it: its attributes, varyings, constants and samplers, and the
// names the generated GLSL gives them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vell::gpu {

// A varying between the stages, named in GLSL "vv_<usage><index>" (for example
// vv_texcoord0), with its component count.
struct Varying {
    uint8_t usage = 0;
    uint8_t usageIndex = 0;
    uint8_t components = 4;
    bool operator==(const Varying&) const = default;
};

std::string VaryingName(uint8_t usage, uint8_t usageIndex);

// A vertex attribute: the layout element with this usage feeds GLSL input
// "vell_in<location>" at that location.
struct Attribute {
    uint8_t usage = 0;
    uint8_t usageIndex = 0;
};

// A uniform fed from the stage's constant registers: registers
// [firstRegister, firstRegister + count) give count values of components floats
// each (1..4).
struct ConstantUniform {
    std::string name;
    uint32_t firstRegister = 0;
    uint32_t count = 1;
    uint32_t components = 4;
};

// A sampler uniform and the texture unit (sampler number) it reads.
struct SamplerUniform {
    std::string name;
    uint32_t unit = 0;
};

} // namespace vell::gpu

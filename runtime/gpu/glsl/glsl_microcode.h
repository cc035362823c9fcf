// GLSL 3.30 from microcode. Microcode shaders are generated per pair of stages,
// so that the vertex shader writes exactly the varyings the pixel shader reads,
// with the types it reads them in.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/gpu/glsl/shader_interface.h"
#include "runtime/gpu/microcode.h"

namespace vell::gpu {

struct GeneratedGlsl {
    std::string source;
    std::vector<Attribute> attributes;      // vertex shaders: location i is attributes[i]
    std::vector<ConstantUniform> constants; // at most one: the register array
    std::vector<SamplerUniform> samplers;
    std::vector<Varying> varyings; // pixel shaders: the inputs read
    bool writesPointSize = false;
    bool readsPointSprite = false; // pixel shaders: has the vell_pointSprite switch
};

// The varyings a microcode pixel shader reads (its declared inputs, four
// components each).
std::vector<Varying> PixelInputs(const ShaderProgram& pixel);

// A vertex shader writing the given varyings: each from the output of the same
// usage and index (vec4(0, 0, 0, 1) when there is none), cut to its component
// count. The position output becomes gl_Position, flipped in y and with depth
// moved from 0..1 to -1..1, so that row 0 of every target is the top of the
// picture.
GeneratedGlsl GenerateVertexGlsl(const ShaderProgram& vertex, std::span<const Varying> varyings);

// A pixel shader. provided lists the varyings the vertex shader writes when it
// cannot be adapted (a SPIR-V vertex shader); inputs it does not write read
// vec4(0, 0, 0, 1). Without it every input is a vec4 varying.
GeneratedGlsl GeneratePixelGlsl(const ShaderProgram& pixel, const std::vector<Varying>* provided);

} // namespace vell::gpu

// GLSL 3.30 from SPIR-V (compiled from high-level shader text) through
// SPIRV-Cross. Names are rewritten so the result links with microcode shaders:
// vertex inputs become vell_in<k>, varyings vv_<usage><index> (from their
// semantics), the constant globals plain uniforms of the instance vell_cb, and
// sampled images vell_s<unit>.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/gpu/glsl/shader_interface.h"
#include "runtime/gpu/render_state.h"

namespace vell::gpu {

struct SpirvGlsl {
    std::string source;
    std::vector<Attribute> attributes; // vertex shaders
    std::vector<Varying> varyings;     // vertex outputs or pixel inputs
    std::vector<ConstantUniform> constants;
    std::vector<SamplerUniform> samplers;
};

std::optional<SpirvGlsl> TranslateSpirv(const std::vector<uint32_t>& words, Stage stage,
                                        std::string& error);

// A semantic name ("TEXCOORD1", "COLOR") as a usage and index; false when the
// name is no known usage.
bool ParseSemantic(const std::string& semantic, uint8_t& usage, uint8_t& usageIndex);

} // namespace vell::gpu

// High-level shader text compiled to SPIR-V through glslang's HLSL front end.
#pragma once

#include <string_view>

#include "platform/gfx/shader_assembler.h"

namespace vell::gfx {

// Compiles text with the given entry function for a profile whose name starts
// with "vs_" (vertex) or "ps_" (pixel). Constants are float..float4 globals (or
// arrays of them) each beginning a register, placed with register(cN);
// samplers are sampler2D globals placed with register(sN); inputs and outputs
// carry usage semantics. Messages name lines as "line N: ...".
ShaderBuild CompileHlsl(std::string_view text, std::string_view entry, std::string_view profile);

} // namespace vell::gfx

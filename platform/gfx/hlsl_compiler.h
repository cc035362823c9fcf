// High-level shader text compiled to SPIR-V through glslang's HLSL front end.
#pragma once

#include <string_view>

#include "platform/gfx/shader_assembler.h"

namespace vell::gfx {

// Compiles text with the given entry function for a profile whose name starts
// with "vs_" (vertex) or "ps_" (pixel). Constants are globals placed with
// register(cN) (or in declaration order from c0), samplers with register(sN).
// Messages name lines as "line N: ...".
ShaderBuild CompileHlsl(std::string_view text, std::string_view entry, std::string_view profile);

} // namespace vell::gfx

// The shader assembler: assembly text of vertex and pixel shaders (the language
// of docs/formats/shader-assembly.md) to a code container of microcode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vell::gfx {

struct ShaderBuild {
    bool ok = false;
    std::vector<uint8_t> code; // a code container (runtime/gpu/shader_code.h)
    std::string messages;      // "line N: ..." for each problem found
};

ShaderBuild AssembleShader(std::string_view text);

} // namespace vell::gfx

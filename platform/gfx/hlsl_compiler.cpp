#include "platform/gfx/hlsl_compiler.h"

#include <mutex>
#include <regex>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include "runtime/gpu/glsl/glsl_spirv.h"
#include "runtime/gpu/shader_code.h"

namespace vell::gfx {

namespace {

void InitialiseGlslang()
{
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// glslang reports "ERROR: 0:12: 'x' : undeclared identifier"; this turns such
// lines into "line 12: error: 'x' : undeclared identifier" and keeps others.
std::string Messages(const char* log)
{
    static const std::regex located(R"(^(ERROR|WARNING): [^:]*:(\d+): (.*)$)");
    std::istringstream in(log ? log : "");
    std::string out, line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, located))
            out += fmt::format("line {}: {}: {}\n", m[2].str(),
                               m[1].str() == "ERROR" ? "error" : "warning", m[3].str());
        else if (!line.empty())
            out += line + "\n";
    }
    return out;
}

} // namespace

ShaderBuild CompileHlsl(std::string_view text, std::string_view entry, std::string_view profile)
{
    ShaderBuild build;
    EShLanguage language;
    gpu::Stage stage;
    if (profile.starts_with("vs_")) {
        language = EShLangVertex;
        stage = gpu::Stage::Vertex;
    } else if (profile.starts_with("ps_")) {
        language = EShLangFragment;
        stage = gpu::Stage::Pixel;
    } else {
        build.messages = fmt::format("line 1: unknown profile \"{}\"\n", profile);
        return build;
    }
    if (entry.empty()) {
        build.messages = "line 1: no entry function named\n";
        return build;
    }
    InitialiseGlslang();

    std::string source(text), entryName(entry);
    const char* strings[] = {source.c_str()};
    const int lengths[] = {int(source.size())};
    glslang::TShader shader(language);
    shader.setStringsWithLengths(strings, lengths, 1);
    shader.setEntryPoint(entryName.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Semantic names travel with the SPIR-V, so the GL back end can tie inputs to
    // vertex elements and to the other stage's outputs.
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    auto messages = EShMessages(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslOffsets |
                                EShMsgHlslLegalization | EShMsgHlslDX9Compatible);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        build.messages = Messages(shader.getInfoLog());
        if (build.messages.empty())
            build.messages = "line 1: the shader does not compile\n";
        return build;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages) || !program.mapIO()) {
        build.messages = Messages(program.getInfoLog());
        if (build.messages.empty())
            build.messages = "line 1: the shader does not link\n";
        return build;
    }
    std::vector<unsigned int> spirv;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv);
    build.messages = Messages(shader.getInfoLog());
    // The device takes constants, samplers and semantics only in the forms its
    // back ends can feed; the same translation a back end makes checks them now,
    // so that a shader refused there is refused here with a reason.
    std::string problem;
    if (!gpu::TranslateSpirv(spirv, stage, problem)) {
        build.messages += "error: " + problem + "\n";
        return build;
    }
    build.code = gpu::WrapSpirv(stage, spirv);
    build.ok = true;
    return build;
}

} // namespace vell::gfx

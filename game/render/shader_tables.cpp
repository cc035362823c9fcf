// Start-up building of the vertex, pixel and point shaders from the image's
// source texts.
#include "game/core/error.h"
#include "game/render/render_access.h"
#include "game/render/shader_build.h"
#include "game/render/shaders.h"

using namespace render;

// The first assembly mode that fails ends the whole build: later modes, mode 38 and the point
// shader are then not made, while shaders already stored stay in the table.
void Shader_BuildPixelShaders()
{
    RenderGlobals& globals = Globals();
    uint32_t device = Device(State());

    // Mode 38 is high-level text compiled with the image's entry name; its
    // shader is made once the assembly modes are built.
    ShaderCode mode38 = CompileShaderText(img::Mode38ShaderSource(), img::Mode38EntryName.addr,
                                          img::PixelShaderProfile.addr);

    for (uint32_t mode = 0; mode < img::kPixelShaderSourceCount; ++mode) {
        ShaderCode code = AssembleShaderText(img::PixelShaderSources[mode]);
        if (code.result < 0) {
            // The error text lies in the message buffer, so it is reported before the release. The
            // mode 38 code, compiled ahead of the loop, must be released on each early return as
            // well.
            Game_SetError(8, ShaderMessageText(code), int32_t(mode));
            ReleaseShaderCode(code);
            ReleaseShaderCode(mode38);
            return;
        }
        uint32_t shader = CreateShaderFromCode(device, code, false);
        // The code is no longer needed once creation has been tried, so one release here serves
        // both outcomes.
        ReleaseShaderCode(code);
        // Stored before the check, so a mode whose shader could not be created holds 0.
        globals.pixelShaders[mode] = shader;
        if (shader == 0) {
            Game_SetError(8, img::PixelShaderFailedText.addr, int32_t(mode));
            ReleaseShaderCode(mode38);
            return;
        }
    }

    // A failed compilation produced no code: no shader is made from it.
    uint32_t shader38 = CreateShaderFromCode(device, mode38, false);
    ReleaseShaderCode(mode38);
    globals.pixelShaders[38] = shader38;
    // Unlike a failure in the loop, this one does not stop the build: the point shader still
    // follows.
    if (shader38 == 0)
        Game_SetError(8, img::Mode38ShaderFailedText.addr, 38);

    uint32_t point = 0;
    ShaderCode code;
    ShaderBuild built = BuildShaderFromText(device, img::PointShaderSource(),
                                            img::PointShaderProfile.addr, false, point, code);
    if (built == ShaderBuild::AssemblyFailed)
        Game_SetError(512, ShaderMessageText(code), 0);
    else if (built == ShaderBuild::CreateFailed)
        Game_SetError(8, img::PointShaderFailedText.addr, 0);
    // Released after the error report, which may point into the message buffer.
    ReleaseShaderCode(code);
    globals.pointPixelShader = point;
}

// Each source picks its own route through BuildShaderFromText: high-level text is compiled with
// the vertex profile, other text is assembled.
void Shader_BuildVertexShaders()
{
    RenderGlobals& globals = Globals();
    uint32_t device = Device(State());
    for (uint32_t i = 0; i < img::kVertexShaderSourceCount; ++i) {
        uint32_t shader = 0;
        ShaderCode code;
        ShaderBuild built = BuildShaderFromText(device, img::VertexShaderSources[i],
                                                img::VertexShaderProfile.addr, true, shader, code);
        if (built == ShaderBuild::AssemblyFailed)
            Game_SetError(512, ShaderMessageText(code), int32_t(i));
        else if (built == ShaderBuild::CreateFailed)
            Game_SetError(512, img::VertexShaderFailedText.addr, int32_t(i));
        ReleaseShaderCode(code);
        // Written on failure too, as 0. A result other than Built then ends the loop, and the
        // entries behind it keep the value they had.
        globals.vertexShaders[i] = shader;
        if (built != ShaderBuild::Built)
            return;
    }
}

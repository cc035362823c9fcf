// Shader building over the platform's assembler and compiler.
#include "game/render/shader_build.h"

#include "game/render/render_access.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/shader_compiler.h"

namespace render {

// A byte that cannot be read ends the text just as a terminator does, so a text running into
// unmapped memory yields the part before it.
uint32_t ShaderTextLength(vell::GuestAddr text)
{
    vell::GuestMemory& memory = vell::Memory();
    for (uint32_t n = 0; n < kMaxShaderText; ++n) {
        uint8_t c = 0;
        if (!memory.read<uint8_t>(text + n, c) || c == 0)
            return n;
    }
    return kMaxShaderText;
}

namespace {
// Moves the two buffers out of the shared globals into the result. The globals are zeroed, so the
// ShaderCode is the one holder left and must go to ReleaseShaderCode.
ShaderCode TakeOutputs(int32_t result)
{
    RenderGlobals& globals = Globals();
    ShaderCode code;
    code.result = result;
    code.code = globals.codeBuffer;
    code.messages = globals.messageBuffer;
    globals.codeBuffer = 0;
    globals.messageBuffer = 0;
    return code;
}
} // namespace

ShaderCode AssembleShaderText(vell::GuestAddr text)
{
    // Both output words are cleared first, so a call that produces no buffer leaves 0 instead of a
    // handle from an earlier build.
    Globals().codeBuffer = 0;
    Globals().messageBuffer = 0;
    int32_t result = ShaderCompiler_AssembleShader(text, ShaderTextLength(text), 0, 0, 0,
                                                   kCodeBufferAddr, kMessageBufferAddr);
    return TakeOutputs(result);
}

ShaderCode CompileShaderText(vell::GuestAddr source, vell::GuestAddr entry, vell::GuestAddr profile)
{
    Globals().codeBuffer = 0;
    Globals().messageBuffer = 0;
    int32_t result =
        ShaderCompiler_CompileShader(source, ShaderTextLength(source), 0, 0, entry, profile, 0,
                                     kCodeBufferAddr, kMessageBufferAddr, 0);
    return TakeOutputs(result);
}

uint32_t CreateShaderFromCode(uint32_t device, const ShaderCode& code, bool vertex)
{
    if (code.result < 0 || code.code == 0)
        return 0;
    // The microcode lies inside the code buffer, so the shader has to be created before that
    // buffer is released.
    vell::GuestAddr microcode = ShaderCompiler_GetBufferPointer(code.code);
    if (microcode == 0)
        return 0;
    return vertex ? Gfx_CreateVertexShader(device, microcode)
                  : Gfx_CreatePixelShader(device, microcode);
}

// The text lives in the message buffer: report it before calling ReleaseShaderCode.
vell::GuestAddr ShaderMessageText(const ShaderCode& code)
{
    return code.messages != 0 ? ShaderCompiler_GetBufferPointer(code.messages) : 0;
}

void ReleaseShaderCode(ShaderCode& code)
{
    if (code.code != 0)
        ShaderCompiler_ReleaseBuffer(code.code);
    if (code.messages != 0)
        ShaderCompiler_ReleaseBuffer(code.messages);
    // Zeroing the handles makes a second release do nothing; the result field is kept.
    code.code = 0;
    code.messages = 0;
}

ShaderBuild BuildShaderFromText(uint32_t device, vell::GuestAddr text, vell::GuestAddr profile,
                                bool vertex, uint32_t& shader, ShaderCode& code)
{
    // Set first, so every failure path leaves the caller with 0.
    shader = 0;
    if (vell::Memory().read<uint8_t>(text) == '*') {
        // For "*[main]float4" the search starts at "[", returns 6, and the source handed on begins
        // at "float4". Without a closed bracket the return is 0 and compilation starts right
        // behind the "*".
        int32_t behind = ExtractBracketedText(text + 1, kEntryNameAddr, kEntryNameCapacity);
        code = CompileShaderText(text + 1 + uint32_t(behind), kEntryNameAddr, profile);
        if (code.result < 0 || code.code == 0)
            return ShaderBuild::CompileFailed;
    } else {
        // An assembly that succeeds but yields no code is not caught here; it comes out as
        // CreateFailed below.
        code = AssembleShaderText(text);
        if (code.result < 0)
            return ShaderBuild::AssemblyFailed;
    }
    shader = CreateShaderFromCode(device, code, vertex);
    return shader != 0 ? ShaderBuild::Built : ShaderBuild::CreateFailed;
}

} // namespace render

int32_t ExtractBracketedText(vell::GuestAddr text, vell::GuestAddr out, uint32_t capacity)
{
    vell::GuestMemory& memory = vell::Memory();
    // With no room even for the terminator, nothing is written.
    if (capacity == 0)
        return 0;
    uint32_t length = render::ShaderTextLength(text);
    uint32_t open = 0;
    while (open < length && memory.read<uint8_t>(text + open) != '[')
        ++open;
    uint32_t written = 0;
    int32_t behind = 0;
    if (open < length) {
        uint32_t i = open + 1;
        for (; i < length; ++i) {
            uint8_t c = memory.read<uint8_t>(text + i);
            if (c == ']') {
                behind = int32_t(i + 1);
                break;
            }
            // Characters that do not fit are dropped but the scan goes on to "]": with capacity 4,
            // "[main]x" stores "mai" and still returns 6.
            if (written + 1 < capacity)
                memory.write<uint8_t>(out + written++, c);
        }
    }
    memory.write<uint8_t>(out + written, 0);
    return behind;
}

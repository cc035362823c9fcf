// The shader assembler and the high-level compiler, through the calls the game
// makes: code and message buffers, results, and what the code holds.
#include <gtest/gtest.h>

#include "platform/gfx/shader_compiler.h"
#include "runtime/gpu/shader_code.h"
#include "tests/platform/gfx/gfx_fixture.h"

using namespace vell;
using namespace vell::gfx;
using vell::test::GfxFixture;

namespace {

// What one assembler or compiler call gave. code is a buffer handle that the test must release, or
// 0; messages is a copy, since the helpers release the message buffer themselves.
struct Compiled {
    int32_t result = 0;
    uint32_t code = 0;
    std::string messages;
};

Compiled Assemble(GfxFixture& fx, std::string_view text)
{
    // Both words start non-zero, so a later 0 shows that the call wrote it and did not just leave
    // the word alone.
    GuestAddr out = fx.Words({0xAAAAAAAA, 0xAAAAAAAA});
    Compiled c;
    c.result =
        ShaderCompiler_AssembleShader(fx.Text(text), uint32_t(text.size()), 0, 0, 0, out, out + 4);
    c.code = fx.Word(out);
    if (uint32_t m = fx.Word(out + 4)) {
        c.messages = fx.memory.readString(ShaderCompiler_GetBufferPointer(m));
        EXPECT_EQ(ShaderCompiler_GetBufferSize(m), c.messages.size() + 1);
        EXPECT_EQ(ShaderCompiler_ReleaseBuffer(m), 0u);
    }
    return c;
}

// Works as Assemble does, with a third out word for the constant table. The source goes with a
// length that leaves out its NUL, while entry and profile have no length and go as NUL-terminated
// strings.
Compiled Compile(GfxFixture& fx, std::string_view text, const char* entry, const char* profile)
{
    GuestAddr out = fx.Words({0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA});
    Compiled c;
    c.result =
        ShaderCompiler_CompileShader(fx.Text(text), uint32_t(text.size()), 0, 0, fx.Text(entry),
                                     fx.Text(profile), 0, out, out + 4, out + 8);
    EXPECT_EQ(fx.Word(out + 8), 0u); // no constant table
    c.code = fx.Word(out);
    if (uint32_t m = fx.Word(out + 4)) {
        c.messages = fx.memory.readString(ShaderCompiler_GetBufferPointer(m));
        ShaderCompiler_ReleaseBuffer(m);
    }
    return c;
}

// The program inside a code buffer.
gpu::ShaderProgram Program(GfxFixture& fx, uint32_t code)
{
    GuestAddr at = ShaderCompiler_GetBufferPointer(code);
    auto all = fx.memory.span(at, ShaderCompiler_GetBufferSize(code));
    auto header = gpu::ReadShaderCodeHeader(all);
    EXPECT_TRUE(header.has_value());
    // The code buffer is a header followed by the shader source, so the reader gets only the bytes
    // after the header.
    auto source = gpu::ReadShaderSource(*header, all.subspan(gpu::kShaderCodeHeaderSize));
    EXPECT_TRUE(source.has_value());
    return source ? source->program : gpu::ShaderProgram{};
}

} // namespace

TEST(ShaderAssembler, ReadsTheWholeLanguage)
{
    GfxFixture fx;
    // The raw string opens with a comment, so the version is not on the first line. Comments start
    // with // or ; and numbers may lack a leading digit, carry a sign or have an exponent.
    const char* text = R"(// a comment line
    VS_3_0            ; version, in capitals
    def c20, 1, .5, -2e3, +0.25
    dcl_position v0
    dcl_texcoord1 v1
    dcl_color o1
    dcl_position o0
    dcl_psize o2
    dp4 o0.x, v0, c0
    dp4 o0.y, v0, c1      // trailing comment
    mov o0.zw, v0
    mul_sat o1.rgb, -v1.xy, c20_abs.w
    mov o1.a, c20.x
    mad r31, v0.wzyx, c255.z, r0
    slt o2, v1, c20
    nrm r1.xyz, v0
)";
    Compiled c = Assemble(fx, text);
    ASSERT_EQ(c.result, 0) << c.messages;
    EXPECT_TRUE(c.messages.empty());
    gpu::ShaderProgram p = Program(fx, c.code);
    EXPECT_EQ(p.stage, gpu::Stage::Vertex);
    ASSERT_EQ(p.definitions.size(), 1u);
    EXPECT_EQ(p.definitions[0].index, 20);
    EXPECT_EQ(p.definitions[0].value[0], 1.0f);
    EXPECT_EQ(p.definitions[0].value[1], 0.5f);
    EXPECT_EQ(p.definitions[0].value[2], -2000.0f);
    EXPECT_EQ(p.definitions[0].value[3], 0.25f);
    ASSERT_EQ(p.declarations.size(), 5u);
    // Declarations keep their source order, inputs and outputs together: entry 1 is dcl_texcoord1
    // and entry 4 is dcl_psize.
    EXPECT_EQ(p.declarations[1].usage, 5);
    EXPECT_EQ(p.declarations[1].usageIndex, 1);
    EXPECT_EQ(p.declarations[4].usage, 4);
    // def and dcl lines are not instructions, which leaves the eight from the first dp4 to nrm.
    ASSERT_EQ(p.instructions.size(), 8u);
    // A write mask has one bit per component, x lowest: .x is 1, .zw is 4 + 8 = 0xC, and .rgb is 1
    // + 2 + 4 = 0x7.
    EXPECT_EQ(p.instructions[0].dest.writeMask, 0x1);
    EXPECT_EQ(p.instructions[2].dest.writeMask, 0xC);
    const gpu::Instruction& mul = p.instructions[3];
    EXPECT_TRUE(mul.saturate);
    EXPECT_EQ(mul.dest.writeMask, 0x7);
    EXPECT_TRUE(mul.src[0].negate);
    EXPECT_EQ(mul.src[0].swizzle, 0x54); // .xy reads x, y, y, y
    EXPECT_TRUE(mul.src[1].absolute);
    // Swizzles take two bits per component, first one lowest. A lone .w repeats 3 four times for
    // 0xFF, while .wzyx gives 3 + (2 << 2) + (1 << 4) + 0 = 0x1B.
    EXPECT_EQ(mul.src[1].swizzle, 0xFF);
    EXPECT_EQ(p.instructions[5].dest.index, 31);
    EXPECT_EQ(p.instructions[5].src[0].swizzle, 0x1B);
    EXPECT_EQ(p.instructions[5].src[1].index, 255);
    ShaderCompiler_ReleaseBuffer(c.code);
}

TEST(ShaderAssembler, PixelShadersSampleAndKill)
{
    GfxFixture fx;
    // The declarations also carry a write mask and a _pp modifier, which must be accepted. The
    // sampler is s3, so its index 3 differs from its place, entry 2.
    Compiled c = Assemble(fx, "ps_3_0\ndcl_texcoord0 v0.xy\ndcl_color_pp v1\ndcl_2d s3\n"
                              "texld r0, v0, s3\ntexldp r1, v0, s3\ntexkill v1\n"
                              "cmp r2, r0, r1, -r1\nlrp r3, v1.x, r0, r2\n"
                              "dp2add r4, r0, r1, c0.x\npow r5, r0.x, r1.y\ncrs r6.xyz, r0, r1\n"
                              "mov oC0, r3\nmov oDepth, r4.x\n");
    ASSERT_EQ(c.result, 0) << c.messages;
    gpu::ShaderProgram p = Program(fx, c.code);
    EXPECT_EQ(p.stage, gpu::Stage::Pixel);
    EXPECT_EQ(p.declarations[2].file, gpu::RegisterFile::Sampler);
    EXPECT_EQ(p.declarations[2].index, 3);
    EXPECT_EQ(p.instructions[0].opcode, gpu::Opcode::Texld);
    EXPECT_EQ(p.instructions[2].opcode, gpu::Opcode::Texkill);
    EXPECT_EQ(p.instructions.back().dest.file, gpu::RegisterFile::DepthOut);
    ShaderCompiler_ReleaseBuffer(c.code);
}

TEST(ShaderAssembler, ErrorsNameTheirLine)
{
    struct Case {
        const char* text;
        const char* line; // the message must start with this
        const char* what; // and contain this
    };
    const Case cases[] = {
        {"", "line 1:", "no vs_3_0"},
        {"// only a comment\n", "line 2:", "no vs_3_0"},
        {"vs_2_0\nmov r0, r1\n", "line 1:", "must begin"},
        {"ps_3_0\nmov r0, r1\nfrob r0, r1\n", "line 3:", "unknown instruction \"frob\""},
        {"ps_3_0\n\n\nadd r0, r1\n", "line 4:", "takes 3 operands"},
        {"ps_3_0\nmov r0, v0\n", "line 2:", "without a declaration"},
        {"vs_3_0\nmov r32, r0\n", "line 2:", "out of range"},
        {"vs_3_0\nmov r1, c256\n", "line 2:", "unknown register"},
        {"ps_3_0\nmov r0, r1\nmov r0, c999999999999\n", "line 3:", "unknown register"},
        {"ps_3_0\nmov r0.yx, r1\n", "line 2:", "bad write mask"},
        {"ps_3_0\nmov r0, r1.xyzwx\n", "line 2:", "bad swizzle"},
        {"ps_3_0\nmov r0, r1.q\n", "line 2:", "bad swizzle"},
        {"vs_3_0\ndcl_texcoord v0\ndcl_2d s0\n", "line 3:", "declaration"},
        {"vs_3_0\ndcl_texcoord0 v0\ntexld r0, v0, s0\n", "line 3:", ""},
        {"ps_3_0\ndcl_color v0\nmov o0, v0\n", "line 3:", ""},
        {"ps_3_0\ndcl_texcoord0 v0\ntexld r0, v0, s1\n", "line 3:", "without a declaration"},
        {"ps_3_0\ndcl_texcoord0 v0\ndcl_color v0\n", "line 3:", "declared twice"},
        {"ps_3_0\ndcl_shiny v0\n", "line 2:", "unknown usage \"shiny\""},
        {"ps_3_0\ndcl_position v0\n", "line 2:", "pixel shader inputs"},
        {"ps_3_0\ndef c0, 1, 2, 3\n", "line 2:", "four numbers"},
        {"ps_3_0\ndef c0, 1, 2, 3, four\n", "line 2:", "\"four\" is not a number"},
        {"ps_3_0\ndef c0, 1, 2, 3, 4\ndef c0, 1, 2, 3, 4\n", "line 3:", "defined twice"},
        {"ps_3_0\ndef r0, 1, 2, 3, 4\n", "line 2:", "whole constant register"},
        {"ps_3_0\ncrs r0, r1, r2\n", "line 2:", "crs cannot write w"},
        {"ps_3_0\nmov_x2 r0, r1\n", "line 2:", "unknown instruction modifier"},
        {"ps_3_0\nmov c0, r1\n", "line 2:", "cannot be written"},
        {"ps_3_0\nmov r0, , r1\n", "line 2:", "empty operand"},
        {"ps_3_0 extra\n", "line 1:", "after the version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Built anew for each case, so no guest memory, device or back end carries over to the
        // next.
        GfxFixture fx;
        Compiled out = Assemble(fx, c.text);
        EXPECT_EQ(out.result, kFail);
        EXPECT_EQ(out.code, 0u);
        // rfind with position 0 matches only at the very start, so this must be the first error
        // reported.
        EXPECT_EQ(out.messages.rfind(c.line, 0), 0u) << out.messages;
        EXPECT_NE(out.messages.find(c.what), std::string::npos) << out.messages;
    }
}

TEST(ShaderAssembler, EveryBadLineIsReported)
{
    GfxFixture fx;
    Compiled c = Assemble(fx, "ps_3_0\nfoo r0\nmov r0, r1\nbar r1\n");
    EXPECT_EQ(c.result, kFail);
    EXPECT_NE(c.messages.find("line 2:"), std::string::npos);
    EXPECT_NE(c.messages.find("line 4:"), std::string::npos);
    EXPECT_EQ(c.messages.find("line 3:"), std::string::npos);
}

TEST(ShaderAssembler, TheGamesCallingConventionsHold)
{
    GfxFixture fx;
    const char* text = "ps_3_0\nmov oC0, c0\n";
    // Only length bytes are read: the text may run on.
    GuestAddr source = fx.Text("ps_3_0\nmov oC0, c0\nthis is not read");
    GuestAddr out = fx.Words({0xAAAAAAAA, 0xAAAAAAAA});
    // The length covers the first two lines only. Reading on would meet "this", which is not an
    // instruction, and the call would fail.
    EXPECT_EQ(ShaderCompiler_AssembleShader(source, uint32_t(strlen(text)), 0, 0, 0, out, out + 4),
              kOk);
    EXPECT_NE(fx.Word(out), 0u);
    EXPECT_EQ(fx.Word(out + 4), 0u);
    // Out words may be left out.
    EXPECT_EQ(ShaderCompiler_AssembleShader(source, uint32_t(strlen(text)), 0, 0, 0, 0, 0), kOk);
    // Macros and include handlers are refused.
    EXPECT_EQ(ShaderCompiler_AssembleShader(source, uint32_t(strlen(text)), fx.Alloc(16), 0, 0, out,
                                            out + 4),
              kInvalidArg);
    // The first call left a handle in out and 0 in out + 4, so both words show that a refused call
    // overwrites them: the code is cleared and a message is stored. The macro block is all zeros,
    // so its non-zero address alone is enough for refusal.
    EXPECT_EQ(fx.Word(out), 0u);
    EXPECT_NE(fx.Word(out + 4), 0u);
    // Text outside guest memory.
    EXPECT_EQ(ShaderCompiler_AssembleShader(0x2FFF0000, 16, 0, 0, 0, out, out + 4), kFail);
    // Buffers that are not buffers.
    EXPECT_EQ(ShaderCompiler_GetBufferPointer(0x12345), 0u);
    EXPECT_EQ(ShaderCompiler_ReleaseBuffer(0), 0u);
}

TEST(HlslCompiler, CompilesToSpirvCode)
{
    GfxFixture fx;
    const char* text = R"(
float4 tint : register(c2);
sampler2D image : register(s1);
struct PixelIn { float4 colour : COLOR0; float2 uv : TEXCOORD0; };
float4 ModeMain(PixelIn i) : COLOR0 { return tex2D(image, i.uv) * i.colour * tint; }
)";
    Compiled c = Compile(fx, text, "ModeMain", "ps_3_0");
    ASSERT_EQ(c.result, kOk) << c.messages;
    GuestAddr at = ShaderCompiler_GetBufferPointer(c.code);
    auto header = gpu::ReadShaderCodeHeader(fx.memory.span(at, 16));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->kind, gpu::ShaderCodeKind::Spirv);
    EXPECT_EQ(header->stage, gpu::Stage::Pixel);
    // The SPIR-V module begins straight after the 16-byte header, and its magic number is the
    // first word.
    EXPECT_EQ(fx.memory.read<uint32_t>(at + 16), gpu::kSpirvMagic);
    // It makes a pixel shader, not a vertex shader.
    EXPECT_NE(Gfx_CreatePixelShader(fx.device, at), 0u);
    EXPECT_EQ(Gfx_CreateVertexShader(fx.device, at), 0u);
    ShaderCompiler_ReleaseBuffer(c.code);
}

TEST(HlslCompiler, FailuresNameTheLine)
{
    struct Case {
        const char* text;
        const char* entry;
        const char* profile;
        const char* expect;
    };
    // The first case fails in the source itself and must give the line of the bad name. The others
    // fail over the entry point or profile, so they are known by wording instead of a line.
    const Case cases[] = {
        {"float4 Main() : COLOR0\n{\n  return undefinedThing;\n}\n", "Main", "ps_3_0", "line 3:"},
        {"float4 Main() : COLOR0 { return 1; }\n", "Missing", "ps_3_0", "Entry point not found"},
        {"float4 Main() : COLOR0 { return 1; }\n", "Main", "gs_4_0", "unknown profile"},
        {"float4 Main() : COLOR0 { return 1; }\n", "", "ps_3_0", "no entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GfxFixture fx;
        Compiled out = Compile(fx, c.text, c.entry, c.profile);
        // Any negative result will do here, where the assembler tests ask for kFail itself.
        EXPECT_LT(out.result, 0);
        EXPECT_EQ(out.code, 0u);
        EXPECT_NE(out.messages.find(c.expect), std::string::npos) << out.messages;
    }
}

TEST(HlslCompiler, RefusesWhatTheDeviceCannotFeed)
{
    struct Case {
        const char* name;
        const char* text;
        const char* expect;
    };
    // Each message must name what was refused. A float4x4 needs four registers, not one. a and b
    // are single floats without a register of their own, and the refusal names b, the second to
    // land in the shared one.
    const Case cases[] = {
        {"a matrix constant",
         "float4x4 m : register(c0);\nfloat4 Main(float4 p : TEXCOORD0) : COLOR0 "
         "{ return mul(p, m); }\n",
         "constant \"m\""},
        {"two constants in one register",
         "float a; float b;\nfloat4 Main() : COLOR0 { return float4(a, b, 0, 1); }\n",
         "constant \"b\""},
        {"an unknown semantic", "float4 Main(float4 p : SHINY0) : COLOR0 { return p; }\n",
         "semantic \"SHINY0\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GfxFixture fx;
        Compiled out = Compile(fx, c.text, "Main", "ps_3_0");
        EXPECT_EQ(out.result, kFail);
        EXPECT_EQ(out.code, 0u);
        EXPECT_NE(out.messages.find(c.expect), std::string::npos) << out.messages;
    }
}

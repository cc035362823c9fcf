// Shader objects and the two constant register files.
#include <gtest/gtest.h>

#include "platform/gfx/gfx.h"
#include "platform/gfx/shader_compiler.h"
#include "runtime/gpu/shader_code.h"
#include "tests/platform/gfx/gfx_fixture.h"

using namespace vell;
using namespace vell::gfx;
using vell::test::GfxFixture;

namespace {

// Builds on GfxFixture with a layout and a vertex buffer already bound, so a test has just to set
// constants and call Draw(). What reached the back end is then read from the recorded draw, not
// from the device.
struct DrawFixture : GfxFixture {
    DrawFixture()
    {
        // One vertex with no values set is enough, as Draw() submits a single point and the tests
        // look at constants, not at positions.
        test::VertexBytes v(test::kPointStride);
        v.Vertex();
        Bind(Layout(test::kPointLayout), Buffer(v.bytes()), test::kPointStride);
    }
    // Gives back the newest entry of rec->draws by reference. A test that compares two draws
    // indexes rec->draws after both are made instead of keeping this result.
    const gpu::RecordedDraw& Draw()
    {
        Gfx_DrawVertices(device, kPrimPointList, 0, 1);
        return rec->draws.back();
    }
};

} // namespace

TEST(Constants, UploadsAreConvertedIntoTheRegisterFiles)
{
    DrawFixture fx;
    // Eight floats fill two registers of four: the first takes 1, 2, 3, 4 and the second -5, 0.5,
    // 1e9, -0. Both uploads read the same data.
    GuestAddr data = fx.Floats({1, 2, 3, 4, -5, 0.5f, 1e9f, -0.0f});
    EXPECT_EQ(Gfx_SetVertexShaderConstants(fx.device, 4, data, 2, 0), kOk);
    // Registers 254 and 255 are the end of the file, so this is the last place where two registers
    // fit.
    EXPECT_EQ(Gfx_SetPixelShaderConstants(fx.device, 254, data, 2, 0), kOk);
    const gpu::RecordedDraw& d = fx.Draw();
    EXPECT_EQ(d.vertexConstants.regs[4][0], 1.0f);
    EXPECT_EQ(d.vertexConstants.regs[4][3], 4.0f);
    EXPECT_EQ(d.vertexConstants.regs[5][1], 0.5f);
    EXPECT_EQ(d.vertexConstants.regs[5][2], 1e9f);
    // Registers 3 and 6 lie on either side of the upload. They must still be zero, which shows
    // that nothing was written before or past the two registers.
    EXPECT_EQ(d.vertexConstants.regs[3][0], 0.0f);
    EXPECT_EQ(d.vertexConstants.regs[6][0], 0.0f);
    EXPECT_EQ(d.pixelConstants.regs[254][1], 2.0f);
    EXPECT_EQ(d.pixelConstants.regs[255][0], -5.0f);
    // The vertex upload wrote register 4 of its own file. Zero here shows that the pixel stage has
    // separate registers.
    EXPECT_EQ(d.pixelConstants.regs[4][0], 0.0f);
}

TEST(Constants, EachDrawKeepsTheValuesOfItsMoment)
{
    DrawFixture fx;
    Gfx_SetVertexShaderConstants(fx.device, 0, fx.Floats({1, 1, 1, 1}), 1, 0);
    fx.Draw();
    Gfx_SetVertexShaderConstants(fx.device, 0, fx.Floats({2, 2, 2, 2}), 1, 0);
    fx.Draw();
    ASSERT_EQ(fx.rec->draws.size(), 2u);
    // The first record is read after the second upload. If records shared the device's registers,
    // it would show 2 here instead of 1.
    EXPECT_EQ(fx.rec->draws[0].vertexConstants.regs[0][0], 1.0f);
    EXPECT_EQ(fx.rec->draws[1].vertexConstants.regs[0][0], 2.0f);
    // Constants that changed between two draws must carry a different serial.
    EXPECT_NE(fx.rec->draws[0].vertexConstants.serial, fx.rec->draws[1].vertexConstants.serial);
}

TEST(Constants, UploadsOutsideTheFileOrMemoryAreRefused)
{
    struct Case {
        uint32_t first;
        uint32_t count;
        bool validData;
        int32_t result;
    };
    // The edges of a file of 256 registers: 255+1 ends exactly at the limit and 255+2 goes one
    // past it. 0xFFFFFFFF+2 wraps round to 1 in 32 bits, so a check of the plain sum would let it
    // through. With a count of 0 no data is needed, so even a bad address gives kOk.
    const Case cases[] = {
        {0, 256, true, kOk},
        {255, 1, true, kOk},
        {255, 2, true, kInvalidArg},
        {256, 1, true, kInvalidArg},
        {0xFFFFFFFF, 2, true, kInvalidArg},
        {0, 1, false, kInvalidArg},
        {10, 0, false, kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
        DrawFixture fx;
        // 256 registers of 16 bytes cover the largest accepted count, so a refusal in a row with
        // valid data comes from the range alone.
        GuestAddr data = c.validData ? fx.Alloc(256 * 16) : 0x2FFF0000;
        EXPECT_EQ(Gfx_SetPixelShaderConstants(fx.device, c.first, data, c.count, 0), c.result);
        EXPECT_EQ(Gfx_SetVertexShaderConstants(fx.device, c.first, data, c.count, 0), c.result);
    }
}

TEST(Shaders, CodeOfEachStageMakesShadersOfThatStageOnly)
{
    GfxFixture fx;
    uint32_t vertexCode = fx.Assemble(test::kPassVertexShader);
    uint32_t pixelCode = fx.Assemble(test::kPassPixelShader);
    GuestAddr vertex = ShaderCompiler_GetBufferPointer(vertexCode);
    GuestAddr pixel = ShaderCompiler_GetBufferPointer(pixelCode);
    uint32_t vs = Gfx_CreateVertexShader(fx.device, vertex);
    uint32_t ps = Gfx_CreatePixelShader(fx.device, pixel);
    EXPECT_NE(vs, 0u);
    EXPECT_NE(ps, 0u);
    // Code of the other stage gives handle 0, the same answer as for a failed creation.
    EXPECT_EQ(Gfx_CreateVertexShader(fx.device, pixel), 0u);
    EXPECT_EQ(Gfx_CreatePixelShader(fx.device, vertex), 0u);
    // Shaders are bound by their own kind only.
    EXPECT_LT(Gfx_SetVertexShader(fx.device, ps), 0);
    EXPECT_LT(Gfx_SetPixelShader(fx.device, vs), 0);
    EXPECT_EQ(Gfx_SetVertexShader(fx.device, vs), kOk);
    // The buffers hold the code that the creation calls read, so they are released after the last
    // of those calls.
    ShaderCompiler_ReleaseBuffer(vertexCode);
    ShaderCompiler_ReleaseBuffer(pixelCode);
}

TEST(Shaders, DamagedCodeIsRefused)
{
    struct Case {
        const char* name;
        uint32_t offset; // byte of the code container to change
        uint32_t value;  // big-endian word written there
    };
    // Each row spoils one word of a container that is otherwise good. The header takes 32 bytes
    // and the two declarations 8 each, so the first instruction is at 32 + 2 * 8 = 48 and its
    // destination at 52. A size of 0x3E is 62, which is no multiple of 4, and the count of 5
    // exceeds the two instructions present.
    const Case cases[] = {
        {"magic", 0, 0x12345678},
        {"kind", 4, 7},
        {"size larger than the code", 12, 0x00100000},
        {"size not whole words", 12, 0x3E},
        {"microcode version", 16, 0x02000000},
        {"declaration count", 20, 0x7FFFFFFF},
        {"instruction count", 28, 5},
        // First declaration: file 9.
        {"declaration file", 32, 0x09000000},
        // First instruction's opcode (after two declarations and no defs).
        {"opcode", 48, 0xEE000100},
        // First instruction's destination: a temp register 40.
        {"register index", 52, 0x00000028},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GfxFixture fx;
        // The offsets in the table depend on this text: another dcl or a def would move the first
        // instruction away from byte 48.
        uint32_t code = fx.Assemble("ps_3_0\ndcl_texcoord0 v0\ndcl_2d s0\ntexld r0, v0, s0\n"
                                    "mov oC0, r0\n");
        ASSERT_NE(code, 0u);
        GuestAddr bytes = ShaderCompiler_GetBufferPointer(code);
        // The untouched code has to be accepted first. The refusal below can then come from
        // nothing but the changed word.
        ASSERT_NE(Gfx_CreatePixelShader(fx.device, bytes), 0u);
        fx.memory.write<uint32_t>(bytes + c.offset, c.value);
        EXPECT_EQ(Gfx_CreatePixelShader(fx.device, bytes), 0u);
        ShaderCompiler_ReleaseBuffer(code);
    }
    GfxFixture fx;
    EXPECT_EQ(Gfx_CreatePixelShader(fx.device, 0), 0u);
    EXPECT_EQ(Gfx_CreateVertexShader(fx.device, 0x2FFFFFF8), 0u);
}

TEST(Shaders, TheBackEndReceivesTheDecodedProgram)
{
    GfxFixture fx;
    uint32_t ps = fx.PixelShader("ps_3_0\ndef c3, 0.5, 1, 2, -4\ndcl_color v0\n"
                                 "mad_sat oC0, v0, c3.x, -c3_abs.w\n");
    ASSERT_NE(ps, 0u);
    // Exactly one recorded shader makes begin() below the one just created.
    ASSERT_EQ(fx.rec->shaders.size(), 1u);
    const gpu::ShaderSource& s = fx.rec->shaders.begin()->second;
    EXPECT_EQ(s.stage, gpu::Stage::Pixel);
    ASSERT_EQ(s.program.definitions.size(), 1u);
    EXPECT_EQ(s.program.definitions[0].value[3], -4.0f);
    ASSERT_EQ(s.program.instructions.size(), 1u);
    const gpu::Instruction& in = s.program.instructions[0];
    EXPECT_EQ(in.opcode, gpu::Opcode::Mad);
    EXPECT_TRUE(in.saturate);
    // A swizzle packs four 2-bit component numbers. Replicated .x is 0 four times, giving 0x00,
    // and replicated .w is 3 four times, giving 0xFF. Source 0 is v0, so c3.x is source 1 and
    // -c3_abs.w is source 2.
    EXPECT_EQ(in.src[1].swizzle, 0x00);
    EXPECT_TRUE(in.src[2].negate);
    EXPECT_TRUE(in.src[2].absolute);
    EXPECT_EQ(in.src[2].swizzle, 0xFF);
}

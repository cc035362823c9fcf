// The processor's run of a vertex shader's position.
#include <gtest/gtest.h>

#include "runtime/gpu/vertex_eval.h"
#include "runtime/gpu/vertex_format.h"

namespace vell::gpu {
namespace {

// The write mask stays at the Operand default here; a test that needs a partial write sets the
// mask on a copy, as xOnly does below.
Operand Reg(RegisterFile file, uint8_t index, uint8_t swizzle = kIdentitySwizzle,
            bool negate = false)
{
    Operand op;
    op.file = file;
    op.index = index;
    op.swizzle = swizzle;
    op.negate = negate;
    return op;
}

Instruction Op(Opcode opcode, Operand dest, std::initializer_list<Operand> sources,
               bool saturate = false)
{
    Instruction in;
    in.opcode = opcode;
    in.dest = dest;
    in.saturate = saturate;
    // sourceCount starts from its default and doubles as the next free slot, so the order in the
    // braces is the operand order: for Mad the first two are multiplied and the third is added.
    for (const Operand& s : sources)
        in.src[in.sourceCount++] = s;
    return in;
}

// A vertex shader with a position output o0 and the given instructions.
ShaderProgram Vertex(std::vector<Instruction> code)
{
    ShaderProgram p;
    p.stage = Stage::Vertex;
    p.declarations.push_back({RegisterFile::Input, 0, kUsagePosition, 0});
    p.declarations.push_back({RegisterFile::Output, 0, kUsagePosition, 0});
    p.instructions = std::move(code);
    return p;
}

TEST(EvaluatePosition, RunsTheArithmeticOfAPositionAndGivesUpOnTheRest)
{
    const Operand o0 = Reg(RegisterFile::Output, 0), v0 = Reg(RegisterFile::Input, 0);
    const Operand r0 = Reg(RegisterFile::Temp, 0);
    const Operand c0 = Reg(RegisterFile::Constant, 0), c1 = Reg(RegisterFile::Constant, 1);
    Operand xOnly = o0;
    xOnly.writeMask = 0x1;
    struct Case {
        const char* what;
        ShaderProgram program;
        std::optional<Vec4> expected;
    };
    ShaderProgram defined = Vertex({Op(Opcode::Mul, o0, {v0, c0})});
    // The definition puts 2 in all four parts of c0 while the constant file holds 0 in w, so w
    // tells the two apart: 1 * 2 = 2 against 1 * 0 = 0.
    defined.definitions.push_back({0, {2, 2, 2, 2}});
    ShaderProgram noPosition = Vertex({Op(Opcode::Mov, o0, {v0})});
    // Vertex() pushes the output declaration last, so this drops o0's position and keeps the
    // input's.
    noPosition.declarations.pop_back();
    // With v0 = (0.5, -0.25, 0.75, 1), dp4 by c0 gives 1 - 0.5 + 1.5 + 0 = 2 in x, and the
    // masked-off parts stay 0, 0, 1. Swizzle 0x1B reads v0 backwards, so mad yields (1.5, 0.5,
    // 0.5, 1.5), and max with -1 changes nothing. Saturation clamps (1, -0.5, 1.5, 0) to (1, 0, 1,
    // 0).
    const Case cases[] = {
        {"moved", Vertex({Op(Opcode::Mov, o0, {v0})}), Vec4{0.5f, -0.25f, 0.75f, 1}},
        {"through a matrix row by row",
         Vertex({Op(Opcode::Dp4, xOnly, {v0, c0}), Op(Opcode::Mov, r0, {v0}),
                 Op(Opcode::Add, r0, {r0, c1})}),
         Vec4{0.5f * 2 + 1, 0, 0, 1}},
        {"mad, swizzle and negation",
         Vertex(
             {Op(Opcode::Mad, o0, {Reg(RegisterFile::Input, 0, 0x1B), c1, v0}),
              Op(Opcode::Max, o0, {o0, Reg(RegisterFile::Constant, 1, kIdentitySwizzle, true)})}),
         Vec4{1 + 0.5f, 0.75f - 0.25f, -0.25f + 0.75f, 0.5f + 1}},
        {"saturated", Vertex({Op(Opcode::Mul, o0, {v0, c0}, true)}), Vec4{1, 0, 1, 0}},
        {"a definition over the constant", defined, Vec4{1, -0.5f, 1.5f, 2}},
        {"a texture fetch", Vertex({Op(Opcode::Texld, o0, {v0, Reg(RegisterFile::Sampler, 0)})}),
         std::nullopt},
        {"an exponent", Vertex({Op(Opcode::Exp, o0, {v0})}), std::nullopt},
        {"no position output", noPosition, std::nullopt},
    };
    ConstantFile constants;
    for (int k = 0; k < 4; ++k) {
        constants.regs[0][k] = 2;
        constants.regs[1][k] = 1;
    }
    constants.regs[0][3] = 0; // dp4 leaves w out
    std::array<Vec4, 16> inputs;
    inputs.fill({0, 0, 0, 1});
    inputs[0] = {0.5f, -0.25f, 0.75f, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The comparison has no tolerance; it can be exact because floats hold these values and
        // their products without rounding.
        EXPECT_EQ(EvaluatePosition(c.program, constants, inputs), c.expected);
    }
}

} // namespace
} // namespace vell::gpu

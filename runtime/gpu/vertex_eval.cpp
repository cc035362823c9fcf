/*
 * Runs a vertex shader on the CPU for a single vertex and returns the position it computes.
 * EvaluatePosition finds the output register declared as the position, prepares the registers,
 * then takes the instructions in order: read the operands, compute a value, store it through the
 * write mask. An opcode or destination that is not handled here ends the run with no result, so a
 * caller does not get a position from a half-understood shader.
 */
#include "runtime/gpu/vertex_eval.h"

#include <algorithm>
#include <cmath>

#include "runtime/gpu/vertex_format.h"

namespace vell::gpu {

namespace {

// The registers of one evaluation. The program, constants and inputs are held by reference, and
// defined points into the program's own definitions, so all of them must outlive this object.
struct Registers {
    const ShaderProgram& program;
    const ConstantFile& constants;
    const std::array<Vec4, 16>& inputs;
    std::array<Vec4, 32> temps{};
    std::array<Vec4, 12> outputs{};
    std::array<const float*, 256> defined{};

    Vec4 Read(const Operand& op) const
    {
        const float* r = nullptr;
        switch (op.file) {
        case RegisterFile::Temp:
            r = temps[op.index % 32].data();
            break;
        case RegisterFile::Input:
            r = inputs[op.index % 16].data();
            break;
        case RegisterFile::Constant:
            // A constant defined in the shader itself takes precedence over the register of the
            // same index in the constant file.
            r = defined[op.index] ? defined[op.index] : constants.regs[op.index];
            break;
        case RegisterFile::Output:
            r = outputs[op.index % 12].data();
            break;
        default:
            return {0, 0, 0, 0};
        }
        Vec4 v;
        for (int i = 0; i < 4; ++i) {
            // The swizzle has two bits for each component, the lowest pair for the first: 0xE4
            // keeps the order 0, 1, 2, 3, and 0x00 repeats component 0 four times.
            float c = r[(op.swizzle >> (2 * i)) & 3];
            if (op.absolute)
                c = std::fabs(c);
            // The absolute value is taken before the sign is flipped, so with both modifiers 3 and
            // -3 each read as -3.
            v[size_t(i)] = op.negate ? -c : c;
        }
        return v;
    }

    Vec4* Destination(const Operand& op)
    {
        switch (op.file) {
        case RegisterFile::Temp:
            return &temps[op.index % 32];
        case RegisterFile::Output:
            return &outputs[op.index % 12];
        default:
            return nullptr;
        }
    }
};

// Scalar results fill all four components, so the value is there whichever ones the write mask
// selects.
Vec4 Splat(float v)
{
    return {v, v, v, v};
}

template <class F> Vec4 Each(const Vec4& a, const Vec4& b, F f)
{
    return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}

// One instruction's value, or nothing for one left out.
std::optional<Vec4> Value(const Instruction& in, const Vec4& a, const Vec4& b, const Vec4& c)
{
    switch (in.opcode) {
    case Opcode::Mov:
        return a;
    case Opcode::Add:
        return Each(a, b, [](float x, float y) { return x + y; });
    case Opcode::Sub:
        return Each(a, b, [](float x, float y) { return x - y; });
    case Opcode::Mul:
        return Each(a, b, [](float x, float y) { return x * y; });
    case Opcode::Mad:
        return Vec4{a[0] * b[0] + c[0], a[1] * b[1] + c[1], a[2] * b[2] + c[2], a[3] * b[3] + c[3]};
    case Opcode::Dp3:
        return Splat(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    case Opcode::Dp4:
        return Splat(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
    case Opcode::Min:
        return Each(a, b, [](float x, float y) { return std::min(x, y); });
    case Opcode::Max:
        return Each(a, b, [](float x, float y) { return std::max(x, y); });
    case Opcode::Rcp:
        // Only the first component is used, after the operand's swizzle has chosen what stands
        // there.
        return Splat(1.0f / a[0]);
    case Opcode::Abs:
        return Each(a, a, [](float x, float) { return std::fabs(x); });
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<Vec4> EvaluatePosition(const ShaderProgram& vertex, const ConstantFile& constants,
                                     const std::array<Vec4, 16>& inputs)
{
    const Declaration* position = nullptr;
    for (const Declaration& d : vertex.declarations)
        if (d.file == RegisterFile::Output && d.usage == kUsagePosition && d.usageIndex == 0)
            position = &d;
    // The final read uses this index directly, without the wrapping that operands get, so it has
    // to lie within the 12 outputs.
    if (!position || position->index >= 12)
        return std::nullopt;
    Registers r{vertex, constants, inputs};
    // Outputs start as (0, 0, 0, 1), as the generated shaders start them.
    for (Vec4& o : r.outputs)
        o = {0, 0, 0, 1};
    for (const Definition& d : vertex.definitions)
        r.defined[d.index] = d.value;
    for (const Instruction& in : vertex.instructions) {
        // All operands are copied before anything is stored, so an instruction may write a
        // register that it also reads. Absent operands are zero.
        const Vec4 a = in.sourceCount > 0 ? r.Read(in.src[0]) : Vec4{};
        const Vec4 b = in.sourceCount > 1 ? r.Read(in.src[1]) : Vec4{};
        const Vec4 c = in.sourceCount > 2 ? r.Read(in.src[2]) : Vec4{};
        std::optional<Vec4> value = Value(in, a, b, c);
        Vec4* dest = r.Destination(in.dest);
        if (!value || !dest)
            return std::nullopt;
        for (int i = 0; i < 4; ++i) {
            // Bit i stands for component i: a mask of 0x5 writes components 0 and 2, while 1 and 3
            // keep their earlier values.
            if (!(in.dest.writeMask & (1 << i)))
                continue;
            float v = (*value)[size_t(i)];
            (*dest)[size_t(i)] = in.saturate ? std::clamp(v, 0.0f, 1.0f) : v;
        }
    }
    return r.outputs[position->index];
}

} // namespace vell::gpu

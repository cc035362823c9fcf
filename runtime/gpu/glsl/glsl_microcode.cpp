/*
 * Turns microcode shaders into GLSL 3.30 source. Writer translates the instructions one by one and
 * notes which temporaries and constants they touch. Both generators run it before they write any
 * declarations, because the size of the uniform array is known only afterwards. They then put a
 * prologue before the body, which loads inputs into the v registers and gives the output registers
 * starting values, and an epilogue after it, which copies those registers to the real outputs. The
 * stages meet through VaryingName, since GLSL 3.30 links varyings by name.
 */
#include "runtime/gpu/glsl/glsl_microcode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "runtime/gpu/vertex_format.h"

namespace vell::gpu {

// Both stages must build the name here, or the linker will not pair their varyings. A usage
// without a name still yields a valid identifier: index 2 gives vv_unknown2.
std::string VaryingName(uint8_t usage, uint8_t usageIndex)
{
    const char* name = UsageName(usage);
    return fmt::format("vv_{}{}", name ? name : "unknown", usageIndex);
}

namespace {

const char kComponents[] = "xyzw";

// A float literal that GLSL reads back exactly.
std::string Literal(float v)
{
    // Formatting would print nan or inf, which are not GLSL literals, so divisions by zero stand
    // in for them.
    if (std::isnan(v))
        return "(0.0 / 0.0)";
    if (std::isinf(v))
        return v > 0 ? "(1.0 / 0.0)" : "(-1.0 / 0.0)";
    // Nine significant digits are enough to round-trip a 32-bit float. A result with neither point
    // nor exponent would be an integer literal, so 2 becomes 2.0, while 0.5 and 1e+10 pass
    // unchanged.
    return fmt::format("{:.9g}", v).find_first_of(".e") == std::string::npos
               ? fmt::format("{:.9g}.0", v)
               : fmt::format("{:.9g}", v);
}

std::string TypeOf(uint32_t components)
{
    return components == 1 ? "float" : fmt::format("vec{}", components);
}

// The first n components of a vec4 expression.
std::string Cut(const std::string& vec4, uint32_t n)
{
    static const char* kCuts[] = {"", ".x", ".xy", ".xyz", ""};
    return n >= 4 ? vec4 : vec4 + kCuts[n];
}

// A value of n components widened to a vec4 (missing components 0, w 1).
std::string Widen(const std::string& value, uint32_t n)
{
    switch (n) {
    case 1:
        return fmt::format("vec4({}, 0.0, 0.0, 1.0)", value);
    case 2:
        return fmt::format("vec4({}, 0.0, 1.0)", value);
    case 3:
        return fmt::format("vec4({}, 1.0)", value);
    }
    return value;
}

// Translates one program's instructions. It keeps a reference to the program and the bare array
// name, so both must outlive it.
class Writer {
  public:
    Writer(const ShaderProgram& program, const char* constantArray)
        : p_(program), constantArray_(constantArray)
    {
        // Register consults these flags, so they have to be set before the first operand is
        // translated.
        for (const Definition& d : p_.definitions)
            defined_[d.index] = true;
    }

    // Declarations of the registers the body uses, and the body itself.
    std::string Body(GeneratedGlsl& out)
    {
        // The statements come first because translating them fills temps_ and constantCount_,
        // which the declarations below depend on.
        std::string body;
        for (const Instruction& in : p_.instructions)
            body += Statement(in);
        std::string head;
        // Temporaries start at zero because reading an unset GLSL local is undefined.
        for (uint32_t r = 0; r < 32; ++r)
            if (temps_[r])
                head += fmt::format("    vec4 r{} = vec4(0.0);\n", r);
        for (const Definition& d : p_.definitions)
            head += fmt::format("    const vec4 d{} = vec4({}, {}, {}, {});\n", d.index,
                                Literal(d.value[0]), Literal(d.value[1]), Literal(d.value[2]),
                                Literal(d.value[3]));
        // The array covers registers from 0 up to the highest one used: a body that reads c0 and
        // c7 needs 8 entries. Constants the program defines itself do not count.
        if (constantCount_ > 0)
            out.constants.push_back({constantArray_, 0, constantCount_, 4});
        return head + body;
    }

    // Meaningful only after Body has run; before that it is 0.
    uint32_t constantCount() const { return constantCount_; }

  private:
    // Returns the GLSL name of a register and records its use. Only temporaries get a declaration
    // from this; the v, o, oC and oDepth names must be declared by the generator that wraps the
    // body.
    std::string Register(const Operand& op)
    {
        switch (op.file) {
        case RegisterFile::Temp:
            temps_[op.index] = true;
            return fmt::format("r{}", op.index);
        case RegisterFile::Input:
            return fmt::format("v{}", op.index);
        case RegisterFile::Constant:
            // A definition inside the shader wins over the uniform array, so the register reads
            // the d constant and does not enlarge the array.
            if (defined_[op.index])
                return fmt::format("d{}", op.index);
            constantCount_ = std::max(constantCount_, uint32_t(op.index) + 1);
            return fmt::format("{}[{}]", constantArray_, op.index);
        case RegisterFile::Sampler:
            return fmt::format("vell_s{}", op.index);
        case RegisterFile::Output:
            return fmt::format("o{}", op.index);
        case RegisterFile::ColourOut:
            return fmt::format("oC{}", op.index);
        case RegisterFile::DepthOut:
            return "oDepth";
        }
        return "vec4(0.0)";
    }

    std::string Source(const Operand& op)
    {
        std::string s = Register(op);
        // Two bits select each component, lowest bits first: 0x1B gives .wzyx and 0x00 gives
        // .xxxx. The identity is left out, which also keeps sampler names bare, as a sampler
        // cannot be swizzled.
        if (op.swizzle != kIdentitySwizzle) {
            s += '.';
            for (int i = 0; i < 4; ++i)
                s += kComponents[(op.swizzle >> (2 * i)) & 3];
        }
        // The absolute value is taken before the negation, so an operand with both modifiers reads
        // as -|x|.
        if (op.absolute)
            s = "abs(" + s + ")";
        if (op.negate)
            s = "(-" + s + ")";
        return s;
    }

    // Builds a four-component value for the opcode, then applies saturation and the write mask.
    // Scalar results are wrapped in vec4() to repeat them in each component, so that the mask can
    // pick whichever it wants.
    std::string Statement(const Instruction& in)
    {
        std::string a = in.sourceCount > 0 ? Source(in.src[0]) : "";
        std::string b = in.sourceCount > 1 ? Source(in.src[1]) : "";
        std::string c = in.sourceCount > 2 ? Source(in.src[2]) : "";
        std::string value;
        switch (in.opcode) {
        case Opcode::Mov:
            value = a;
            break;
        case Opcode::Add:
            value = a + " + " + b;
            break;
        case Opcode::Sub:
            value = a + " - " + b;
            break;
        case Opcode::Mul:
            value = a + " * " + b;
            break;
        case Opcode::Mad:
            value = a + " * " + b + " + " + c;
            break;
        case Opcode::Dp3:
            value = fmt::format("vec4(dot(({}).xyz, ({}).xyz))", a, b);
            break;
        case Opcode::Dp4:
            value = fmt::format("vec4(dot({}, {}))", a, b);
            break;
        case Opcode::Dp2Add:
            value = fmt::format("vec4(dot(({}).xy, ({}).xy) + ({}).x)", a, b, c);
            break;
        case Opcode::Rcp:
            value = fmt::format("vec4(1.0 / ({}).x)", a);
            break;
        // GLSL leaves inversesqrt, log2 and pow undefined for negative arguments, hence the abs
        // here and in the Log and Pow cases.
        case Opcode::Rsq:
            value = fmt::format("vec4(inversesqrt(abs(({}).x)))", a);
            break;
        case Opcode::Exp:
            value = fmt::format("vec4(exp2(({}).x))", a);
            break;
        case Opcode::Log:
            value = fmt::format("vec4(log2(abs(({}).x)))", a);
            break;
        case Opcode::Pow:
            value = fmt::format("vec4(pow(abs(({}).x), ({}).x))", a, b);
            break;
        case Opcode::Min:
            value = fmt::format("min({}, {})", a, b);
            break;
        case Opcode::Max:
            value = fmt::format("max({}, {})", a, b);
            break;
        // The comparison gives a bvec4, which vec4() turns into 1.0 for true and 0.0 for false.
        case Opcode::Slt:
            value = fmt::format("vec4(lessThan({}, {}))", a, b);
            break;
        case Opcode::Sge:
            value = fmt::format("vec4(greaterThanEqual({}, {}))", a, b);
            break;
        case Opcode::Frc:
            value = fmt::format("fract({})", a);
            break;
        case Opcode::Abs:
            value = fmt::format("abs({})", a);
            break;
        // The first source is the weight of the second: a = 0.25, b = 8, c = 4 gives 4 * 0.75 + 8
        // * 0.25 = 5.
        case Opcode::Lrp:
            value = fmt::format("mix({}, {}, {})", c, b, a);
            break;
        // The length comes from xyz alone, but w is scaled too: (3, 0, 4, 10) has length 5 and
        // becomes (0.6, 0, 0.8, 2).
        case Opcode::Nrm:
            value = fmt::format("({0}) * inversesqrt(dot(({0}).xyz, ({0}).xyz))", a);
            break;
        // With a boolean selector mix picks per component instead of blending: b where a >= 0,
        // otherwise c. For a = (-1, 0, 2, -3) the result is (c.x, b.y, b.z, c.w).
        case Opcode::Cmp:
            value = fmt::format("mix({}, {}, greaterThanEqual({}, vec4(0.0)))", c, b, a);
            break;
        case Opcode::Crs:
            value = fmt::format("vec4(cross(({}).xyz, ({}).xyz), 0.0)", a, b);
            break;
        // The sampler is the second source and the coordinates are the first, the reverse of
        // GLSL's argument order.
        case Opcode::Texld:
            value = fmt::format("texture({}, ({}).xy)", b, a);
            break;
        // Given a vec4, textureProj divides x and y by w and ignores z.
        case Opcode::Texldp:
            value = fmt::format("textureProj({}, {})", b, a);
            break;
        // Returns early because nothing is written, so saturation and the write mask have no part
        // in it.
        case Opcode::Texkill:
            return fmt::format("    if (any(lessThan(({}).xyz, vec3(0.0)))) discard;\n", a);
        }
        if (in.saturate)
            value = "clamp(" + value + ", 0.0, 1.0)";
        std::string mask;
        for (int i = 0; i < 4; ++i)
            if (in.dest.writeMask & (1 << i))
                mask += kComponents[i];
        std::string dest = Register(in.dest);
        // A partial write goes through a local, so the value is computed in full before the
        // destination changes. Writing r1 to r0 with mask xz gives { vec4 t = r1; r0.xz = t.xz; },
        // and the braces let the next statement reuse the name t.
        if (mask == "xyzw")
            return fmt::format("    {} = vec4({});\n", dest, value);
        return fmt::format("    {{ vec4 t = {}; {}.{} = t.{}; }}\n", value, dest, mask, mask);
    }

    const ShaderProgram& p_;
    const char* constantArray_;
    bool temps_[32] = {};
    bool defined_[256] = {};
    uint32_t constantCount_ = 0;
};

// Returns the first output declared with this usage and index, or null. The pointer refers into
// the program's declarations.
const Declaration* FindOutput(const ShaderProgram& p, uint8_t usage, uint8_t usageIndex)
{
    for (const Declaration& d : p.declarations)
        if (d.file == RegisterFile::Output && d.usage == usage && d.usageIndex == usageIndex)
            return &d;
    return nullptr;
}

} // namespace

// Inputs are listed in declaration order, whether or not an instruction reads them.
std::vector<Varying> PixelInputs(const ShaderProgram& pixel)
{
    std::vector<Varying> inputs;
    for (const Declaration& d : pixel.declarations)
        if (d.file == RegisterFile::Input)
            inputs.push_back({d.usage, d.usageIndex, 4});
    return inputs;
}

GeneratedGlsl GenerateVertexGlsl(const ShaderProgram& vertex, std::span<const Varying> varyings)
{
    GeneratedGlsl out;
    Writer writer(vertex, "vell_vc");
    std::string body = writer.Body(out);

    std::string src = "#version 330 core\n";
    if (writer.constantCount() > 0)
        src += fmt::format("uniform vec4 vell_vc[{}];\n", writer.constantCount());
    std::string prologue;
    for (const Declaration& d : vertex.declarations) {
        if (d.file == RegisterFile::Input) {
            // Locations follow declaration order, not register numbers: if the second input is
            // declared as v3, it becomes vell_in1 and the prologue copies it into v3.
            uint32_t location = uint32_t(out.attributes.size());
            out.attributes.push_back({d.usage, d.usageIndex});
            src += fmt::format("in vec4 vell_in{};\n", location);
            prologue += fmt::format("    vec4 v{} = vell_in{};\n", d.index, location);
        } else if (d.file == RegisterFile::Output) {
            // Components the body leaves unwritten keep these defaults.
            prologue += fmt::format("    vec4 o{} = vec4(0.0, 0.0, 0.0, 1.0);\n", d.index);
        }
    }
    for (const Varying& v : varyings)
        src +=
            fmt::format("out {} {};\n", TypeOf(v.components), VaryingName(v.usage, v.usageIndex));

    std::string epilogue;
    // The remap happens before the division by w, hence the subtraction of w rather than 1: z =
    // 0.5 with w = 1 gives 0, and z = 0 gives -w, the near plane in GL.
    if (const Declaration* pos = FindOutput(vertex, kUsagePosition, 0))
        epilogue += fmt::format("    gl_Position = vec4(o{0}.x, -o{0}.y, o{0}.z * 2.0 - o{0}.w, "
                                "o{0}.w);\n",
                                pos->index);
    else
        epilogue += "    gl_Position = vec4(0.0);\n";
    if (const Declaration* size = FindOutput(vertex, kUsagePointSize, 0)) {
        epilogue += fmt::format("    gl_PointSize = o{}.x;\n", size->index);
        out.writesPointSize = true;
    }
    // The varying list drives this loop, so an output that is not listed is not passed on.
    for (const Varying& v : varyings) {
        const Declaration* d = FindOutput(vertex, v.usage, v.usageIndex);
        std::string value = d ? fmt::format("o{}", d->index) : "vec4(0.0, 0.0, 0.0, 1.0)";
        epilogue += fmt::format("    {} = {};\n", VaryingName(v.usage, v.usageIndex),
                                Cut(value, v.components));
    }
    out.source = src + "void main()\n{\n" + prologue + body + epilogue + "}\n";
    return out;
}

GeneratedGlsl GeneratePixelGlsl(const ShaderProgram& pixel, const std::vector<Varying>* provided)
{
    GeneratedGlsl out;
    Writer writer(pixel, "vell_pc");
    std::string body = writer.Body(out);

    std::string src = "#version 330 core\n";
    if (writer.constantCount() > 0)
        src += fmt::format("uniform vec4 vell_pc[{}];\n", writer.constantCount());
    std::string prologue;
    bool colourWritten[4] = {};
    bool depthWritten = false;
    for (const Instruction& in : pixel.instructions) {
        if (in.dest.file == RegisterFile::ColourOut)
            colourWritten[in.dest.index] = true;
        depthWritten |= in.dest.file == RegisterFile::DepthOut;
    }
    // Samplers become uniforms here, while inputs become v locals; other declarations are skipped.
    for (const Declaration& d : pixel.declarations) {
        if (d.file == RegisterFile::Sampler) {
            src += fmt::format("uniform sampler2D vell_s{};\n", d.index);
            out.samplers.push_back({fmt::format("vell_s{}", d.index), d.index});
            continue;
        }
        if (d.file != RegisterFile::Input)
            continue;
        std::string name = VaryingName(d.usage, d.usageIndex);
        std::string value = "vec4(0.0, 0.0, 0.0, 1.0)";
        uint32_t components = 4;
        bool available = true;
        // Without a list the input stays a vec4 and counts as available.
        if (provided) {
            auto it = std::find_if(provided->begin(), provided->end(), [&](const Varying& v) {
                return v.usage == d.usage && v.usageIndex == d.usageIndex;
            });
            available = it != provided->end();
            if (available)
                components = it->components;
        }
        // An input the vertex shader does not write gets no in declaration, because one that is
        // read without a matching out fails to link. With two components provided, the declaration
        // is a vec2 and is widened to (x, y, 0, 1).
        if (available) {
            src += fmt::format("in {} {};\n", TypeOf(components), name);
            out.varyings.push_back({d.usage, d.usageIndex, uint8_t(components)});
            value = Widen(name, components);
        }
        // Point sprites replace texture coordinates with the position in the point.
        if (d.usage == kUsageTexCoord) {
            value =
                fmt::format("(vell_pointSprite != 0 ? vec4(gl_PointCoord, 0.0, 1.0) : {})", value);
            out.readsPointSprite = true;
        }
        prologue += fmt::format("    vec4 v{} = {};\n", d.index, value);
    }
    // Declared after the loop, so several texture coordinates still share one declaration.
    if (out.readsPointSprite)
        src += "uniform int vell_pointSprite;\n";
    std::string epilogue;
    for (int i = 0; i < 4; ++i) {
        if (!colourWritten[i])
            continue;
        // Only the colours that are written get an output. The body works on a local oC, which
        // starts at zero and takes partial writes, and the epilogue copies it out.
        src += fmt::format("layout(location = {0}) out vec4 vell_oC{0};\n", i);
        prologue += fmt::format("    vec4 oC{} = vec4(0.0);\n", i);
        epilogue += fmt::format("    vell_oC{0} = oC{0};\n", i);
    }
    // A shader that assigns gl_FragDepth replaces the rasterised depth, so the assignment is
    // emitted only when the microcode writes depth.
    if (depthWritten) {
        prologue += "    vec4 oDepth = vec4(0.0);\n";
        epilogue += "    gl_FragDepth = oDepth.x;\n";
    }
    out.source = src + "void main()\n{\n" + prologue + body + epilogue + "}\n";
    return out;
}

} // namespace vell::gpu

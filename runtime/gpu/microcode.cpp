/*
 * Shader programs are turned into big-endian bytes and back, and checked against the rules of
 * their stage. Encoding and decoding share one layout: a 16-byte header with three counts, then
 * the declarations, definitions and instructions in fixed-size records. Decoding first settles the
 * size, then fills a ShaderProgram record by record, and at the end runs CheckProgram, so a
 * program it returns has passed the same checks a caller can run on a single declaration or
 * instruction. The stage is not in the bytes; the caller supplies it.
 */
#include "runtime/gpu/microcode.h"

#include <cstring>

#include "runtime/gpu/vertex_format.h"
#include "runtime/memory/be.h"

namespace vell::gpu {

namespace {

// CheckInstruction takes operand counts and stage rules from this table, so a new opcode needs a
// row here before a program using it can be decoded. No row has more than three sources, which is
// the size of Instruction::src.
constexpr OpcodeInfo kOpcodes[] = {
    {Opcode::Mov, "mov", 1, true, false},      {Opcode::Add, "add", 2, true, false},
    {Opcode::Sub, "sub", 2, true, false},      {Opcode::Mul, "mul", 2, true, false},
    {Opcode::Mad, "mad", 3, true, false},      {Opcode::Dp3, "dp3", 2, true, false},
    {Opcode::Dp4, "dp4", 2, true, false},      {Opcode::Dp2Add, "dp2add", 3, true, false},
    {Opcode::Rcp, "rcp", 1, true, false},      {Opcode::Rsq, "rsq", 1, true, false},
    {Opcode::Exp, "exp", 1, true, false},      {Opcode::Log, "log", 1, true, false},
    {Opcode::Pow, "pow", 2, true, false},      {Opcode::Min, "min", 2, true, false},
    {Opcode::Max, "max", 2, true, false},      {Opcode::Slt, "slt", 2, true, false},
    {Opcode::Sge, "sge", 2, true, false},      {Opcode::Frc, "frc", 1, true, false},
    {Opcode::Abs, "abs", 1, true, false},      {Opcode::Lrp, "lrp", 3, true, false},
    {Opcode::Nrm, "nrm", 1, true, false},      {Opcode::Cmp, "cmp", 3, true, false},
    {Opcode::Crs, "crs", 2, true, false},      {Opcode::Texld, "texld", 2, true, true},
    {Opcode::Texldp, "texldp", 2, true, true}, {Opcode::Texkill, "texkill", 1, false, true},
};

// Byte sizes of the format's parts.
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kDeclarationSize = 8;
constexpr uint32_t kDefinitionSize = 20;
// Four single bytes, the destination word and three source words, which are present even when
// unused.
constexpr uint32_t kInstructionSize = 20;

// The low 16 bits hold index and file for both kinds; above them a destination keeps its write
// mask and a source its swizzle and modifiers. Destination r3.xyz gives 0x00070003, and source -c5
// with the identity swizzle gives 0x01E40205.
uint32_t EncodeOperand(const Operand& op, bool destination)
{
    uint32_t word = uint32_t(op.index) | uint32_t(op.file) << 8;
    if (destination)
        return word | uint32_t(op.writeMask & 0xF) << 16;
    return word | uint32_t(op.swizzle) << 16 | uint32_t(op.negate) << 24 |
           uint32_t(op.absolute) << 25;
}

// Fields that do not belong to the kind of operand keep their defaults. The file is cut to four
// bits, so values 7 to 15 can still come out; RegisterProblem turns them down later.
Operand DecodeOperand(uint32_t word, bool destination)
{
    Operand op;
    op.index = uint8_t(word);
    op.file = RegisterFile((word >> 8) & 0xF);
    if (destination) {
        op.writeMask = (word >> 16) & 0xF;
    } else {
        op.swizzle = uint8_t(word >> 16);
        op.negate = (word >> 24) & 1;
        op.absolute = (word >> 25) & 1;
    }
    return op;
}

bool Fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

bool IsSource(RegisterFile f)
{
    return f == RegisterFile::Temp || f == RegisterFile::Input || f == RegisterFile::Constant;
}

bool IsDestination(RegisterFile f)
{
    return f == RegisterFile::Temp || f == RegisterFile::Output || f == RegisterFile::ColourOut ||
           f == RegisterFile::DepthOut;
}

bool NeedsDeclaration(RegisterFile f)
{
    return f == RegisterFile::Input || f == RegisterFile::Output || f == RegisterFile::Sampler;
}

// Why an operand's register cannot be used, or null when it can.
const char* RegisterProblem(const ShaderProgram& p, const Operand& op)
{
    if (uint32_t(op.file) > uint32_t(RegisterFile::DepthOut))
        return "unknown register file";
    // A file the stage lacks has a limit of 0, so even index 0 fails here, as o0 does in a pixel
    // shader.
    if (op.index >= RegisterLimit(op.file, p.stage))
        return "register index out of range for this shader type";
    if (NeedsDeclaration(op.file) && !p.FindDeclaration(op.file, op.index))
        return "register used without a declaration";
    return nullptr;
}

} // namespace

const OpcodeInfo* FindOpcode(uint8_t value)
{
    for (const OpcodeInfo& info : kOpcodes)
        if (uint8_t(info.opcode) == value)
            return &info;
    return nullptr;
}

const OpcodeInfo* FindOpcode(const std::string& mnemonic)
{
    for (const OpcodeInfo& info : kOpcodes)
        if (mnemonic == info.name)
            return &info;
    return nullptr;
}

std::string CheckDeclaration(const ShaderProgram& p, const Declaration& d)
{
    // Only inputs, vertex outputs and pixel samplers can be declared; temporaries, constants and
    // the pixel outputs are used without a declaration.
    bool fileOk = d.file == RegisterFile::Input ||
                  (d.file == RegisterFile::Output && p.stage == Stage::Vertex) ||
                  (d.file == RegisterFile::Sampler && p.stage == Stage::Pixel);
    if (!fileOk || d.index >= RegisterLimit(d.file, p.stage))
        return "declaration of a register this shader type does not have";
    // A sampler is judged by its type and its usage is ignored; inputs and outputs are judged by
    // usage and their sampler type is ignored.
    if (d.file == RegisterFile::Sampler ? d.samplerType != SamplerType::Texture2D
                                        : d.usage >= kUsageCount)
        return "declaration with an unknown usage or sampler type";
    if (p.stage == Stage::Pixel && d.file == RegisterFile::Input &&
        (d.usage == kUsagePosition || d.usage == kUsagePointSize))
        return "pixel shader inputs cannot be positions or point sizes";
    // Addresses are compared, so a declaration already in the program does not clash with itself,
    // while a candidate held outside the list is compared with every entry.
    for (const Declaration& other : p.declarations)
        if (&other != &d && other.file == d.file && other.index == d.index)
            return "register declared twice";
    return {};
}

std::string CheckInstruction(const ShaderProgram& p, const Instruction& in)
{
    const OpcodeInfo* info = FindOpcode(uint8_t(in.opcode));
    if (!info)
        return "unknown opcode";
    std::string name = info->name;
    if (info->pixelOnly && p.stage != Stage::Pixel)
        return name + " in a vertex shader";
    // This also bounds the loop below: the table's counts stop at three, so in.src is not read
    // past its end.
    if (in.sourceCount != info->sources)
        return name + " takes " + std::to_string(info->sources) + " source operands";
    if (info->hasDestination) {
        if (!IsDestination(in.dest.file) || in.dest.writeMask == 0)
            return name + ": the destination cannot be written";
        if (const char* problem = RegisterProblem(p, in.dest))
            return name + ": destination: " + problem;
        // Bit 3 of the mask is w: a mask of 0xF is refused, 0x7 passes.
        if (in.opcode == Opcode::Crs && (in.dest.writeMask & 8))
            return "crs cannot write w";
    }
    for (uint32_t s = 0; s < in.sourceCount; ++s) {
        const Operand& src = in.src[s];
        // The second source of a texture load must be a sampler, and a sampler is accepted in no
        // other source.
        bool samplerSlot = (in.opcode == Opcode::Texld || in.opcode == Opcode::Texldp) && s == 1;
        if (samplerSlot ? src.file != RegisterFile::Sampler : !IsSource(src.file))
            return name + ": source " + std::to_string(s + 1) + " is of the wrong register file";
        if (const char* problem = RegisterProblem(p, src))
            return name + ": source " + std::to_string(s + 1) + ": " + problem;
    }
    return {};
}

std::string CheckProgram(const ShaderProgram& p)
{
    for (const Declaration& d : p.declarations)
        if (std::string problem = CheckDeclaration(p, d); !problem.empty())
            return problem;
    for (const Definition& d : p.definitions)
        if (d.index >= RegisterLimit(RegisterFile::Constant, p.stage))
            return "def of a constant register out of range";
    for (const Instruction& in : p.instructions)
        if (std::string problem = CheckInstruction(p, in); !problem.empty())
            return problem;
    return {};
}

const Declaration* ShaderProgram::FindDeclaration(RegisterFile file, uint32_t index) const
{
    for (const Declaration& d : declarations)
        if (d.file == file && d.index == index)
            return &d;
    return nullptr;
}

// Writes the program as it stands, without running CheckProgram; a caller that wants the result to
// decode again has to pass a valid one.
std::vector<uint8_t> EncodeMicrocode(const ShaderProgram& program)
{
    // The size is exact: 2 declarations, 1 definition and 3 instructions take 16 + 16 + 20 + 60 =
    // 112 bytes, the total DecodeMicrocode demands.
    std::vector<uint8_t> out(kHeaderSize + program.declarations.size() * kDeclarationSize +
                             program.definitions.size() * kDefinitionSize +
                             program.instructions.size() * kInstructionSize);
    uint8_t* p = out.data();
    StoreBE<uint16_t>(p, kMicrocodeVersion);
    StoreBE<uint16_t>(p + 2, 0);
    StoreBE<uint32_t>(p + 4, uint32_t(program.declarations.size()));
    StoreBE<uint32_t>(p + 8, uint32_t(program.definitions.size()));
    StoreBE<uint32_t>(p + 12, uint32_t(program.instructions.size()));
    p += kHeaderSize;
    for (const Declaration& d : program.declarations) {
        p[0] = uint8_t(d.file);
        p[1] = d.index;
        p[2] = d.usage;
        p[3] = d.usageIndex;
        p[4] = uint8_t(d.samplerType);
        p[5] = d.writeMask;
        p[6] = p[7] = 0;
        p += kDeclarationSize;
    }
    for (const Definition& d : program.definitions) {
        StoreBE<uint32_t>(p, d.index);
        for (int c = 0; c < 4; ++c)
            StoreBE<float>(p + 4 + 4 * c, d.value[c]);
        p += kDefinitionSize;
    }
    for (const Instruction& in : program.instructions) {
        p[0] = uint8_t(in.opcode);
        p[1] = in.saturate ? 1 : 0;
        p[2] = in.sourceCount;
        p[3] = 0;
        StoreBE<uint32_t>(p + 4, EncodeOperand(in.dest, true));
        // All three slots are written so that records keep one size; slots past sourceCount become
        // zero whatever in.src holds there.
        for (int s = 0; s < 3; ++s)
            StoreBE<uint32_t>(p + 8 + 4 * s,
                              s < in.sourceCount ? EncodeOperand(in.src[s], false) : 0);
        p += kInstructionSize;
    }
    return out;
}

std::optional<ShaderProgram> DecodeMicrocode(std::span<const uint8_t> payload, Stage stage,
                                             std::string* error)
{
    if (payload.size() < kHeaderSize) {
        Fail(error, "microcode shorter than its header");
        return std::nullopt;
    }
    const uint8_t* p = payload.data();
    if (LoadBE<uint16_t>(p) != kMicrocodeVersion) {
        Fail(error, "unknown microcode version");
        return std::nullopt;
    }
    // Widened to 64 bits so the size sum cannot wrap: in 32 bits, 0x20000000 declarations of 8
    // bytes would come to 0 and match a payload with nothing but a header.
    uint64_t declarations = LoadBE<uint32_t>(p + 4);
    uint64_t definitions = LoadBE<uint32_t>(p + 8);
    uint64_t instructions = LoadBE<uint32_t>(p + 12);
    uint64_t need = kHeaderSize + declarations * kDeclarationSize + definitions * kDefinitionSize +
                    instructions * kInstructionSize;
    // Exact equality also refuses trailing bytes, and it lets the loops below step through the
    // payload without further bounds checks.
    if (need != payload.size()) {
        Fail(error, "microcode counts do not match its size");
        return std::nullopt;
    }
    ShaderProgram program;
    program.stage = stage;
    p += kHeaderSize;
    for (uint64_t i = 0; i < declarations; ++i, p += kDeclarationSize) {
        Declaration d;
        d.file = RegisterFile(p[0]);
        d.index = p[1];
        d.usage = p[2];
        d.usageIndex = p[3];
        d.samplerType = SamplerType(p[4]);
        d.writeMask = p[5] & 0xF;
        program.declarations.push_back(d);
    }
    for (uint64_t i = 0; i < definitions; ++i, p += kDefinitionSize) {
        uint32_t index = LoadBE<uint32_t>(p);
        // Tested before narrowing to eight bits, since 0x105 would otherwise turn silently into
        // c5.
        if (index > 0xFF) {
            Fail(error, "def of a constant register out of range");
            return std::nullopt;
        }
        Definition d;
        d.index = uint8_t(index);
        for (int c = 0; c < 4; ++c)
            d.value[c] = LoadBE<float>(p + 4 + 4 * c);
        program.definitions.push_back(d);
    }
    for (uint64_t i = 0; i < instructions; ++i, p += kInstructionSize) {
        Instruction in;
        in.opcode = Opcode(p[0]);
        in.saturate = p[1] & 1;
        in.sourceCount = p[2];
        // Has to come before the source loop, which would otherwise write past in.src;
        // CheckInstruction compares the count with the opcode only at the end.
        if (in.sourceCount > 3) {
            Fail(error, "instruction with more than three sources");
            return std::nullopt;
        }
        in.dest = DecodeOperand(LoadBE<uint32_t>(p + 4), true);
        for (int s = 0; s < in.sourceCount; ++s)
            in.src[s] = DecodeOperand(LoadBE<uint32_t>(p + 8 + 4 * s), false);
        program.instructions.push_back(in);
    }
    // Runs once everything is read, when duplicate declarations and undeclared registers can both
    // be found.
    if (std::string problem = CheckProgram(program); !problem.empty()) {
        Fail(error, problem);
        return std::nullopt;
    }
    return program;
}

} // namespace vell::gpu

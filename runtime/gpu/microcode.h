// This project's shader microcode: what the shader assembler produces and the
// device accepts for vertex and pixel shaders. The byte format is described in
// docs/formats/shader-assembly.md; this header is its one definition in code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/gpu/render_state.h"

namespace vell::gpu {

enum class RegisterFile : uint8_t {
    Temp = 0,      // r#: 32 per shader
    Input = 1,     // v#: vertex inputs (16) or pixel inputs (10)
    Constant = 2,  // c#: 256 float4 constants
    Sampler = 3,   // s#: 16 samplers (pixel shaders)
    Output = 4,    // o#: 12 vertex outputs
    ColourOut = 5, // oC#: 4 pixel colour outputs
    DepthOut = 6,  // oDepth: the pixel's depth
};

enum class Opcode : uint8_t {
    Mov = 1,
    Add,
    Sub,
    Mul,
    Mad,
    Dp3,
    Dp4,
    Dp2Add,
    Rcp,
    Rsq,
    Exp,
    Log,
    Pow,
    Min,
    Max,
    Slt,
    Sge,
    Frc,
    Abs,
    Lrp,
    Nrm,
    Cmp,
    Crs,
    Texld,
    Texldp,
    Texkill,
};

struct OpcodeInfo {
    Opcode opcode;
    const char* name; // assembly mnemonic
    uint8_t sources;  // source operands
    bool hasDestination;
    bool pixelOnly;
};
// Null for an unknown opcode value.
const OpcodeInfo* FindOpcode(uint8_t value);
const OpcodeInfo* FindOpcode(const std::string& mnemonic);

inline constexpr uint32_t RegisterLimit(RegisterFile file, Stage stage)
{
    switch (file) {
    case RegisterFile::Temp:
        return 32;
    case RegisterFile::Input:
        return stage == Stage::Vertex ? 16 : 10;
    case RegisterFile::Constant:
        return 256;
    case RegisterFile::Sampler:
        return stage == Stage::Pixel ? 16 : 0;
    case RegisterFile::Output:
        return stage == Stage::Vertex ? 12 : 0;
    case RegisterFile::ColourOut:
        return stage == Stage::Pixel ? 4 : 0;
    case RegisterFile::DepthOut:
        return stage == Stage::Pixel ? 1 : 0;
    }
    return 0;
}

// Swizzle: component i of the operand reads component (swizzle >> 2i) & 3 of
// the register. 0xE4 is .xyzw.
inline constexpr uint8_t kIdentitySwizzle = 0xE4;

struct Operand {
    RegisterFile file = RegisterFile::Temp;
    uint8_t index = 0;
    uint8_t writeMask = 0xF;            // destinations: bit 0 x .. bit 3 w
    uint8_t swizzle = kIdentitySwizzle; // sources
    bool negate = false;                // sources
    bool absolute = false;              // sources
    bool operator==(const Operand&) const = default;
};

struct Instruction {
    Opcode opcode = Opcode::Mov;
    bool saturate = false;
    uint8_t sourceCount = 0;
    Operand dest;
    Operand src[3];
};

enum class SamplerType : uint8_t { None = 0, Texture2D = 1 };

// A declared input, output or sampler.
struct Declaration {
    RegisterFile file = RegisterFile::Input;
    uint8_t index = 0;
    uint8_t usage = 0; // Usage of vertex_format.h (inputs and outputs)
    uint8_t usageIndex = 0;
    SamplerType samplerType = SamplerType::None;
    uint8_t writeMask = 0xF;
};

// A constant register given a fixed value by the shader (it overrides the
// register file for this shader).
struct Definition {
    uint8_t index = 0;
    float value[4] = {};
};

struct ShaderProgram {
    Stage stage = Stage::Vertex;
    std::vector<Declaration> declarations;
    std::vector<Definition> definitions;
    std::vector<Instruction> instructions;

    const Declaration* FindDeclaration(RegisterFile file, uint32_t index) const;
};

// Why a declaration, instruction or whole program breaks the rules of its stage
// (register files, indices, declarations, operand counts), or empty when it does
// not. Declarations are checked against the others of the program; operands
// that need a declaration against the program's declarations.
std::string CheckDeclaration(const ShaderProgram& program, const Declaration& declaration);
std::string CheckInstruction(const ShaderProgram& program, const Instruction& instruction);
std::string CheckProgram(const ShaderProgram& program);

inline constexpr uint16_t kMicrocodeVersion = 0x0300;

// The payload bytes of a program (without the code container of shader_code.h).
std::vector<uint8_t> EncodeMicrocode(const ShaderProgram& program);
// Parses and checks a payload: every count, opcode, register file, register
// index and operand against the format and the stage. On failure returns
// nothing and, when error is given, a description.
std::optional<ShaderProgram> DecodeMicrocode(std::span<const uint8_t> payload, Stage stage,
                                             std::string* error = nullptr);

} // namespace vell::gpu

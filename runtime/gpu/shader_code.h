// The code container that the shader compiler hands out and the device takes:
// a 16-byte header (magic, kind, stage, payload size; big-endian words) followed
// by microcode or SPIR-V. Format: docs/formats/shader-assembly.md.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/gpu/microcode.h"
#include "runtime/gpu/render_state.h"

namespace vell::gpu {

inline constexpr uint32_t kShaderCodeMagic = 0x56534843; // "VSHC"
inline constexpr uint32_t kShaderCodeHeaderSize = 16;
// Larger code is refused before anything is read from it.
inline constexpr uint32_t kShaderCodeMaxPayload = 1u << 20;
inline constexpr uint32_t kSpirvMagic = 0x07230203;

enum class ShaderCodeKind : uint32_t { Microcode = 1, Spirv = 2 };

struct ShaderCodeHeader {
    ShaderCodeKind kind;
    Stage stage;
    uint32_t payloadSize;
};

std::vector<uint8_t> WrapShaderCode(ShaderCodeKind kind, Stage stage,
                                    std::span<const uint8_t> payload);
// SPIR-V words stored big-endian like every word of guest memory.
std::vector<uint8_t> WrapSpirv(Stage stage, std::span<const uint32_t> words);

// Checks the 16 header bytes: magic, a known kind and stage, a payload size
// that is a whole number of words and not above the limit.
std::optional<ShaderCodeHeader> ReadShaderCodeHeader(std::span<const uint8_t> header,
                                                     std::string* error = nullptr);

// A shader as the device hands it to a back end: decoded microcode, or SPIR-V
// words in host order (checked for its magic number, nothing more).
struct ShaderSource {
    Stage stage = Stage::Vertex;
    ShaderCodeKind kind = ShaderCodeKind::Microcode;
    ShaderProgram program;
    std::vector<uint32_t> spirv;
};

// Reads a payload according to its header.
std::optional<ShaderSource> ReadShaderSource(const ShaderCodeHeader& header,
                                             std::span<const uint8_t> payload,
                                             std::string* error = nullptr);

} // namespace vell::gpu

/*
 * Packs shader code behind a fixed big-endian header and takes such packages apart again. Reading
 * has two steps: ReadShaderCodeHeader checks the header by itself, so a caller can learn the
 * payload's size before it has the payload, and ReadShaderSource then decodes the payload by the
 * kind the header names. Both return nothing on failure, and the checks made here put a reason in
 * the error string if one was passed.
 */
#include "runtime/gpu/shader_code.h"

#include "runtime/memory/be.h"

namespace vell::gpu {

std::vector<uint8_t> WrapShaderCode(ShaderCodeKind kind, Stage stage,
                                    std::span<const uint8_t> payload)
{
    std::vector<uint8_t> out(kShaderCodeHeaderSize + payload.size());
    StoreBE<uint32_t>(out.data(), kShaderCodeMagic);
    StoreBE<uint32_t>(out.data() + 4, uint32_t(kind));
    StoreBE<uint32_t>(out.data() + 8, uint32_t(stage));
    StoreBE<uint32_t>(out.data() + 12, uint32_t(payload.size()));
    std::copy(payload.begin(), payload.end(), out.begin() + kShaderCodeHeaderSize);
    return out;
}

std::vector<uint8_t> WrapSpirv(Stage stage, std::span<const uint32_t> words)
{
    std::vector<uint8_t> payload(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        StoreBE<uint32_t>(payload.data() + 4 * i, words[i]);
    return WrapShaderCode(ShaderCodeKind::Spirv, stage, payload);
}

std::optional<ShaderCodeHeader> ReadShaderCodeHeader(std::span<const uint8_t> header,
                                                     std::string* error)
{
    auto fail = [&](const char* why) -> std::optional<ShaderCodeHeader> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (header.size() < kShaderCodeHeaderSize)
        return fail("shader code shorter than its header");
    if (LoadBE<uint32_t>(header.data()) != kShaderCodeMagic)
        return fail("not shader code (bad magic)");
    uint32_t kind = LoadBE<uint32_t>(header.data() + 4);
    uint32_t stage = LoadBE<uint32_t>(header.data() + 8);
    uint32_t size = LoadBE<uint32_t>(header.data() + 12);
    if (kind != uint32_t(ShaderCodeKind::Microcode) && kind != uint32_t(ShaderCodeKind::Spirv))
        return fail("unknown shader code kind");
    // The stages are numbered 0 and 1 and the value is unsigned, so one upper bound is enough.
    if (stage > uint32_t(Stage::Pixel))
        return fail("unknown shader stage");
    // The limit itself is allowed: 1048576 passes and 1048580 does not. A size of 0 passes here
    // too, but SPIR-V that short is refused in ReadShaderSource.
    if (size % 4 != 0 || size > kShaderCodeMaxPayload)
        return fail("bad shader code size");
    return ShaderCodeHeader{ShaderCodeKind(kind), Stage(stage), size};
}

std::optional<ShaderSource> ReadShaderSource(const ShaderCodeHeader& header,
                                             std::span<const uint8_t> payload, std::string* error)
{
    ShaderSource source;
    source.stage = header.stage;
    source.kind = header.kind;
    if (header.kind == ShaderCodeKind::Microcode) {
        auto program = DecodeMicrocode(payload, header.stage, error);
        if (!program)
            return std::nullopt;
        source.program = std::move(*program);
        return source;
    }
    // A SPIR-V header is five words, hence 20 bytes. The magic is compared after a big-endian
    // load, so a module stored in little-endian order is refused.
    if (payload.size() < 20 || LoadBE<uint32_t>(payload.data()) != kSpirvMagic) {
        if (error)
            *error = "SPIR-V without its header";
        return std::nullopt;
    }
    // The length comes from the span, not from header.payloadSize, and an incomplete last word is
    // dropped: 22 bytes give 5 words.
    source.spirv.resize(payload.size() / 4);
    for (size_t i = 0; i < source.spirv.size(); ++i)
        source.spirv[i] = LoadBE<uint32_t>(payload.data() + 4 * i);
    return source;
}

} // namespace vell::gpu

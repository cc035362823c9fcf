// The microcode format: what is encoded decodes to the same program, and the
// checks on decoding refuse programs that break the rules of their stage.
#include <gtest/gtest.h>

#include "runtime/gpu/microcode.h"
#include "runtime/gpu/shader_code.h"
#include "runtime/gpu/vertex_format.h"

using namespace vell::gpu;

namespace {

// Builds the pixel program the tests below encode, change and decode: a texture fetch into
// temporary 31, then a mad that reads it and writes colour output 0. It must stay valid, because
// the refusal cases make one change each and count on that change being the reason.
ShaderProgram Sample()
{
    ShaderProgram p;
    p.stage = Stage::Pixel;
    // The order matters: the refusal cases edit entry 0, the input, and pop the last entry to
    // remove the sampler.
    p.declarations = {{RegisterFile::Input, 0, kUsageTexCoord, 2, SamplerType::None, 0x3},
                      {RegisterFile::Sampler, 5, 0, 0, SamplerType::Texture2D, 0xF}};
    p.definitions = {{7, {1.0f, -0.5f, 1e30f, 0.0f}}};
    Instruction fetch;
    fetch.opcode = Opcode::Texld;
    fetch.sourceCount = 2;
    // A partial write mask, so a decoder that always gave back a full one would fail the
    // comparison.
    fetch.dest = {RegisterFile::Temp, 31, 0x5};
    fetch.src[0] = {RegisterFile::Input, 0, 0xF, 0x1B, true, false};
    fetch.src[1] = {RegisterFile::Sampler, 5};
    Instruction mad;
    mad.opcode = Opcode::Mad;
    mad.saturate = true;
    mad.sourceCount = 3;
    mad.dest = {RegisterFile::ColourOut, 0, 0xF};
    mad.src[0] = {RegisterFile::Temp, 31};
    mad.src[1] = {RegisterFile::Constant, 255, 0xF, 0x00, false, true};
    mad.src[2] = {RegisterFile::Constant, 7, 0xF, 0xFF, true, true};
    p.instructions = {fetch, mad};
    return p;
}

} // namespace

TEST(Microcode, WhatIsEncodedDecodesTheSame)
{
    ShaderProgram p = Sample();
    std::string error;
    auto back = DecodeMicrocode(EncodeMicrocode(p), Stage::Pixel, &error);
    // Stops here with the decoder's message when no program came back, since the lines below
    // dereference the result.
    ASSERT_TRUE(back.has_value()) << error;
    ASSERT_EQ(back->declarations.size(), 2u);
    EXPECT_EQ(back->declarations[0].usageIndex, 2);
    EXPECT_EQ(back->declarations[0].writeMask, 0x3);
    EXPECT_EQ(back->declarations[1].samplerType, SamplerType::Texture2D);
    ASSERT_EQ(back->definitions.size(), 1u);
    EXPECT_EQ(back->definitions[0].value[2], 1e30f);
    ASSERT_EQ(back->instructions.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Instruction &a = p.instructions[i], &b = back->instructions[i];
        EXPECT_EQ(a.opcode, b.opcode);
        EXPECT_EQ(a.saturate, b.saturate);
        EXPECT_EQ(a.dest.file, b.dest.file);
        EXPECT_EQ(a.dest.index, b.dest.index);
        EXPECT_EQ(a.dest.writeMask, b.dest.writeMask);
        // The original's count bounds the comparison: two sources for the fetch, three for the
        // mad.
        for (int s = 0; s < a.sourceCount; ++s) {
            EXPECT_EQ(a.src[s].file, b.src[s].file);
            EXPECT_EQ(a.src[s].index, b.src[s].index);
            EXPECT_EQ(a.src[s].swizzle, b.src[s].swizzle);
            EXPECT_EQ(a.src[s].negate, b.src[s].negate);
            EXPECT_EQ(a.src[s].absolute, b.src[s].absolute);
        }
    }
}

TEST(Microcode, ProgramsBreakingTheirStagesRulesAreRefused)
{
    struct Case {
        const char* name;
        void (*change)(ShaderProgram&);
    };
    // The lambdas capture nothing, so they convert to the plain function pointer; each one edits a
    // fresh Sample() in place.
    const Case cases[] = {
        {"as a vertex shader", [](ShaderProgram& p) { p.stage = Stage::Vertex; }},
        {"sampler not declared", [](ShaderProgram& p) { p.declarations.pop_back(); }},
        {"input declared twice",
         [](ShaderProgram& p) { p.declarations.push_back(p.declarations[0]); }},
        {"input index 10", [](ShaderProgram& p) { p.declarations[0].index = 10; }},
        {"input of usage position",
         [](ShaderProgram& p) { p.declarations[0].usage = kUsagePosition; }},
        {"usage 14", [](ShaderProgram& p) { p.declarations[0].usage = 14; }},
        {"writing an input",
         [](ShaderProgram& p) {
             p.instructions[1].dest = {RegisterFile::Input, 0};
         }},
        {"reading an output",
         [](ShaderProgram& p) {
             p.instructions[1].src[0] = {RegisterFile::ColourOut, 0};
         }},
        {"fetch from a temporary",
         [](ShaderProgram& p) {
             // Source 1 is where the fetch names sampler 5. The declaration stays, so only the
             // operand's register file is wrong.
             p.instructions[0].src[1] = {RegisterFile::Temp, 0};
         }},
        {"empty write mask", [](ShaderProgram& p) { p.instructions[0].dest.writeMask = 0; }},
        {"wrong source count", [](ShaderProgram& p) { p.instructions[1].sourceCount = 2; }},
        {"unknown opcode", [](ShaderProgram& p) { p.instructions[1].opcode = Opcode(99); }},
        {"colour output 4", [](ShaderProgram& p) { p.instructions[1].dest.index = 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderProgram p = Sample();
        c.change(p);
        std::string error;
        // The expected stage comes from the changed program. In the vertex case both stages
        // therefore agree, and the refusal has to come from what the program holds, not from a
        // stage mismatch.
        EXPECT_FALSE(DecodeMicrocode(EncodeMicrocode(p), p.stage, &error).has_value());
        EXPECT_FALSE(error.empty());
    }
}

TEST(Microcode, TruncatedOrPaddedPayloadsAreRefused)
{
    std::vector<uint8_t> bytes = EncodeMicrocode(Sample());
    for (size_t size : {size_t(0), size_t(15), bytes.size() - 1, bytes.size() - 20}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(DecodeMicrocode({bytes.data(), size}, Stage::Pixel).has_value());
    }
    // The added bytes are zeros behind a complete payload, the same one the first test decodes, so
    // the surplus length is the reason for refusal.
    bytes.resize(bytes.size() + 20);
    EXPECT_FALSE(DecodeMicrocode(bytes, Stage::Pixel).has_value());
}

TEST(ShaderCode, HeadersAreChecked)
{
    std::vector<uint8_t> code =
        WrapShaderCode(ShaderCodeKind::Microcode, Stage::Pixel, EncodeMicrocode(Sample()));
    auto header = ReadShaderCodeHeader(code);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->payloadSize, code.size() - kShaderCodeHeaderSize);
    // The payload starts right after the 16-byte header and is passed on its own.
    auto source = ReadShaderSource(*header, {code.data() + 16, header->payloadSize});
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(source->program.instructions.size(), 2u);

    // One byte less than a header.
    EXPECT_FALSE(ReadShaderCodeHeader({code.data(), 15}).has_value());
    // Five 32-bit words make the 20 payload bytes read back below.
    std::vector<uint8_t> spirv =
        WrapSpirv(Stage::Vertex, std::vector<uint32_t>{kSpirvMagic, 1, 2, 3, 4});
    auto spirvHeader = ReadShaderCodeHeader(spirv);
    ASSERT_TRUE(spirvHeader.has_value());
    auto words = ReadShaderSource(*spirvHeader, {spirv.data() + 16, 20});
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(words->spirv, (std::vector<uint32_t>{kSpirvMagic, 1, 2, 3, 4}));
    // Byte 16 is the first of the payload. The header parsed earlier is used again, so it is
    // ReadShaderSource that has to notice the change.
    spirv[16] = 0; // not the SPIR-V magic any more
    EXPECT_FALSE(ReadShaderSource(*spirvHeader, {spirv.data() + 16, 20}).has_value());
}

/*
 * Installs a recording back end, creates a device over it, and writes into guest memory the
 * records that the Gfx and ShaderCompiler calls read. Shader text goes through Assemble to a code
 * buffer, which VertexShader and PixelShader turn into a shader handle and release. Layout and
 * Buffer make the other handles a draw needs, and Bind sets them on the device. VertexBytes builds
 * big-endian vertex bytes for Buffer to copy unchanged. The destructor clears whatever back end is
 * installed, so two fixtures must not be alive together.
 */
#include "tests/platform/gfx/gfx_fixture.h"

#include <cstring>

#include "platform/gfx/shader_compiler.h"

namespace vell::test {

using namespace vell::gfx;

// Entries are offset, type, usage, usage index. The offsets leave no gaps: the last float4 starts
// at 60 and ends at 76, which is kBatchStride. The float4 entries reuse the position's usage 0, so
// indices 1 and 2 keep them apart.
const std::vector<ElementSpec> kBatchLayout = {
    {0, kDeclFloat3, 0, 0},  {12, kDeclFloat3, 3, 0}, {24, kDeclColour, 10, 0},
    {28, kDeclFloat2, 5, 0}, {36, kDeclFloat2, 5, 1}, {44, kDeclFloat4, 0, 1},
    {60, kDeclFloat4, 0, 2},
};

const std::vector<ElementSpec> kPointLayout = {
    {0, kDeclFloat3, 0, 0},
    {12, kDeclColour, 10, 0},
};

const char* const kPassVertexShader = R"(vs_3_0
dcl_position v0
dcl_color v1
dcl_texcoord0 v2
dcl_position o0
dcl_color o1
dcl_texcoord0 o2
mov o0, v0
mov o1, v1
mov o2, v2
)";

const char* const kPassPixelShader = R"(ps_3_0
dcl_color v0
mov oC0, v0
)";

GfxFixture::GfxFixture(uint32_t width, uint32_t height, bool retain)
{
    rec = std::make_shared<gpu::RecordingBackend>(retain);
    gpu::InstallBackend(rec);
    GuestAddr params = Alloc(sizeof(GfxPresentParams));
    auto* pp = memory.as<GfxPresentParams>(params);
    pp->backBufferWidth = width;
    pp->backBufferHeight = height;
    pp->backBufferFormat = kFormatArgb8;
    pp->backBufferCount = 1u;
    pp->swapEffect = 1u;
    pp->enableAutoDepthStencil = 1u;
    pp->autoDepthStencilFormat = kFormatDepth24Stencil8;
    pp->presentationInterval = 1u;
    GuestAddr out = Alloc(4);
    Gfx_CreateDevice(0, 1, 0, 1, params, out);
    // Alloc zeroed this word, so device stays 0 if the call stores no handle, and the destructor
    // then skips the release.
    device = memory.read<uint32_t>(out);
}

GfxFixture::~GfxFixture()
{
    // The device goes first, while the back end it was created over is still installed.
    if (device)
        Gfx_ReleaseDevice(device);
    gpu::InstallBackend(nullptr);
}

GuestAddr GfxFixture::Alloc(uint32_t size)
{
    GuestAddr addr = memory.heap().alloc(size, 16);
    std::memset(memory.translate(addr), 0, size);
    return addr;
}

GuestAddr GfxFixture::Words(std::initializer_list<uint32_t> words)
{
    GuestAddr addr = Alloc(uint32_t(words.size() * 4));
    uint32_t i = 0;
    for (uint32_t w : words)
        memory.write<uint32_t>(addr + 4 * i++, w);
    return addr;
}

GuestAddr GfxFixture::Floats(std::initializer_list<float> values)
{
    GuestAddr addr = Alloc(uint32_t(values.size() * 4));
    uint32_t i = 0;
    for (float v : values)
        memory.write<float>(addr + 4 * i++, v);
    return addr;
}

GuestAddr GfxFixture::Text(std::string_view text)
{
    // The extra byte is the terminator; Alloc has already zeroed it.
    GuestAddr addr = Alloc(uint32_t(text.size() + 1));
    std::memcpy(memory.translate(addr), text.data(), text.size());
    return addr;
}

uint32_t GfxFixture::Assemble(std::string_view text)
{
    GuestAddr source = Text(text);
    GuestAddr out = Alloc(8);
    ShaderCompiler_AssembleShader(source, uint32_t(text.size()), 0, 0, 0, out, out + 4);
    uint32_t messages = memory.read<uint32_t>(out + 4);
    // The message text is copied out before its buffer is released. No messages leaves
    // lastMessages empty, so an old error does not linger.
    lastMessages = messages ? memory.readString(ShaderCompiler_GetBufferPointer(messages)) : "";
    if (messages)
        ShaderCompiler_ReleaseBuffer(messages);
    return memory.read<uint32_t>(out);
}

uint32_t GfxFixture::VertexShader(std::string_view text)
{
    uint32_t code = Assemble(text);
    if (!code)
        return 0;
    uint32_t shader = Gfx_CreateVertexShader(device, ShaderCompiler_GetBufferPointer(code));
    ShaderCompiler_ReleaseBuffer(code);
    return shader;
}

uint32_t GfxFixture::PixelShader(std::string_view text)
{
    uint32_t code = Assemble(text);
    if (!code)
        return 0;
    uint32_t shader = Gfx_CreatePixelShader(device, ShaderCompiler_GetBufferPointer(code));
    ShaderCompiler_ReleaseBuffer(code);
    return shader;
}

uint32_t GfxFixture::Layout(const std::vector<ElementSpec>& elements)
{
    // One 12-byte record more than the elements, for the end marker: kPointLayout's 2 elements
    // take 36 bytes, with the marker at 24.
    GuestAddr list = Alloc(uint32_t((elements.size() + 1) * 12));
    uint32_t i = 0;
    for (const ElementSpec& e : elements) {
        auto* out = memory.as<GfxVertexElement>(list + 12 * i++);
        out->stream = uint16_t(0);
        out->offset = e.offset;
        out->type = e.type;
        out->usage = e.usage;
        out->usageIndex = e.usageIndex;
    }
    auto* end = memory.as<GfxVertexElement>(list + 12 * i);
    end->stream = kVertexElementEndStream;
    end->type = 0xFFFFFFFFu;
    return Gfx_CreateVertexLayout(device, list);
}

uint32_t GfxFixture::Buffer(std::span<const uint8_t> bytes)
{
    uint32_t buffer = Gfx_CreateVertexBuffer(device, uint32_t(bytes.size()), 8, 0);
    GuestAddr data = Gfx_LockVertexBuffer(buffer, 0, 0, 0);
    std::memcpy(memory.translate(data), bytes.data(), bytes.size());
    Gfx_UnlockVertexBuffer(buffer);
    return buffer;
}

void GfxFixture::Bind(uint32_t layout, uint32_t buffer, uint32_t stride)
{
    Gfx_SetVertexShader(device, VertexShader(kPassVertexShader));
    Gfx_SetPixelShader(device, PixelShader(kPassPixelShader));
    Gfx_SetVertexLayout(device, layout);
    Gfx_BindVertexBuffer(device, 0, buffer, 0, stride);
}

VertexBytes& VertexBytes::Vertex()
{
    bytes_.resize(bytes_.size() + stride_, 0);
    return *this;
}

// Writes into the latest vertex, so Vertex must come first and offset + 4 must not pass the
// stride. With stride 16 and two vertices, offset 12 lands at 32 - 16 + 12 = 28.
VertexBytes& VertexBytes::Float(uint32_t offset, float value)
{
    StoreBE<float>(bytes_.data() + bytes_.size() - stride_ + offset, value);
    return *this;
}

VertexBytes& VertexBytes::Word(uint32_t offset, uint32_t value)
{
    StoreBE<uint32_t>(bytes_.data() + bytes_.size() - stride_ + offset, value);
    return *this;
}

} // namespace vell::test

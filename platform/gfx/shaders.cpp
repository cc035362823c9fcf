// Shader objects made from the compiler's code buffers, their binding, and the
// vertex and pixel constant register files.
#include "platform/gfx/gfx_objects.h"

using vell::GuestAddr;
using vell::Memory;
using vell::gpu::LogErrorOnce;
using namespace vell::gfx;
namespace gpu = vell::gpu;

namespace {

// Checks the container step by step and returns the new resource handle, or 0 on failure. Each
// step runs only if the one before it succeeded, and the text in error tells the log which one
// stopped it.
uint32_t CreateShader(const char* name, GuestAddr device, GuestAddr code, gpu::Stage stage)
{
    Device* dev = FindDevice(device, name);
    if (!dev)
        return 0;
    uint32_t result = 0;
    std::string error;
    auto header =
        gpu::ReadShaderCodeHeader(Memory().span(code, gpu::kShaderCodeHeaderSize), &error);
    // A valid container of the wrong stage is refused by filling error, which the next condition
    // tests; a pixel shader can't come out of Gfx_CreateVertexShader.
    if (header && header->stage != stage)
        error = "code of the other shader stage";
    if (header && error.empty()) {
        // The payload follows directly after the fixed-size header, and its length comes from that
        // header, so the range is checked before it is parsed.
        auto payload = Memory().span(code + gpu::kShaderCodeHeaderSize, header->payloadSize);
        if (!payload.data())
            error = "code runs outside guest memory";
        else if (auto source = gpu::ReadShaderSource(*header, payload, &error)) {
            auto shader =
                std::make_shared<Shader>(stage == gpu::Stage::Vertex ? ResourceKind::VertexShader
                                                                     : ResourceKind::PixelShader,
                                         dev->backend);
            shader->backendId = dev->backend->CreateShader(*source);
            // The shader gets a handle only once the back end has accepted it. Otherwise the
            // object dies with this scope and result stays 0.
            if (shader->backendId)
                result = AddResource(shader);
            else
                error = "the back end refused the shader";
        }
    }
    if (!result)
        LogErrorOnce("{}: {}", name, error);
    // Failed creations are traced as well, with result 0; only an unknown device returns without a
    // trace.
    dev->Trace(name, {double(device), double(code)}, result);
    return result;
}

// Binds through a pointer to member, so one body serves both the vertex and the pixel slot. The
// slot holds a shared pointer, which keeps a bound shader object alive while it is set.
int32_t SetShader(const char* name, GuestAddr device, uint32_t shader, ResourceKind kind,
                  std::shared_ptr<Shader> Device::*slot)
{
    Device* dev = FindDevice(device, name);
    if (!dev)
        return kInvalidArg;
    int32_t result = kOk;
    // Handle 0 unbinds. A handle that isn't a shader of the wanted kind leaves the earlier binding
    // in place.
    if (shader == 0)
        (dev->*slot) = nullptr;
    else if (auto s = FindResource<Shader>(shader, kind, name))
        (dev->*slot) = s;
    else
        result = kInvalidArg;
    dev->Trace(name, {double(device), double(shader)}, result);
    return result;
}

// Copies count registers of four floats each into one of the device's two constant files. All
// checks come before the first write, so a refused call changes no register. dirtyMask only goes
// to the trace; first and count alone decide what is copied.
int32_t SetConstants(const char* name, GuestAddr device, uint32_t first, GuestAddr data,
                     uint32_t count, uint64_t dirtyMask, gpu::ConstantFile Device::*file)
{
    Device* dev = FindDevice(device, name);
    if (!dev)
        return kInvalidArg;
    int32_t result = kOk;
    // Added in 64 bits so that a huge first can't wrap past the check. With 256 registers, first
    // 250 and count 6 reach exactly 256 and pass, while count 7 gives 257 and is refused.
    if (uint64_t(first) + count > gpu::kConstantRegisters) {
        LogErrorOnce("{}: registers {}..{} outside the 256-register file", name, first,
                     uint64_t(first) + count - 1);
        result = kInvalidArg;
    } else if (count > 0) {
        auto bytes = Memory().span(data, uint64_t(count) * 16);
        if (!bytes.data()) {
            LogErrorOnce("{}: constant data outside guest memory", name);
            result = kInvalidArg;
        } else {
            gpu::ConstantFile& f = dev->*file;
            // Guest floats are big-endian and are converted one by one. Component 3 of the third
            // register (r = 2) is read at byte 16 * 2 + 4 * 3 = 44.
            for (uint32_t r = 0; r < count; ++r)
                for (uint32_t c = 0; c < 4; ++c)
                    f.regs[first + r][c] = vell::LoadBE<float>(bytes.data() + 16 * r + 4 * c);
            // Raised once per call that stored something, so a changed serial marks changed
            // contents; a call with count 0 leaves it alone.
            ++f.serial;
        }
    }
    dev->Trace(name,
               {double(device), double(first), double(data), double(count), double(dirtyMask)},
               result);
    return result;
}

} // namespace

uint32_t Gfx_CreateVertexShader(GuestAddr device, GuestAddr code)
{
    return CreateShader("Gfx_CreateVertexShader", device, code, gpu::Stage::Vertex);
}

uint32_t Gfx_CreatePixelShader(GuestAddr device, GuestAddr code)
{
    return CreateShader("Gfx_CreatePixelShader", device, code, gpu::Stage::Pixel);
}

int32_t Gfx_SetVertexShader(GuestAddr device, uint32_t shader)
{
    return SetShader("Gfx_SetVertexShader", device, shader, ResourceKind::VertexShader,
                     &Device::vertexShader);
}

int32_t Gfx_SetPixelShader(GuestAddr device, uint32_t shader)
{
    return SetShader("Gfx_SetPixelShader", device, shader, ResourceKind::PixelShader,
                     &Device::pixelShader);
}

int32_t Gfx_SetVertexShaderConstants(GuestAddr device, uint32_t firstRegister, GuestAddr data,
                                     uint32_t count, uint64_t dirtyMask)
{
    return SetConstants("Gfx_SetVertexShaderConstants", device, firstRegister, data, count,
                        dirtyMask, &Device::vertexConstants);
}

int32_t Gfx_SetPixelShaderConstants(GuestAddr device, uint32_t firstRegister, GuestAddr data,
                                    uint32_t count, uint64_t dirtyMask)
{
    return SetConstants("Gfx_SetPixelShaderConstants", device, firstRegister, data, count,
                        dirtyMask, &Device::pixelConstants);
}

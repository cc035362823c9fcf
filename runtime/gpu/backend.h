// The interface between the graphics device (platform/gfx) and a GPU back end.
// The device checks every argument and translates guest data (big-endian
// vertices and texels, console state codes) before a back end sees it, so back
// ends trust what they are given. Objects are named by 32-bit ids that the back
// end hands out (0 means none).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "runtime/gpu/render_state.h"
#include "runtime/gpu/shader_code.h"
#include "runtime/gpu/vertex_format.h"

namespace vell::gpu {

struct DrawCall {
    RenderState state;
    SamplerState samplers[kSamplerCount];
    uint32_t textures[kSamplerCount] = {}; // texture ids per sampler, 0 unbound
    uint32_t target = 0;                   // surface id of render target 0
    uint32_t vertexShader = 0;
    uint32_t pixelShader = 0;
    std::span<const VertexElement> layout;
    uint32_t vertexBuffer = 0;
    uint32_t bufferOffset = 0; // byte offset of vertex 0 in the buffer
    uint32_t stride = 0;
    Topology topology = Topology::Triangles;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    const ConstantFile* vertexConstants = nullptr;
    const ConstantFile* pixelConstants = nullptr;
};

struct ClearRequest {
    bool colour = false;
    bool depth = false;
    bool stencil = false;
    uint32_t argb = 0;
    float depthValue = 1.0f;
    uint32_t stencilValue = 0;
};

class Backend {
  public:
    virtual ~Backend() = default;

    virtual const char* Name() const = 0;

    // Called when a device is created, on the thread that will draw with it.
    // False when the back end cannot draw (for example without a GL context).
    virtual bool Attach() = 0;

    // Render-target surfaces (colour; depth is the back end's own, shared by all
    // targets as one depth buffer at least as large as the largest target).
    virtual uint32_t CreateSurface(uint32_t width, uint32_t height) = 0;
    virtual void DestroySurface(uint32_t surface) = 0;

    // 32-bit colour textures; rgba holds area's rows, width x 4 bytes each,
    // bytes r, g, b, a.
    virtual uint32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels) = 0;
    virtual void UpdateTexture(uint32_t texture, uint32_t level, const Rect& area,
                               const uint8_t* rgba) = 0;
    virtual void DestroyTexture(uint32_t texture) = 0;

    // Vertex buffers hold vertices already converted to host order.
    virtual uint32_t CreateVertexBuffer(uint32_t size) = 0;
    virtual void UpdateVertexBuffer(uint32_t buffer, uint32_t offset,
                                    std::span<const uint8_t> bytes) = 0;
    virtual void DestroyVertexBuffer(uint32_t buffer) = 0;
    // False for a back end that drops vertex bytes unread: the device then
    // spares itself their conversion to host order.
    virtual bool KeepsVertexData() const { return true; }

    virtual uint32_t CreateShader(const ShaderSource& source) = 0;
    virtual void DestroyShader(uint32_t shader) = 0;

    virtual void Clear(uint32_t target, const ClearRequest& request) = 0;
    virtual void Draw(const DrawCall& call) = 0;
    // Copies area of a surface into a level of a texture at (x, y); area has
    // already been clipped to both.
    virtual void Resolve(uint32_t surface, const Rect& area, uint32_t texture, uint32_t level,
                         int32_t x, int32_t y) = 0;
    // Shows the surface and paces the frame (when the back end paces).
    virtual void Present(uint32_t surface) = 0;

    // The device reports every operation it is asked for (its name, its
    // arguments as numbers, its result) to back ends that want them.
    virtual bool TracesCalls() const { return false; }
    virtual void TraceCall(std::string_view /*name*/, std::initializer_list<double> /*args*/,
                           double /*result*/)
    {
    }
};

// The process-wide back end that new devices use. The launcher installs it from
// its gpu_plugin flag, tests install a recording back end. Nothing installed
// means the "none" back end.
void InstallBackend(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> InstalledBackend();

} // namespace vell::gpu

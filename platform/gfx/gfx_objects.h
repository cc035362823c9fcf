// The device's host-side objects behind the 32-bit handles of gfx.h, and the
// lookups every operation starts with.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "runtime/gpu/backend.h"
#include "runtime/gpu/gpu_log.h"
#include "runtime/memory/guest_memory.h"

namespace vell::gfx {

enum class ResourceKind { Surface, Texture, VertexBuffer, VertexLayout, VertexShader, PixelShader };

const char* ResourceKindName(ResourceKind kind);

// A reference-counted object of the device. When the last reference goes, its
// handle is closed and its back-end object destroyed; a device that still has
// it bound sees it as dead and treats the binding as empty.
class Resource : public HandleObject {
  public:
    Resource(ResourceKind kind, std::shared_ptr<gpu::Backend> backend)
        : kind(kind), backend(std::move(backend))
    {
    }
    ~Resource() override = default;

    bool alive() const { return refs > 0; }
    // Frees what the object holds (back-end object, guest storage).
    virtual void Destroy() = 0;

    const ResourceKind kind;
    const std::shared_ptr<gpu::Backend> backend;
    uint32_t handle = 0;
    uint32_t refs = 1;
};

class Surface : public Resource {
  public:
    using Resource::Resource;
    void Destroy() override;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    uint32_t multiSampleType = 0;
    uint32_t backendId = 0;
};

class Texture : public Resource {
  public:
    using Resource::Resource;
    void Destroy() override;

    struct Level {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t pitch = 0;
        GuestAddr storage = 0; // guest copy, made by the first lock
        bool locked = false;
        gpu::Rect lockedArea;
    };
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    uint32_t usage = 0;
    uint32_t pool = 0;
    std::vector<Level> levels;
    uint32_t backendId = 0;
};

class VertexBuffer : public Resource {
  public:
    using Resource::Resource;
    void Destroy() override;

    GuestAddr data = 0;
    uint32_t size = 0;
    uint32_t usage = 0;
    bool hostOrder = false; // made with kGfxUsageHostOrder
    uint32_t backendId = 0;
    uint32_t locks = 0;
    // Bumped by every unlock: the guest bytes may have changed.
    uint32_t generation = 0;
    // Byte ranges already converted and handed to the back end since the last
    // unlock, with the layout and stride they were converted for. Retained
    // geometry drawn many times is converted once.
    struct Converted {
        uint32_t begin;
        uint32_t end;
        uint32_t layout;
        uint32_t stride;
    };
    uint32_t convertedGeneration = 0;
    std::vector<Converted> converted;
};

class VertexLayout : public Resource {
  public:
    using Resource::Resource;
    void Destroy() override {}
    // The conversion of this layout's vertices at a stride, made once per stride.
    const gpu::VertexConverter& ConverterFor(uint32_t stride);

    std::vector<gpu::VertexElement> elements;
    uint32_t extent = 0;
    std::vector<gpu::VertexConverter> converters;
};

class Shader : public Resource {
  public:
    using Resource::Resource;
    void Destroy() override;
    uint32_t backendId = 0;
};

class Device : public HandleObject {
  public:
    GuestAddr record = 0;
    uint32_t hostHandle = 0;
    std::shared_ptr<gpu::Backend> backend;

    std::shared_ptr<Surface> ownSurface;
    std::shared_ptr<Surface> renderTarget;
    gpu::RenderState state;
    std::array<std::shared_ptr<Texture>, kGfxSamplers> textures;
    std::shared_ptr<Shader> vertexShader;
    std::shared_ptr<Shader> pixelShader;
    std::shared_ptr<VertexLayout> layout;
    std::shared_ptr<VertexBuffer> stream0;
    uint32_t streamOffset = 0;
    uint32_t streamStride = 0;

    // Every register written reaches the next draw; the serials tell back ends
    // when their copies are out of date.
    gpu::ConstantFile vertexConstants;
    gpu::ConstantFile pixelConstants;

    std::vector<uint8_t> scratch; // converted vertices on their way to the back end

    GfxDeviceRecord* Record() const { return Memory().as<GfxDeviceRecord>(record); }
    void Trace(std::string_view name, std::initializer_list<double> args, double result) const
    {
        if (backend->TracesCalls())
            backend->TraceCall(name, args, result);
    }
};

// The live device at a guest address, or null (logged once) when the address
// holds no device.
Device* FindDevice(GuestAddr device, const char* operation);

// The object behind a handle, or null: the calling thread remembers its last
// few lookups, good until the handle table closes a handle, so that the
// drawing calls' lookups of the same few objects skip the table's lock and map.
std::shared_ptr<Resource> LookUpResource(uint32_t handle);

// The live object of a handle with the given kind, or null (logged once).
template <class T>
std::shared_ptr<T> FindResource(uint32_t handle, ResourceKind kind, const char* operation)
{
    auto object = LookUpResource(handle);
    if (!object || object->kind != kind || !object->alive()) {
        gpu::LogErrorOnce("{}: {} is not a live {}", operation, handle, ResourceKindName(kind));
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}

// Puts a new object behind a handle; returns the handle.
uint32_t AddResource(const std::shared_ptr<Resource>& resource);

// A bound object that has since been destroyed counts as unbound.
template <class T> T* Live(const std::shared_ptr<T>& bound)
{
    return bound && bound->alive() ? bound.get() : nullptr;
}

// Traces a device-less operation (one that names its object first).
void TraceResource(const Resource& resource, std::string_view name,
                   std::initializer_list<double> args, double result);

} // namespace vell::gfx

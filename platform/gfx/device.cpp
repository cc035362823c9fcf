// The device itself: creation and release, presenting, render targets, clears
// and resolves, and the object bookkeeping shared by every operation.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/gfx/gfx_objects.h"
#include "platform/sys/sys_input.h"
#include "platform/sys/sys_requests.h"
#include "runtime/gpu/none/none_backend.h"

using vell::GuestAddr;
using vell::Memory;
using vell::gpu::LogErrorOnce;
using namespace vell::gfx;
namespace gpu = vell::gpu;

namespace vell::gfx {

const char* ResourceKindName(ResourceKind kind)
{
    switch (kind) {
    case ResourceKind::Surface:
        return "surface";
    case ResourceKind::Texture:
        return "texture";
    case ResourceKind::VertexBuffer:
        return "vertex buffer";
    case ResourceKind::VertexLayout:
        return "vertex layout";
    case ResourceKind::VertexShader:
        return "vertex shader";
    case ResourceKind::PixelShader:
        return "pixel shader";
    }
    return "object";
}

namespace {

// The device a thread found last: every graphics call names the same device,
// so it is looked up in the handle table (a lock and a search) only when the
// device or the current guest memory changes. Releasing the device destroys
// it, which the weak pointer sees (and its record's mark is cleared first).
struct FoundDevice {
    const vell::GuestMemory* memory = nullptr;
    GuestAddr record = 0;
    std::weak_ptr<Device> device;
};
thread_local FoundDevice t_found;

} // namespace

// Tries the thread's remembered device first and falls back to the guest record and the handle
// table. The pointer returned owns nothing: it is good only while the handle table keeps the
// device, so callers must not use it after the device's handle is removed.
Device* FindDevice(GuestAddr device, const char* operation)
{
    vell::GuestMemory& memory = Memory();
    // The memory and address comparisons come before the record is read, so translate() is only
    // applied to an address that an earlier full lookup in this same guest memory accepted.
    if (device != 0 && t_found.record == device && t_found.memory == &memory &&
        !t_found.device.expired() &&
        reinterpret_cast<const GfxDeviceRecord*>(memory.translate(device))->magic ==
            kGfxDeviceMagic)
        return static_cast<Device*>(t_found.device.lock().get());
    GfxDeviceRecord* record = device ? memory.as<GfxDeviceRecord>(device) : nullptr;
    if (record && record->magic == kGfxDeviceMagic) {
        auto object = memory.handles().get<Device>(record->hostHandle);
        // The record must also be the one the device was created with, so a copy of its bytes at
        // another guest address is refused although the mark and handle in it match.
        if (object && object->record == device) {
            t_found = {&memory, device, object};
            return object.get();
        }
    }
    LogErrorOnce("{}: no graphics device at {:#x}", operation, device);
    return nullptr;
}

namespace {

// One remembered handle lookup. It counts only while the table's id and removal count are the ones
// stored here, and the weak pointer keeps no resource alive.
struct ResourceLookup {
    uint64_t table = 0;
    uint64_t removals = 0;
    uint32_t handle = 0;
    std::weak_ptr<Resource> object;
};
// Kept per thread, so the slots are read and replaced without a lock.
thread_local std::array<ResourceLookup, 8> t_lookups;

} // namespace

// Finds a resource by handle, from the thread's slots if possible and otherwise from the handle
// table. The result is null when the table has no such resource.
std::shared_ptr<Resource> LookUpResource(uint32_t handle)
{
    vell::HandleTable& table = Memory().handles();
    // The bits above the lowest two choose the slot: handle 0x24 gives 9 & 7 = 1, and 0x44 gives
    // 17 & 7 = 1 as well, so these two replace each other. The full handle is therefore compared
    // below.
    ResourceLookup& slot = t_lookups[(handle >> 2) & 7];
    // Read before the table is searched: if another thread removes a handle in between, the slot
    // is stored with the older count and the next lookup searches again.
    const uint64_t removals = table.removals();
    // The weak pointer alone would not be enough, because a device's renderTarget can keep a
    // surface object in existence after its handle has been removed.
    if (slot.handle == handle && slot.table == table.id() && slot.removals == removals)
        if (std::shared_ptr<Resource> object = slot.object.lock())
            return object;
    // A failed search is stored too, but its empty weak pointer never locks, so the same handle is
    // searched for again next time.
    std::shared_ptr<Resource> object = table.get<Resource>(handle);
    slot = {table.id(), removals, handle, object};
    return object;
}

// Registers the resource and notes the handle in the object itself, which lets later code return
// or release it without a search.
uint32_t AddResource(const std::shared_ptr<Resource>& resource)
{
    resource->handle = Memory().handles().add(resource);
    return resource->handle;
}

void TraceResource(const Resource& resource, std::string_view name,
                   std::initializer_list<double> args, double result)
{
    if (resource.backend->TracesCalls())
        resource.backend->TraceCall(name, args, result);
}

void Surface::Destroy()
{
    backend->DestroySurface(backendId);
}

// Frees the back end's texture and the guest storage of each level. The addresses are zeroed
// because the host object may outlive its handle through another shared pointer, and must not keep
// pointing at freed records.
void Texture::Destroy()
{
    backend->DestroyTexture(backendId);
    for (Level& level : levels) {
        Memory().platformRecords().free(level.storage);
        level.storage = 0;
    }
}

// As for textures, the data address is cleared once its guest memory has been given back.
void VertexBuffer::Destroy()
{
    backend->DestroyVertexBuffer(backendId);
    Memory().platformRecords().free(data);
    data = 0;
}

// Keeps one converter for each stride the layout has been used with. The first request for a
// stride builds it from the elements; later ones find it by a linear search.
const gpu::VertexConverter& VertexLayout::ConverterFor(uint32_t stride)
{
    for (const gpu::VertexConverter& c : converters)
        if (c.stride() == stride)
            return c;
    return converters.emplace_back(elements, stride);
}

void Shader::Destroy()
{
    backend->DestroyShader(backendId);
}

} // namespace vell::gfx

namespace {

// Creates the back end's surface and registers the object for it, or returns null.
std::shared_ptr<Surface> MakeSurface(const std::shared_ptr<vell::gpu::Backend>& backend,
                                     uint32_t width, uint32_t height, uint32_t format,
                                     uint32_t multiSampleType)
{
    auto surface = std::make_shared<Surface>(ResourceKind::Surface, backend);
    surface->width = width;
    surface->height = height;
    surface->format = format;
    surface->multiSampleType = multiSampleType;
    surface->backendId = backend->CreateSurface(width, height);
    // Leaving before AddResource means a failed creation puts no handle in the table.
    if (!surface->backendId)
        return nullptr;
    AddResource(surface);
    return surface;
}

// The upper limit also keeps sizes well inside int32_t, which the casts for scissor and resolve
// rectangles rely on. A negative size passed by the game arrives as a huge unsigned number and is
// refused.
bool ValidTargetSize(uint32_t width, uint32_t height)
{
    return width >= 1 && height >= 1 && width <= 8192 && height <= 8192;
}

// Reads an optional rectangle argument; false when it is given but unreadable.
bool ReadRect(GuestAddr addr, vell::gpu::Rect& out)
{
    // The output stays untouched here, so the caller fills it beforehand with the rectangle it
    // wants as the default.
    if (!addr)
        return true;
    const GfxRect* r = Memory().as<GfxRect>(addr);
    if (!r)
        return false;
    out = {r->left, r->top, r->right, r->bottom};
    return true;
}

} // namespace

// Checks the parameters before anything is created, then builds the back buffer, the guest record
// and the handle in that order. The result word is written last, so a failed call leaves it as it
// was.
int32_t Gfx_CreateDevice(uint32_t adapter, uint32_t deviceType, uint32_t focusWindow,
                         uint32_t behaviourFlags, GuestAddr presentParams, GuestAddr outDevice)
{
    auto fail = [&](const char* why, int32_t result) {
        LogErrorOnce("Gfx_CreateDevice: {}", why);
        return result;
    };
    const GfxPresentParams* pp = Memory().as<GfxPresentParams>(presentParams);
    if (!pp || !Memory().as<vell::be<uint32_t>>(outDevice))
        return fail("unreadable presentation parameters or result word", kInvalidArg);
    uint32_t width = pp->backBufferWidth, height = pp->backBufferHeight;
    if (!ValidTargetSize(width, height))
        return fail("back buffer size outside 1..8192", kInvalidArg);
    if (pp->backBufferFormat != kFormatArgb8 && pp->backBufferFormat != kFormatArgb8Linear)
        return fail("unsupported back buffer format", kInvalidArg);
    if (pp->enableAutoDepthStencil != 0u && pp->autoDepthStencilFormat != kFormatDepth24Stencil8)
        return fail("unsupported depth-stencil format", kInvalidArg);

    // With no back end installed, the device gets a NoneBackend, so the rest of the code can call
    // its back end without testing for null.
    auto backend = vell::gpu::InstalledBackend();
    if (!backend)
        backend = std::make_shared<vell::gpu::NoneBackend>();
    if (!backend->Attach())
        return fail("the GPU back end cannot draw on this thread", kFail);

    auto device = std::make_shared<Device>();
    device->backend = backend;
    device->ownSurface =
        MakeSurface(backend, width, height, pp->backBufferFormat, pp->multiSampleType);
    if (!device->ownSurface)
        return fail("the back buffer could not be created", kOutOfMemory);
    device->record = Memory().platformRecords().alloc(sizeof(GfxDeviceRecord), 16);
    GfxDeviceRecord* record = Memory().as<GfxDeviceRecord>(device->record);
    if (!record) {
        // The surface is already in the handle table, so dropping the device's pointer would not
        // remove it; it has to be released by its handle. The device has no handle yet and goes
        // with its shared pointer.
        Gfx_ReleaseResource(device->ownSurface->handle);
        return fail("no guest memory for the device record", kOutOfMemory);
    }
    std::memset(record, 0, sizeof(GfxDeviceRecord));
    device->hostHandle = Memory().handles().add(device);
    // FindDevice accepts the record only once it holds both the mark and the handle of a device
    // whose own record address matches.
    record->magic = kGfxDeviceMagic;
    record->hostHandle = device->hostHandle;
    // Drawing starts on the back buffer. Both pointers share one surface, and binding it adds
    // nothing to its reference count.
    device->renderTarget = device->ownSurface;
    device->state.scissor = {0, 0, int32_t(width), int32_t(height)};
    Memory().write<uint32_t>(outDevice, device->record);
    device->Trace("Gfx_CreateDevice",
                  {double(adapter), double(deviceType), double(focusWindow), double(behaviourFlags),
                   double(presentParams), double(outDevice)},
                  kOk);
    return kOk;
}

// Returns 0 whether or not a device was found. The order matters: the trace and the surface
// release need the device, and removing its handle comes last because dev is invalid from then on.
uint32_t Gfx_ReleaseDevice(GuestAddr device)
{
    Device* dev = FindDevice(device, "Gfx_ReleaseDevice");
    if (!dev)
        return 0;
    dev->Trace("Gfx_ReleaseDevice", {double(device)}, 0);
    // This gives up one reference only. A back buffer the game still holds through
    // Gfx_GetRenderTarget stays registered after the device is gone.
    if (dev->ownSurface)
        Gfx_ReleaseResource(dev->ownSurface->handle);
    GfxDeviceRecord* record = dev->Record();
    record->magic = 0u;
    Memory().platformRecords().free(dev->record);
    Memory().handles().remove(dev->hostHandle); // destroys dev
    return 0;
}

namespace {

// The system services' once-a-frame step: requests of this frame complete now
// and read finished from the next frame on, and the controllers' reads of the
// next frame show what was pressed since this one's.
void EndGameFrame()
{
    vell::sys::StepRequests();
    vell::sys::EndInputFrame();
}

} // namespace

// Shows the device's own back buffer, whichever render target is bound at the time, and then
// closes the game's frame.
int32_t Gfx_PresentFrame(GuestAddr device)
{
    Device* dev = FindDevice(device, "Gfx_PresentFrame");
    if (!dev) {
        // The game's frame is over whether or not anything was shown: a tap
        // must not read as held in every frame after a present on no device.
        EndGameFrame();
        return kInvalidArg;
    }
    dev->Trace("Gfx_PresentFrame", {double(device)}, kOk);
    // A back buffer the game released once too often shows nothing.
    Surface* own = Live(dev->ownSurface);
    dev->backend->Present(own ? own->backendId : 0);
    EndGameFrame();
    return kOk;
}

uint32_t Gfx_GetRenderTarget(GuestAddr device, uint32_t index)
{
    Device* dev = FindDevice(device, "Gfx_GetRenderTarget");
    if (!dev)
        return 0;
    uint32_t result = 0;
    if (index != 0) {
        LogErrorOnce("Gfx_GetRenderTarget: only render target 0 exists");
    } else if (!dev->ownSurface->alive()) {
        LogErrorOnce("Gfx_GetRenderTarget: the back buffer was released too often");
    } else {
        // The caller receives a reference of its own and returns it with Gfx_ReleaseResource: a
        // count of 1 becomes 2 here, and 1 again after that release.
        ++dev->ownSurface->refs;
        result = dev->ownSurface->handle;
    }
    dev->Trace("Gfx_GetRenderTarget", {double(device), double(index)}, result);
    return result;
}

// Binds a surface for later clears and resolves. An index other than 0 or a handle that names no
// surface leaves the previous binding in place.
int32_t Gfx_SetRenderTarget(GuestAddr device, uint32_t index, uint32_t surface)
{
    Device* dev = FindDevice(device, "Gfx_SetRenderTarget");
    if (!dev)
        return kInvalidArg;
    int32_t result = kOk;
    if (index != 0) {
        LogErrorOnce("Gfx_SetRenderTarget: only render target 0 exists");
        result = kInvalidArg;
    } else if (surface == 0) {
        // With nothing bound, Gfx_Clear and Gfx_ResolveRenderTarget return kFail until a surface
        // is set again.
        dev->renderTarget = nullptr;
    } else if (auto s =
                   FindResource<Surface>(surface, ResourceKind::Surface, "Gfx_SetRenderTarget")) {
        // The shared pointer keeps the host object but does not count as a reference of the
        // game's. If the game releases the surface to 0 while it is bound, its back end surface is
        // destroyed, which is why users of the binding go through Live().
        dev->renderTarget = s;
    } else {
        result = kInvalidArg;
    }
    dev->Trace("Gfx_SetRenderTarget", {double(device), double(index), double(surface)}, result);
    return result;
}

// Returns the new surface's handle, or 0 when the size or format is refused or the back end fails.
// The new target is not bound; that takes a call to Gfx_SetRenderTarget.
uint32_t Gfx_CreateRenderTarget(GuestAddr device, uint32_t width, uint32_t height, uint32_t format,
                                uint32_t multiSampleType, GuestAddr sharedHandle)
{
    Device* dev = FindDevice(device, "Gfx_CreateRenderTarget");
    if (!dev)
        return 0;
    uint32_t result = 0;
    if (!ValidTargetSize(width, height)) {
        LogErrorOnce("Gfx_CreateRenderTarget: size {}x{} outside 1..8192", width, height);
    } else if (format != kFormatArgb8 && format != kFormatArgb8Linear) {
        LogErrorOnce("Gfx_CreateRenderTarget: unsupported format {:#x}", format);
    } else if (auto s = MakeSurface(dev->backend, width, height, format, multiSampleType)) {
        result = s->handle;
    } else {
        LogErrorOnce("Gfx_CreateRenderTarget: the back end could not create a {}x{} target", width,
                     height);
    }
    dev->Trace("Gfx_CreateRenderTarget",
               {double(device), double(width), double(height), double(format),
                double(multiSampleType), double(sharedHandle)},
               result);
    return result;
}

// Copies a rectangle of the bound render target into one level of a texture. Bad arguments are
// refused before the back end is called, while a copy that is merely too large for the level is
// cut to fit.
int32_t Gfx_ResolveRenderTarget(GuestAddr device, uint32_t flags, GuestAddr sourceRect,
                                uint32_t destTexture, GuestAddr destPoint, uint32_t level,
                                uint32_t slice, uint32_t clearColour, float clearDepth,
                                uint32_t clearStencil, GuestAddr parameters)
{
    Device* dev = FindDevice(device, "Gfx_ResolveRenderTarget");
    if (!dev)
        return kInvalidArg;
    // Exits after the device lookup go through this helper, so refused calls appear in the trace
    // with their result as well.
    auto result = [&](int32_t r) {
        dev->Trace("Gfx_ResolveRenderTarget",
                   {double(device), double(flags), double(sourceRect), double(destTexture),
                    double(destPoint), double(level), double(slice), double(clearColour),
                    double(clearDepth), double(clearStencil), double(parameters)},
                   r);
        return r;
    };
    Surface* source = Live(dev->renderTarget);
    if (!source) {
        LogErrorOnce("Gfx_ResolveRenderTarget: no render target is bound");
        return result(kFail);
    }
    auto texture =
        FindResource<Texture>(destTexture, ResourceKind::Texture, "Gfx_ResolveRenderTarget");
    if (!texture)
        return result(kInvalidArg);
    if (level >= texture->levels.size()) {
        LogErrorOnce("Gfx_ResolveRenderTarget: level {} of a {}-level texture", level,
                     texture->levels.size());
        return result(kInvalidArg);
    }
    vell::gpu::Rect area{0, 0, int32_t(source->width), int32_t(source->height)};
    // Without a source rectangle the whole render target is copied, since ReadRect then leaves
    // this value alone.
    vell::gpu::Rect given = area;
    const GfxPoint* point = destPoint ? Memory().as<GfxPoint>(destPoint) : nullptr;
    if (!ReadRect(sourceRect, given) || (destPoint && !point)) {
        LogErrorOnce("Gfx_ResolveRenderTarget: unreadable rectangle or point");
        return result(kInvalidArg);
    }
    // Right and bottom are exclusive: on a target 1280 wide, 0 to 1280 is the full width, and a
    // rectangle with left equal to right is empty and refused.
    if (given.left < 0 || given.top < 0 || given.right > area.right || given.bottom > area.bottom ||
        given.left >= given.right || given.top >= given.bottom) {
        LogErrorOnce("Gfx_ResolveRenderTarget: source rectangle outside the render target");
        return result(kInvalidArg);
    }
    int32_t x = point ? int32_t(point->x) : 0, y = point ? int32_t(point->y) : 0;
    const Texture::Level& dest = texture->levels[level];
    // The point must lie inside the level, which guarantees that the clipping below leaves at
    // least one column and one row.
    if (x < 0 || y < 0 || x >= int32_t(dest.width) || y >= int32_t(dest.height)) {
        LogErrorOnce("Gfx_ResolveRenderTarget: destination point outside the texture");
        return result(kInvalidArg);
    }
    // Cuts the copy at the level's edge. With a level 256 wide, x = 200 and a source from 0 to
    // 100, right becomes min(100, 0 + 256 - 200) = 56.
    given.right = std::min(given.right, given.left + int32_t(dest.width) - x);
    given.bottom = std::min(given.bottom, given.top + int32_t(dest.height) - y);
    dev->backend->Resolve(source->backendId, given, texture->backendId, level, x, y);
    return result(kOk);
}

// Clears the whole bound render target. A call with none of the three clear flags set succeeds
// without reaching the back end.
int32_t Gfx_Clear(GuestAddr device, uint32_t rectCount, GuestAddr rects, uint32_t flags,
                  uint32_t colour, float depth, uint32_t stencil)
{
    Device* dev = FindDevice(device, "Gfx_Clear");
    if (!dev)
        return kInvalidArg;
    int32_t result = kOk;
    Surface* target = Live(dev->renderTarget);
    if (rectCount != 0) {
        LogErrorOnce("Gfx_Clear: clearing a list of rectangles is not supported");
        result = kInvalidArg;
    } else if (!target) {
        LogErrorOnce("Gfx_Clear: no render target is bound");
        result = kFail;
    } else if (flags & (kClearTargets | kClearDepth | kClearStencil)) {
        vell::gpu::ClearRequest request;
        request.colour = flags & kClearTargets;
        request.depth = flags & kClearDepth;
        request.stencil = flags & kClearStencil;
        request.argb = colour;
        request.depthValue = depth;
        request.stencilValue = stencil;
        dev->backend->Clear(target->backendId, request);
    }
    dev->Trace("Gfx_Clear",
               {double(device), double(rectCount), double(rects), double(flags), double(colour),
                double(depth), double(stencil)},
               result);
    return result;
}

// Takes one reference away and returns how many are left; the last one destroys the back end's
// object and removes the handle. An unknown or already dead handle is logged and returns 0.
uint32_t Gfx_ReleaseResource(uint32_t resource)
{
    auto object = Memory().handles().get<Resource>(resource);
    if (!object || !object->alive()) {
        LogErrorOnce("Gfx_ReleaseResource: {} is not a live graphics object", resource);
        return 0;
    }
    uint32_t left = --object->refs;
    // Traced before Destroy, so the release is recorded ahead of the back end's own destruction of
    // the object.
    TraceResource(*object, "Gfx_ReleaseResource", {double(resource)}, left);
    if (left == 0) {
        object->Destroy();
        // The local shared pointer keeps the object valid until this function returns, even if the
        // table held the only other one.
        Memory().handles().remove(resource);
    }
    return left;
}

// Vertex layouts, vertex buffers in guest memory and draws. A draw converts the
// vertices it reads from big-endian guest order to host order (once per unlock
// of their buffer) and hands them to the back end with the device's state; the
// vertices of a host-order buffer go as they are, but for their colour words.
#include <algorithm>

#include "platform/gfx/gfx_objects.h"

using vell::GuestAddr;
using vell::Memory;
using vell::gpu::LogErrorOnce;
using namespace vell::gfx;
namespace gpu = vell::gpu;

namespace {

// Turns guest geometry calls into back-end draw calls. Layouts and vertex buffers are created as
// resources known by handle, and the set and bind calls store them in the device. Buffer bytes
// stay in guest memory, where the game writes them between lock and unlock. An unlock only raises
// the buffer's generation, and the next draw compares that number to decide whether its vertices
// must be handed over again. A draw checks the device's whole state first, then passes its byte
// range on, gathers samplers, textures, shaders and constants into one call and submits it.
bool MapVertexDataType(uint32_t code, gpu::VertexDataType& out)
{
    switch (code) {
    case kDeclFloat2:
        out = gpu::VertexDataType::Float2;
        return true;
    case kDeclFloat3:
        out = gpu::VertexDataType::Float3;
        return true;
    case kDeclFloat4:
        out = gpu::VertexDataType::Float4;
        return true;
    case kDeclColour:
        out = gpu::VertexDataType::Colour;
        return true;
    }
    // An unknown code leaves out untouched, and ReadLayout then refuses the whole list.
    return false;
}

// Reads an element list up to its end element. Only stream 0 exists; elements
// may not overlap and no usage and usage index may repeat.
bool ReadLayout(GuestAddr list, std::vector<gpu::VertexElement>& out, std::string& error)
{
    for (uint32_t i = 0;; ++i) {
        // Entries are 12 bytes apart, the size of GfxVertexElement, and each address is checked by
        // itself because the list's length isn't known until its end element turns up.
        const GfxVertexElement* e = Memory().as<GfxVertexElement>(list + i * 12);
        if (!e) {
            error = "element list outside guest memory";
            return false;
        }
        // This test has to come before the others. The end element carries type 0xFFFFFFFF, which
        // the type check would refuse, and a list of exactly 64 elements has its end element at
        // index 64, which the limit below would refuse.
        if (e->stream == kVertexElementEndStream) {
            if (out.empty())
                error = "empty element list";
            return !out.empty();
        }
        if (i == kMaxVertexElements) {
            error = "element list without its end element";
            return false;
        }
        gpu::VertexElement element;
        element.offset = e->offset;
        element.usage = e->usage;
        element.usageIndex = e->usageIndex;
        if (e->stream != 0) {
            error = "element on a stream other than 0";
            return false;
        }
        // Matching on the exact type code also fixes the element's size, which the overlap test
        // below needs, so unknown types have to be refused first.
        if (!MapVertexDataType(e->type, element.type) || e->method != 0 ||
            e->usage >= gpu::kUsageCount) {
            error = fmt::format("element {} has an unknown type, method or usage", i);
            return false;
        }
        // Byte ranges are half-open, so elements that touch don't overlap: a Float3 at offset 0
        // covers 0..12 and a colour at 12 covers 12..16, and 12 < 12 fails. A colour at offset 8
        // would be refused, since 0 < 12 and 8 < 12.
        uint32_t begin = element.offset, end = begin + gpu::ElementSize(element.type);
        for (const gpu::VertexElement& other : out) {
            uint32_t ob = other.offset, oe = ob + gpu::ElementSize(other.type);
            if (begin < oe && ob < end) {
                error = fmt::format("element {} overlaps another", i);
                return false;
            }
            if (other.usage == element.usage && other.usageIndex == element.usageIndex) {
                error = fmt::format("element {} repeats a usage", i);
                return false;
            }
        }
        out.push_back(element);
    }
}

// Besides the topology this gives the two numbers the draw trims its count with: unit is the step
// in which vertices complete further primitives, minimum the fewest that make one. Lists step by a
// whole primitive; strips and fans grow by one vertex once the first primitive is there. An
// unknown type leaves the outputs as they were.
bool MapPrimitive(uint32_t type, gpu::Topology& topology, uint32_t& unit, uint32_t& minimum)
{
    switch (type) {
    case kPrimPointList:
        topology = gpu::Topology::Points, unit = 1, minimum = 1;
        return true;
    case kPrimLineList:
        topology = gpu::Topology::Lines, unit = 2, minimum = 2;
        return true;
    case kPrimLineStrip:
        topology = gpu::Topology::LineStrip, unit = 1, minimum = 2;
        return true;
    case kPrimTriangleList:
        topology = gpu::Topology::Triangles, unit = 3, minimum = 3;
        return true;
    case kPrimTriangleFan:
        topology = gpu::Topology::TriangleFan, unit = 1, minimum = 3;
        return true;
    case kPrimTriangleStrip:
        topology = gpu::Topology::TriangleStrip, unit = 1, minimum = 3;
        return true;
    case kPrimQuadList:
        topology = gpu::Topology::Quads, unit = 4, minimum = 4;
        return true;
    }
    return false;
}

// Decodes the sampler words in guest memory into the back end's form. Values outside the known
// codes don't fail: an address mode other than wrap or mirror becomes clamp, and a filter other
// than linear becomes point.
gpu::SamplerState ReadSampler(const GfxSamplerState& s)
{
    auto address = [](uint32_t code) {
        return code == kAddressWrap     ? gpu::AddressMode::Wrap
               : code == kAddressMirror ? gpu::AddressMode::Mirror
                                        : gpu::AddressMode::Clamp;
    };
    // Example: a first word of 0x00440000 has 1 in bits 18..20 and 2 in bits 21..23, so u clamps
    // and v mirrors. A filter word of 4 gives a point mag filter and a linear min filter.
    uint32_t word0 = s.words[0];
    uint32_t filters = s.words[kSamplerFilterWord];
    gpu::SamplerState out;
    out.addressU = address((word0 >> kSamplerAddressUShift) & kSamplerFieldMask);
    out.addressV = address((word0 >> kSamplerAddressVShift) & kSamplerFieldMask);
    out.magFilter = (filters & 3) == kFilterLinear ? gpu::Filter::Linear : gpu::Filter::Point;
    out.minFilter =
        ((filters >> 2) & 3) == kFilterLinear ? gpu::Filter::Linear : gpu::Filter::Point;
    return out;
}

// Hands bytes [begin, end) of the buffer to the back end in host order, unless
// that range was already converted with this layout and stride since the last
// unlock or the back end does not keep vertex bytes.
void ConvertRange(Device& dev, VertexBuffer& vb, VertexLayout& layout, uint32_t stride,
                  uint32_t begin, uint32_t end)
{
    if (!dev.backend->KeepsVertexData())
        return;
    // An unlock since the last conversion may have changed any byte, so all remembered ranges are
    // dropped together.
    if (vb.convertedGeneration != vb.generation) {
        vb.converted.clear();
        vb.convertedGeneration = vb.generation;
    }
    // A remembered range serves when it contains the new one and its vertices start on the same
    // boundaries. With stride 24 and 0..240 remembered, a draw from byte 48 matches, but one from
    // byte 12 doesn't: its elements lie at other bytes, so words would be swapped in other places.
    // The stride must not be 0 here, which the draw ensures.
    for (const VertexBuffer::Converted& c : vb.converted)
        if (c.layout == layout.handle && c.stride == stride && c.begin <= begin && end <= c.end &&
            (begin - c.begin) % stride == 0)
            return;
    const uint8_t* source = Memory().translate(vb.data + begin);
    const gpu::VertexConverter& converter = layout.ConverterFor(stride);
    // Host-order vertices without colours need no change, so the guest bytes go to the back end
    // directly, without a pass through the scratch buffer.
    if (vb.hostOrder && !converter.HasColours()) {
        dev.backend->UpdateVertexBuffer(vb.backendId, begin, {source, end - begin});
    } else {
        // The scratch buffer belongs to the device and only grows, so repeated draws don't
        // allocate each time. Its tail may hold older bytes, which is why the upload is given end
        // - begin as its length and not the vector's size.
        dev.scratch.resize(std::max<size_t>(dev.scratch.size(), end - begin));
        if (vb.hostOrder)
            converter.ReorderColours(source, dev.scratch.data(), (end - begin) / stride);
        else
            converter.Convert(source, dev.scratch.data(), (end - begin) / stride);
        dev.backend->UpdateVertexBuffer(vb.backendId, begin, {dev.scratch.data(), end - begin});
    }
    // A few ranges are enough for geometry drawn again unchanged; ring buffers
    // draw a new range after every unlock anyway.
    if (vb.converted.size() == 8)
        vb.converted.erase(vb.converted.begin());
    vb.converted.push_back({begin, end, layout.handle, stride});
}

} // namespace

// The layout gets a handle only once its list has been read in full. When reading fails, the
// elements gathered so far go away with the local object and the caller gets 0.
uint32_t Gfx_CreateVertexLayout(GuestAddr device, GuestAddr elements)
{
    Device* dev = FindDevice(device, "Gfx_CreateVertexLayout");
    if (!dev)
        return 0;
    uint32_t result = 0;
    auto layout = std::make_shared<VertexLayout>(ResourceKind::VertexLayout, dev->backend);
    std::string error;
    if (ReadLayout(elements, layout->elements, error)) {
        // The extent is kept with the layout so that each draw can compare it with the bound
        // stride without walking the elements.
        layout->extent = gpu::LayoutExtent(layout->elements);
        result = AddResource(layout);
    } else {
        LogErrorOnce("Gfx_CreateVertexLayout: {}", error);
    }
    dev->Trace("Gfx_CreateVertexLayout", {double(device), double(elements)}, result);
    return result;
}

// Handle 0 clears the layout, after which draws are refused. A bad handle leaves the earlier
// layout in place.
int32_t Gfx_SetVertexLayout(GuestAddr device, uint32_t layout)
{
    Device* dev = FindDevice(device, "Gfx_SetVertexLayout");
    if (!dev)
        return kInvalidArg;
    int32_t result = kOk;
    if (layout == 0)
        dev->layout = nullptr;
    else if (auto l = FindResource<VertexLayout>(layout, ResourceKind::VertexLayout,
                                                 "Gfx_SetVertexLayout"))
        dev->layout = l;
    else
        result = kInvalidArg;
    dev->Trace("Gfx_SetVertexLayout", {double(device), double(layout)}, result);
    return result;
}

// Needs two allocations, the guest memory the game writes to and the back end's own buffer that
// draws read, and gives out a handle only when both exist. The pool is traced but has no effect.
uint32_t Gfx_CreateVertexBuffer(GuestAddr device, uint32_t length, uint32_t usage, uint32_t pool)
{
    Device* dev = FindDevice(device, "Gfx_CreateVertexBuffer");
    if (!dev)
        return 0;
    uint32_t result = 0;
    auto vb = std::make_shared<VertexBuffer>(ResourceKind::VertexBuffer, dev->backend);
    vb->size = length;
    vb->usage = usage;
    // The byte order is settled here for the buffer's whole life; ConvertRange picks its path by
    // it.
    vb->hostOrder = (usage & kGfxUsageHostOrder) != 0;
    if (length == 0) {
        LogErrorOnce("Gfx_CreateVertexBuffer: empty buffer");
    } else if (!(vb->data = Memory().platformRecords().alloc(length, 16))) {
        LogErrorOnce("Gfx_CreateVertexBuffer: no guest memory for {} bytes", length);
    } else if (!(vb->backendId = dev->backend->CreateVertexBuffer(length))) {
        LogErrorOnce("Gfx_CreateVertexBuffer: the back end refused {} bytes", length);
        Memory().platformRecords().free(vb->data);
    } else {
        result = AddResource(vb);
    }
    dev->Trace("Gfx_CreateVertexBuffer",
               {double(device), double(length), double(usage), double(pool)}, result);
    return result;
}

// Returns an address inside the buffer's guest memory, so the game's writes land there directly
// and nothing is copied. Locks are counted, so a buffer may be locked several times, and each lock
// needs its own unlock. The flags are traced but change nothing.
GuestAddr Gfx_LockVertexBuffer(uint32_t buffer, uint32_t offset, uint32_t size, uint32_t flags)
{
    auto vb =
        FindResource<VertexBuffer>(buffer, ResourceKind::VertexBuffer, "Gfx_LockVertexBuffer");
    if (!vb)
        return 0;
    GuestAddr result = 0;
    // The sum is taken in 64 bits: offset 16 with size 0xFFFFFFF8 would wrap to 8 in 32 bits and
    // pass the check. Size 0 runs to the end, so offset 64 in a 256-byte buffer gives 64..256,
    // while offset 256 is refused even with size 0.
    uint64_t end = size == 0 ? vb->size : uint64_t(offset) + size;
    if (offset >= vb->size || end > vb->size) {
        LogErrorOnce("Gfx_LockVertexBuffer: bytes {}..{} outside a buffer of {}", offset, end,
                     vb->size);
    } else {
        ++vb->locks;
        result = vb->data + offset;
    }
    TraceResource(*vb, "Gfx_LockVertexBuffer",
                  {double(buffer), double(offset), double(size), double(flags)}, result);
    return result;
}

int32_t Gfx_UnlockVertexBuffer(uint32_t buffer)
{
    auto vb =
        FindResource<VertexBuffer>(buffer, ResourceKind::VertexBuffer, "Gfx_UnlockVertexBuffer");
    if (!vb)
        return kInvalidArg;
    int32_t result = kOk;
    if (vb->locks == 0) {
        LogErrorOnce("Gfx_UnlockVertexBuffer: buffer {} is not locked", buffer);
        result = kFail;
    } else {
        --vb->locks;
        // Each unlock counts as a change, even while other locks are still held. Nothing is
        // uploaded here; the next draw sees the new number and converts only the range it needs.
        ++vb->generation;
    }
    TraceResource(*vb, "Gfx_UnlockVertexBuffer", {double(buffer)}, result);
    return result;
}

// Offset and stride are stored unchecked, because the layout they must suit may be set later; the
// draw tests them. Binding buffer 0 unbinds, and a failed call keeps the earlier binding.
int32_t Gfx_BindVertexBuffer(GuestAddr device, uint32_t stream, uint32_t buffer, uint32_t offset,
                             uint32_t stride)
{
    Device* dev = FindDevice(device, "Gfx_BindVertexBuffer");
    if (!dev)
        return kInvalidArg;
    int32_t result = kOk;
    if (stream != 0) {
        LogErrorOnce("Gfx_BindVertexBuffer: only stream 0 exists");
        result = kInvalidArg;
    } else if (buffer == 0) {
        dev->stream0 = nullptr;
    } else if (auto vb = FindResource<VertexBuffer>(buffer, ResourceKind::VertexBuffer,
                                                    "Gfx_BindVertexBuffer")) {
        dev->stream0 = vb;
        dev->streamOffset = offset;
        dev->streamStride = stride;
    } else {
        result = kInvalidArg;
    }
    dev->Trace("Gfx_BindVertexBuffer",
               {double(device), double(stream), double(buffer), double(offset), double(stride)},
               result);
    return result;
}

// Checks run before anything reaches the back end, so a refused draw leaves the buffer's converted
// ranges and the record's dirty masks as they were.
int32_t Gfx_DrawVertices(GuestAddr device, uint32_t primitiveType, uint32_t start, uint32_t count)
{
    const char* name = "Gfx_DrawVertices";
    Device* dev = FindDevice(device, name);
    if (!dev)
        return kInvalidArg;
    // Once the device is known, every way out passes through here, so refused and empty draws are
    // traced with their result too.
    auto finish = [&](int32_t result) {
        dev->Trace(name, {double(device), double(primitiveType), double(start), double(count)},
                   result);
        return result;
    };
    auto refuse = [&](const std::string& why) {
        LogErrorOnce("{}: {}", name, why);
        return finish(kFail);
    };

    gpu::DrawCall call;
    uint32_t unit = 1, minimum = 1;
    if (!MapPrimitive(primitiveType, call.topology, unit, minimum))
        return refuse(fmt::format("unknown primitive type {}", primitiveType));
    VertexLayout* layout = Live(dev->layout);
    VertexBuffer* vb = Live(dev->stream0);
    Shader* vs = Live(dev->vertexShader);
    Shader* ps = Live(dev->pixelShader);
    Surface* target = Live(dev->renderTarget);
    if (!layout)
        return refuse("no vertex layout is set");
    if (!vb)
        return refuse("no vertex buffer is bound to stream 0");
    if (!vs || !ps)
        return refuse("a vertex and a pixel shader must be set");
    if (!target)
        return refuse("no render target is bound");
    uint32_t stride = dev->streamStride;
    // The stride must cover the layout, or an element would reach into the next vertex. Zero is
    // also refused because ConvertRange divides by the stride.
    if (stride == 0 || stride < layout->extent)
        return refuse(
            fmt::format("stride {} does not hold the layout's {} bytes", stride, layout->extent));

    // Only whole primitives are drawn.
    uint32_t vertices = count < minimum ? 0 : count / unit * unit;
    // Widened before multiplying, since in 32 bits start 0x10000000 with stride 16 would come out
    // as 0.
    uint64_t begin = dev->streamOffset + uint64_t(start) * stride;
    uint64_t end = begin + uint64_t(vertices) * stride;
    if (end > vb->size || (vertices == 0 && begin > vb->size))
        return refuse(fmt::format("vertices {}..{} run past the end of a {}-byte buffer", start,
                                  uint64_t(start) + count, vb->size));
    // A count too small for one primitive is a success that draws nothing, but only after the
    // state and range checks have passed.
    if (vertices == 0)
        return finish(kOk);

    // Must come before Draw, which names the back end's buffer and not the guest bytes.
    ConvertRange(*dev, *vb, *layout, stride, uint32_t(begin), uint32_t(end));

    GfxDeviceRecord* record = dev->Record();
    call.state = dev->state;
    // All samplers are read afresh for each draw, whatever the dirty masks say, because the game
    // writes address modes straight into the record. An unbound texture is passed as 0.
    for (uint32_t s = 0; s < kGfxSamplers; ++s) {
        call.samplers[s] = ReadSampler(record->samplers[s]);
        Texture* t = Live(dev->textures[s]);
        call.textures[s] = t ? t->backendId : 0;
    }
    // Cleared only after the samplers and textures have been gathered, as the masks tell what has
    // changed since the last draw.
    record->samplerDirty = 0u;
    record->fetchDirty = 0u;
    call.target = target->backendId;
    call.vertexShader = vs->backendId;
    call.pixelShader = ps->backendId;
    call.layout = layout->elements;
    call.vertexBuffer = vb->backendId;
    // Offset and first vertex are passed apart, and together they must name the byte where
    // conversion began: offset 32, start 4 and stride 16 give 32 + 64 = 96, the same as begin.
    call.bufferOffset = dev->streamOffset;
    call.stride = stride;
    call.firstVertex = start;
    // The trimmed count, not the caller's, since only that many vertices were range-checked and
    // converted.
    call.vertexCount = vertices;
    // These are pointers into the device, not copies, so the constants must stay unchanged while
    // the back end reads them.
    call.vertexConstants = &dev->vertexConstants;
    call.pixelConstants = &dev->pixelConstants;
    dev->backend->Draw(call);
    return finish(kOk);
}

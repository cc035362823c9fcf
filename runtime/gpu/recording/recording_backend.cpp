/*
 * Stores what it is told in plain containers that a test can read afterwards. Surfaces, textures,
 * vertex buffers and shaders draw their ids from one shared counter, starting at 1. Vertex bytes
 * are gathered per buffer as updates arrive, and each recorded draw copies its own range out, so a
 * later update does not change it. ClearRecords hands the vertex storage of old draws to a spare
 * list, from which the next draws take it back.
 */
#include "runtime/gpu/recording/recording_backend.h"

#include <algorithm>
#include <cstring>

#include "runtime/gpu/quads.h"

namespace vell::gpu {

// A value that does not lie wholly within the recorded bytes reads as 0, as does everything in a
// draw whose vertices were not captured. With a stride of 16, vertex 2 at offset 4 starts at byte
// 36 and needs at least 40 bytes.
float RecordedDraw::FloatAt(uint32_t v, uint32_t offset) const
{
    float f = 0;
    if (size_t(v) * stride + offset + 4 <= vertices.size())
        std::memcpy(&f, vertices.data() + size_t(v) * stride + offset, 4);
    return f;
}

uint32_t RecordedDraw::WordAt(uint32_t v, uint32_t offset) const
{
    uint32_t w = 0;
    if (size_t(v) * stride + offset + 4 <= vertices.size())
        std::memcpy(&w, vertices.data() + size_t(v) * stride + offset, 4);
    return w;
}

std::vector<uint32_t> RecordedDraw::AssembledOrder() const
{
    std::vector<uint32_t> order;
    if (topology == Topology::Quads) {
        // The division comes first so that only whole quads count: 10 vertices make 2 quads and 12
        // entries, and the last 2 vertices are left out.
        for (uint32_t i = 0; i < vertexCount / 4 * 6; ++i)
            order.push_back(QuadListVertex(i));
    } else {
        for (uint32_t i = 0; i < vertexCount; ++i)
            order.push_back(i);
    }
    return order;
}

uint32_t RecordingBackend::CreateSurface(uint32_t width, uint32_t height)
{
    surfaces[++lastId_] = {width, height, false};
    return lastId_;
}

void RecordingBackend::DestroySurface(uint32_t surface)
{
    // The entry is marked rather than erased, so a test can still look up the size of a destroyed
    // surface. Textures are treated the same way, while shaders and vertex buffers are removed.
    surfaces[surface].destroyed = true;
}

uint32_t RecordingBackend::CreateTexture(uint32_t width, uint32_t height, uint32_t levels)
{
    RecordedTexture& t = textures[++lastId_];
    t.width = width;
    t.height = height;
    for (uint32_t l = 0; l < levels; ++l) {
        // Each side halves on its own and stops at 1: an 8 x 2 texture has levels of 8 x 2, 4 x 1,
        // 2 x 1 and 1 x 1.
        uint32_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
        t.levels.emplace_back(size_t(w) * h * 4, 0);
    }
    return lastId_;
}

void RecordingBackend::UpdateTexture(uint32_t texture, uint32_t level, const Rect& area,
                                     const uint8_t* rgba)
{
    RecordedTexture& t = textures[texture];
    if (level >= t.levels.size())
        return;
    uint32_t w = std::max(1u, t.width >> level);
    uint32_t rowBytes = uint32_t(area.right - area.left) * 4;
    // The source holds only the area's rows, one straight after another, while the destination
    // steps by the full width of the level. In a level 4 texels wide, an area starting at left 1,
    // top 2 is written from byte (2 * 4 + 1) * 4 = 36.
    for (int32_t y = area.top; y < area.bottom; ++y)
        std::memcpy(t.levels[level].data() + (size_t(y) * w + area.left) * 4,
                    rgba + size_t(y - area.top) * rowBytes, rowBytes);
}

void RecordingBackend::DestroyTexture(uint32_t texture)
{
    textures[texture].destroyed = true;
}

uint32_t RecordingBackend::CreateVertexBuffer(uint32_t size)
{
    buffers_[++lastId_].size = size;
    return lastId_;
}

void RecordingBackend::UpdateVertexBuffer(uint32_t buffer, uint32_t offset,
                                          std::span<const uint8_t> bytes)
{
    // Only retain_ is tested here, not recording_: a draw recorded after a pause may use bytes
    // that were written during it.
    if (!retain_)
        return;
    VertexBuffer& data = buffers_[buffer];
    const size_t end = size_t(offset) + bytes.size();
    // An update that would run past the buffer's size is dropped whole, not cut to fit.
    if (end > data.size)
        return;
    // Storage only grows, and the growth is filled with zeros. A first update of 16 bytes at
    // offset 32 leaves 48 bytes, of which the first 32 are zero.
    if (end > data.bytes.size())
        data.bytes.resize(end);
    // An empty span may carry a null pointer, which memcpy must not be given even for a length of
    // 0.
    if (!bytes.empty())
        std::memcpy(data.bytes.data() + offset, bytes.data(), bytes.size());
}

void RecordingBackend::DestroyVertexBuffer(uint32_t buffer)
{
    buffers_.erase(buffer);
}

uint32_t RecordingBackend::CreateShader(const ShaderSource& source)
{
    shaders[++lastId_] = source;
    return lastId_;
}

void RecordingBackend::DestroyShader(uint32_t shader)
{
    shaders.erase(shader);
}

void RecordingBackend::Clear(uint32_t target, const ClearRequest& request)
{
    if (retain_ && recording_)
        clears.push_back({target, request});
}

void RecordingBackend::Draw(const DrawCall& call)
{
    ++drawCount;
    vertexCount += call.vertexCount;
    vertexBytes += uint64_t(call.vertexCount) * call.stride;
    if (!retain_ || !recording_)
        return;
    RecordedDraw& d = draws.emplace_back();
    d.state = call.state;
    std::copy(std::begin(call.samplers), std::end(call.samplers), d.samplers);
    std::copy(std::begin(call.textures), std::end(call.textures), d.textures);
    d.target = call.target;
    d.vertexShader = call.vertexShader;
    d.pixelShader = call.pixelShader;
    d.layout.assign(call.layout.begin(), call.layout.end());
    d.stride = call.stride;
    d.topology = call.topology;
    d.vertexCount = call.vertexCount;
    const VertexBuffer& data = buffers_[call.vertexBuffer];
    // Widening to size_t before multiplying keeps the product from wrapping at 32 bits. A buffer
    // offset of 64 and first vertex 3 with a stride of 20 begin at byte 124.
    size_t begin = call.bufferOffset + size_t(call.firstVertex) * call.stride;
    size_t bytes = size_t(call.vertexCount) * call.stride;
    // A range that does not fit the buffer leaves vertices empty, although vertexCount still holds
    // the number asked for.
    if (begin + bytes <= data.size) {
        // Storage of draws forgotten by ClearRecords is used again: a frame's
        // vertices cost a copy, not an allocation and fresh pages per draw.
        if (!spareVertices_.empty()) {
            d.vertices = std::move(spareVertices_.back());
            spareVertices_.pop_back();
        }
        // The bytes are copied once, without filling the storage first; bytes
        // past the furthest update read as zeros.
        const size_t written =
            data.bytes.size() > begin ? std::min(bytes, data.bytes.size() - begin) : 0;
        // Reused storage still holds an old draw's bytes, so it is either overwritten or emptied
        // before the resize adds zeros. With 48 bytes written to the buffer, a draw of 32 bytes
        // from byte 32 copies 16 and gets 16 zeros.
        if (written != 0)
            d.vertices.assign(data.bytes.data() + begin, data.bytes.data() + begin + written);
        else
            d.vertices.clear();
        d.vertices.resize(bytes, uint8_t(0));
    }
    // The whole file is copied, since the caller may change registers after the draw. A null
    // pointer leaves the registers at zero.
    if (call.vertexConstants)
        d.vertexConstants = *call.vertexConstants;
    if (call.pixelConstants)
        d.pixelConstants = *call.pixelConstants;
}

void RecordingBackend::Resolve(uint32_t surface, const Rect& area, uint32_t texture, uint32_t level,
                               int32_t x, int32_t y)
{
    if (retain_ && recording_)
        resolves.push_back({surface, area, texture, level, x, y});
}

void RecordingBackend::Present(uint32_t surface)
{
    ++presentCount;
    // Presents depend on retain_ alone, so those made while recording is off are listed too.
    if (retain_)
        presents.push_back(surface);
}

void RecordingBackend::TraceCall(std::string_view name, std::initializer_list<double> args,
                                 double result)
{
    calls.push_back({std::string(name), std::vector<double>(args), result});
}

// The pointers lead into calls itself, so they hold only until the next TraceCall or ClearRecords.
std::vector<const RecordedCall*> RecordingBackend::CallsNamed(std::string_view name) const
{
    std::vector<const RecordedCall*> found;
    for (const RecordedCall& c : calls)
        if (c.name == name)
            found.push_back(&c);
    return found;
}

// The draw, vertex and present counters are not reset here; they run on over the back end's whole
// life.
void RecordingBackend::ClearRecords()
{
    calls.clear();
    // Kept in reverse order: a frame mostly repeats the draws of the one
    // before, so each draw takes back the storage of the draw at its place.
    for (auto d = draws.rbegin(); d != draws.rend(); ++d)
        if (d->vertices.capacity() != 0)
            spareVertices_.push_back(std::move(d->vertices));
    draws.clear();
    clears.clear();
    resolves.clear();
    presents.clear();
}

} // namespace vell::gpu

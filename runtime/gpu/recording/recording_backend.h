// A back end for tests: it draws nothing and keeps everything it is given: the
// device's calls with their arguments, every clear, resolve and present, and for
// each draw the state, the bound objects, both constant files and the converted
// vertices. It does not pace presents.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "runtime/gpu/backend.h"

namespace vell::gpu {

struct RecordedCall {
    std::string name;
    std::vector<double> args;
    double result = 0;
};

struct RecordedDraw {
    RenderState state;
    SamplerState samplers[kSamplerCount];
    uint32_t textures[kSamplerCount] = {};
    uint32_t target = 0;
    uint32_t vertexShader = 0;
    uint32_t pixelShader = 0;
    std::vector<VertexElement> layout;
    uint32_t stride = 0;
    Topology topology = Topology::Triangles;
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertices; // vertexCount x stride bytes, host order
    ConstantFile vertexConstants;
    ConstantFile pixelConstants;

    // Host-order values of vertex v at a byte offset.
    float FloatAt(uint32_t v, uint32_t offset) const;
    uint32_t WordAt(uint32_t v, uint32_t offset) const;
    // The vertices in the order the primitives take them: a quad list as its
    // triangles (see quads.h), every other topology as given.
    std::vector<uint32_t> AssembledOrder() const;
};

struct RecordedClear {
    uint32_t target = 0;
    ClearRequest request;
};

struct RecordedResolve {
    uint32_t surface = 0;
    Rect area;
    uint32_t texture = 0;
    uint32_t level = 0;
    int32_t x = 0;
    int32_t y = 0;
};

struct RecordedTexture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<std::vector<uint8_t>> levels; // rgba, tightly packed
    bool destroyed = false;
};

struct RecordedSurface {
    uint32_t width = 0;
    uint32_t height = 0;
    bool destroyed = false;
};

class RecordingBackend : public Backend {
  public:
    // retain = false keeps only the counters (for long runs and benchmarks).
    explicit RecordingBackend(bool retain = true) : retain_(retain) {}

    const char* Name() const override { return "recording"; }
    bool Attach() override { return true; }
    uint32_t CreateSurface(uint32_t width, uint32_t height) override;
    void DestroySurface(uint32_t surface) override;
    uint32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels) override;
    void UpdateTexture(uint32_t texture, uint32_t level, const Rect& area,
                       const uint8_t* rgba) override;
    void DestroyTexture(uint32_t texture) override;
    uint32_t CreateVertexBuffer(uint32_t size) override;
    void UpdateVertexBuffer(uint32_t buffer, uint32_t offset,
                            std::span<const uint8_t> bytes) override;
    void DestroyVertexBuffer(uint32_t buffer) override;
    bool KeepsVertexData() const override { return retain_; }
    uint32_t CreateShader(const ShaderSource& source) override;
    void DestroyShader(uint32_t shader) override;
    void Clear(uint32_t target, const ClearRequest& request) override;
    void Draw(const DrawCall& call) override;
    void Resolve(uint32_t surface, const Rect& area, uint32_t texture, uint32_t level, int32_t x,
                 int32_t y) override;
    void Present(uint32_t surface) override;
    bool TracesCalls() const override { return retain_ && recording_; }
    void TraceCall(std::string_view name, std::initializer_list<double> args,
                   double result) override;

    // Calls named name, in order.
    std::vector<const RecordedCall*> CallsNamed(std::string_view name) const;
    // Forgets everything recorded so far (objects stay known).
    void ClearRecords();
    // While off, calls, draws, clears and resolves are not recorded (objects
    // and the vertex bytes still are), for stretches nobody looks at.
    void SetRecording(bool on) { recording_ = on; }

    std::vector<RecordedCall> calls;
    std::vector<RecordedDraw> draws;
    std::vector<RecordedClear> clears;
    std::vector<RecordedResolve> resolves;
    std::vector<uint32_t> presents; // the surface of each present
    std::map<uint32_t, RecordedTexture> textures;
    std::map<uint32_t, RecordedSurface> surfaces;
    std::map<uint32_t, ShaderSource> shaders;
    // Counted whether or not records are retained.
    uint64_t drawCount = 0;
    uint64_t vertexCount = 0;
    uint64_t vertexBytes = 0; // vertexCount x stride of every draw
    uint64_t presentCount = 0;

  private:
    bool retain_;
    bool recording_ = true;
    uint32_t lastId_ = 0;
    // A vertex buffer's size, and its bytes up to the end of the furthest
    // update (the rest reads as zeros): a buffer the size of a whole batch ring
    // costs no zero-filled pages before anything is written to it.
    struct VertexBuffer {
        size_t size = 0;
        std::vector<uint8_t> bytes;
    };
    std::map<uint32_t, VertexBuffer> buffers_;
    std::vector<std::vector<uint8_t>> spareVertices_; // vertex storage of cleared draws
};

} // namespace vell::gpu

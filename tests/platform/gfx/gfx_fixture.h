// A device over the recording back end in fresh guest memory, and helpers that
// put guest records, shaders, layouts and buffers in place for a test.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/gfx/gfx.h"
#include "runtime/gpu/recording/recording_backend.h"
#include "tests/support/game_fixture.h"

namespace vell::test {

// The batcher's two vertex formats as the game lays them out.
inline constexpr uint32_t kBatchStride = 76;
inline constexpr uint32_t kPointStride = 16;

struct ElementSpec {
    uint16_t offset;
    uint32_t type;
    uint8_t usage;
    uint8_t usageIndex;
};
// The 76-byte batch vertex: position, normal, colour, two texture coordinate
// sets, two float4 attributes.
extern const std::vector<ElementSpec> kBatchLayout;
// The 16-byte point vertex: position and colour.
extern const std::vector<ElementSpec> kPointLayout;

// A pass-through vertex and pixel shader pair in the shader assembly language.
extern const char* const kPassVertexShader;
extern const char* const kPassPixelShader;

class GfxFixture : public MemoryFixture {
  public:
    explicit GfxFixture(uint32_t width = 64, uint32_t height = 64, bool retain = true);
    ~GfxFixture();

    GuestAddr Alloc(uint32_t size);
    GuestAddr Words(std::initializer_list<uint32_t> words);
    GuestAddr Floats(std::initializer_list<float> values);
    GuestAddr Text(std::string_view text); // NUL-terminated
    uint32_t Word(GuestAddr addr) const { return memory.read<uint32_t>(addr); }

    // Assembles text; the code buffer handle, 0 on failure (messages in
    // lastMessages).
    uint32_t Assemble(std::string_view text);
    uint32_t VertexShader(std::string_view text);
    uint32_t PixelShader(std::string_view text);
    uint32_t Layout(const std::vector<ElementSpec>& elements);
    // A vertex buffer holding the bytes (guest order) and unlocked.
    uint32_t Buffer(std::span<const uint8_t> bytes);
    // Binds the pass-through shaders, the layout and the buffer with a stride.
    void Bind(uint32_t layout, uint32_t buffer, uint32_t stride);

    std::shared_ptr<gpu::RecordingBackend> rec;
    GuestAddr device = 0;
    std::string lastMessages;
};

// Guest-order bytes of vertices built from floats and packed colours.
class VertexBytes {
  public:
    explicit VertexBytes(uint32_t stride) : stride_(stride) {}
    // Starts a vertex (zero-filled).
    VertexBytes& Vertex();
    VertexBytes& Float(uint32_t offset, float value);
    VertexBytes& Word(uint32_t offset, uint32_t value);
    std::span<const uint8_t> bytes() const { return bytes_; }
    uint32_t count() const { return uint32_t(bytes_.size() / stride_); }

  private:
    uint32_t stride_;
    std::vector<uint8_t> bytes_;
};

} // namespace vell::test

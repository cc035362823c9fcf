// A game with a graphics device on the recording back end, the batcher's
// resources built and the render set-up done, as the game's start-up leaves
// them before the first frame.
#pragma once

#include <memory>
#include <vector>

#include "game/render/batch_records.h"
#include "runtime/gpu/recording/recording_backend.h"
#include "tests/support/game_state_fixture.h"

namespace vell::test {

struct RenderFixture : GameStateFixture {
    // On a recording back end (retain = false keeps only its counters).
    explicit RenderFixture(bool retain = true);
    // On another back end, with a back buffer of the given size.
    RenderFixture(std::shared_ptr<gpu::Backend> other, uint32_t width, uint32_t height);
    ~RenderFixture();

    // The draws made since the last ClearRecords.
    const std::vector<gpu::RecordedDraw>& Draws() const { return backend->draws; }
    size_t CallCount(std::string_view name) const { return backend->CallsNamed(name).size(); }
    // Staged batch vertex i (before a flush copies it).
    render::BatchVertex& Staged(int32_t i) const;
    render::PointVertex& StagedPointAt(int32_t i) const;
    // A row-major matrix of 16 floats in the guest heap.
    GuestAddr Matrix(const float (&m)[16]);
    // Four float4 registers in the guest heap.
    GuestAddr Registers(std::initializer_list<float> values) { return Floats(values); }
    // Fills the sine table with one period of sin over 16,384 entries.
    void FillSineTable();

    std::shared_ptr<gpu::RecordingBackend> backend; // null on another back end
    GuestAddr device = 0;

  private:
    void Start(std::shared_ptr<gpu::Backend> installed, uint32_t width, uint32_t height);
};

// Reads a host-order float4 register of a recorded constant file.
inline std::vector<float> Reg(const gpu::ConstantFile& file, uint32_t r)
{
    return {file.regs[r][0], file.regs[r][1], file.regs[r][2], file.regs[r][3]};
}

} // namespace vell::test

#include <gtest/gtest.h>

#include <vector>

#include "runtime/gpu/recording/recording_backend.h"

namespace {

using vell::gpu::DrawCall;
using vell::gpu::RecordingBackend;

DrawCall Draw(uint32_t buffer, uint32_t offset, uint32_t count)
{
    DrawCall call;
    call.vertexBuffer = buffer;
    call.bufferOffset = offset;
    call.stride = 4;
    call.vertexCount = count;
    return call;
}

// A draw records the bytes its vertices cover: what updates wrote, zeros where
// nothing was written (a new buffer reads as zeros), nothing at all for a draw
// or an update that reaches past the buffer's size.
TEST(RecordingBackend, DrawsRecordTheBufferBytesTheyCoverWithZerosWhereNothingWasWritten)
{
    RecordingBackend backend;
    const uint32_t buffer = backend.CreateVertexBuffer(64);
    const std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8};
    backend.UpdateVertexBuffer(buffer, 8, bytes);
    backend.UpdateVertexBuffer(buffer, 60, bytes); // past the end: ignored

    backend.Draw(Draw(buffer, 0, 6));
    backend.Draw(Draw(buffer, 56, 2)); // the last 8 bytes, never written
    backend.Draw(Draw(buffer, 60, 2)); // past the end
    ASSERT_EQ(backend.draws.size(), 3u);
    const std::vector<uint8_t> first{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4,
                                     5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(backend.draws[0].vertices, first);
    EXPECT_EQ(backend.draws[1].vertices, std::vector<uint8_t>(8, 0));
    EXPECT_TRUE(backend.draws[2].vertices.empty());
    EXPECT_EQ(backend.vertexCount, 10u);

    // Storage reused from cleared draws holds no bytes of the earlier frame.
    backend.ClearRecords();
    backend.Draw(Draw(buffer, 40, 4));
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.draws[0].vertices, std::vector<uint8_t>(16, 0));
}

} // namespace

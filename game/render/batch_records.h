// The batcher's guest records: the two vertex formats, the vertex-layout element
// the graphics driver takes, the ring of vertex buffers, and the batcher's words
// at the start of TextState.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/render/render_globals.h"
#include "platform/gfx/gfx.h"
#include "runtime/memory/guest_memory.h"

namespace render {

// The 76-byte vertex of every kind except points. Vertices are kept in host
// byte order (the batcher's buffers are made with kGfxUsageHostOrder), so that
// the vertex calls store them without swapping and a draw hands them to the
// back end as they are.
struct BatchVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour; // 0xAARRGGBB
    float u0, v0;
    float u1, v1;
    float attribute0[4];
    float attribute1[4];
};
static_assert(sizeof(BatchVertex) == 76);
static_assert(offsetof(BatchVertex, nx) == 12);
static_assert(offsetof(BatchVertex, colour) == 24);
static_assert(offsetof(BatchVertex, u0) == 28);
static_assert(offsetof(BatchVertex, u1) == 36);
static_assert(offsetof(BatchVertex, attribute0) == 44);
static_assert(offsetof(BatchVertex, attribute1) == 60);

// The 16-byte vertex of point batches (kind 8), in host order too.
struct PointVertex {
    float x, y, z;
    uint32_t colour; // 0xAARRGGBB
};
static_assert(sizeof(PointVertex) == 16);

// One element of a vertex layout, as the graphics driver takes it.
using VertexElement = vell::gfx::GfxVertexElement;

inline constexpr uint32_t kElementFloat3 = 0x002A23B9;
inline constexpr uint32_t kElementFloat2 = 0x002C23A5;
inline constexpr uint32_t kElementFloat4 = 0x001A23A6;
inline constexpr uint32_t kElementPackedColour = 0x00182886;
inline constexpr uint8_t kUsagePosition = 0;
inline constexpr uint8_t kUsageTexCoord = 5;
inline constexpr uint8_t kUsageColour = 10;

// Three driver vertex buffers used in turn, and the index of the current one.
struct BatchRing {
    be<uint32_t> buffers[3];
    be<int32_t> current;
};
static_assert(sizeof(BatchRing) == 16);

// The batcher's words at the start of TextState.
struct TextStateBatch {
    be<uint32_t> heapBuffers[4]; // heap buffer of heap-recording slot 8 + i
    be<uint32_t> words[6];       // +0x10..+0x27, cleared by the set-up
    Float4 extraConstants[4];    // float4 vertex constants for the next flushes
    be<int32_t> extraFirstRegister;
    be<int32_t> extraCount; // 0 = none
    be<int32_t> projectionValid;
};
static_assert(offsetof(TextStateBatch, extraConstants) == 40);
static_assert(offsetof(TextStateBatch, extraFirstRegister) == 104);
static_assert(offsetof(TextStateBatch, extraCount) == 108);
static_assert(offsetof(TextStateBatch, projectionValid) == 112);

// Batch kinds (the first argument of Batch_Begin).
enum BatchKind : int32_t {
    kSprites = 0,
    kSegments = 1,
    kPolyline = 2,
    kTriangleList = 3,
    kTriangleStrip = 4,
    kTriangleFan = 5,
    kQuads = 6,
    kKeepPrevious = 7,
    kPoints = 8,
    kHeapQuads = 9,
    kLineList = 10,
    kProjectedSegments = 11,
};

// Type word of a retained slot that holds point vertices.
inline constexpr int32_t kRetainedPointType = 0x7FFFFFFF;

inline constexpr uint32_t kBatchBufferBytes = 0x260000;
inline constexpr uint32_t kPointBufferBytes = 0x80000;
// Vertices the staging buffers hold; no write goes at or past these indices.
inline constexpr int32_t kBatchStagingVertices = int32_t(kBatchBufferBytes / sizeof(BatchVertex));
inline constexpr int32_t kPointStagingVertices = int32_t(kPointBufferBytes / sizeof(PointVertex));
inline constexpr int32_t kRetainedSlots = 16;

} // namespace render

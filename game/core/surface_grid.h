// The playfield surface of the type-10 element: a grid of 128 rows by 65
// columns of vertices built from four profile curves. The game world, the
// camera and the world draw pass read it through the published SurfaceRecord
// and vertex block (GameState SurfaceRecordPtr, SurfaceVerticesPtr).
//
// Surface coordinates: an object at (x, y) lies in column int(x * columnScale)
// and grid row 32 + int(y * rowScale); rows 32..96 hold the playfield band.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/guest_memory.h"

using vell::be;

inline constexpr uint32_t kSurfaceRows = 128;
inline constexpr uint32_t kSurfaceColumns = 65; // column 64 closes a row
inline constexpr uint32_t kSurfaceVertexCount = kSurfaceRows * kSurfaceColumns;
inline constexpr uint32_t kSurfaceBandFirstRow = 32; // rows 32..96: the playfield band
inline constexpr uint32_t kSurfaceBandRows = 64;     // cells drawn: 64 x 64
inline constexpr uint32_t kSurfaceLeadOutFirstRow = 96;
inline constexpr uint32_t kSurfaceCurvePoints = 65;

struct SurfaceVertex {
    be<float> position[3];
    be<float> normal[3];
    be<float> texU;
    be<float> texV;
    be<uint32_t> colour; // 0xRRGGBBAA
    be<float> reserved0;
    be<float> reserved1;
    be<uint32_t> reserved2;
    be<int32_t> reserved3;
};
static_assert(sizeof(SurfaceVertex) == 52);
static_assert(offsetof(SurfaceVertex, normal) == 12);
static_assert(offsetof(SurfaceVertex, texU) == 24);
static_assert(offsetof(SurfaceVertex, colour) == 32);

struct SurfaceRecord {
    be<int32_t> rebuildPending; // the grid must be filled and its mesh recorded
    be<uint32_t> reserved[6];
    be<float> columnScale; // surface x to column units
    be<float> rowScale;    // surface y to row units
    be<float> spare;
    be<float> eye[3]; // camera, written by the type-18 element
    be<float> target[3];
    be<float> up[3];
};
static_assert(sizeof(SurfaceRecord) == 76);
static_assert(offsetof(SurfaceRecord, columnScale) == 0x1C);
static_assert(offsetof(SurfaceRecord, rowScale) == 0x20);
static_assert(offsetof(SurfaceRecord, eye) == 0x28);
static_assert(offsetof(SurfaceRecord, target) == 0x34);
static_assert(offsetof(SurfaceRecord, up) == 0x40);

// Four curves of 65 (x, y) points, one after another: A and B shape the
// playfield band, C and D the lead-in and lead-out bands.
struct SurfaceCurvePoint {
    be<float> x, y;
};
struct SurfaceCurves {
    SurfaceCurvePoint a[kSurfaceCurvePoints];
    SurfaceCurvePoint b[kSurfaceCurvePoints];
    SurfaceCurvePoint c[kSurfaceCurvePoints];
    SurfaceCurvePoint d[kSurfaceCurvePoints];
};
static_assert(sizeof(SurfaceCurves) == 2080);

// 65 x 65 alpha multipliers; byte (i, j) scales the alpha of vertex (32 + i, j).
inline constexpr uint32_t kSurfaceAlphaMapSize = kSurfaceCurvePoints * kSurfaceCurvePoints;
inline constexpr uint32_t kSurfaceVertexBlockSize = kSurfaceVertexCount * sizeof(SurfaceVertex);
static_assert(kSurfaceVertexBlockSize == 432640);
static_assert(kSurfaceAlphaMapSize == 4225);

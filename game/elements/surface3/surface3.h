// The parametric surface element (type 3): one of seventeen closed-form
// surfaces sampled on a shared 33 x 33 grid, given normals from spline chords
// and drawn as a 29 x 29 quad mesh whose vertices also carry their cell's centre
// and a random per-cell value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/elements/surface3/image_layout_surface3.h"
#include "runtime/memory/guest_memory.h"

namespace surface3 {

// Parameter numbers of the element: int parameters (Element.IntValue) and
// float parameters (Element.FloatValue).
namespace param {
inline constexpr int kTexture0 = 0;
inline constexpr int kDrawingMode = 2;
inline constexpr int kTexture1 = 4;
inline constexpr int kScaleX = 0;  // float parameters from here: scale of every point's x...
inline constexpr int kScaleYZ = 1; // ...and of its y and z
inline constexpr int kAngleX = 2, kAngleY = 3, kAngleZ = 4;
inline constexpr int kX = 5, kY = 6, kZ = 7; // the translation (y negated)
inline constexpr int kShape = 9;             // shape selector
inline constexpr int kShapeParam = 12;       // source of the shape parameter
} // namespace param

using vell::be;
using vell::GuestAddr;

inline constexpr int32_t kGridSize = 33;
inline constexpr int32_t kDrawnCells = 29;
inline constexpr uint32_t kJitterRowFloats = 33;

// One grid record (24 bytes): the scaled surface point and its unit normal.
struct GridPoint {
    be<float> x, y, z;
    be<float> nx, ny, nz;
};
static_assert(sizeof(GridPoint) == 24);

struct ShapeRange {
    float uStart, uEnd, vStart, vEnd;
};
// The first four floats of a kind's record of the shape table.
ShapeRange ShapeRangeOf(int32_t kind);

// The title's shape.
inline constexpr uint32_t kKleinBottle = 13;
inline constexpr int32_t kMaxGridSide = 64;
// The points of shape `kind` at every (us[column], vs[row]), row by row, as
// x, y, z triples into `out` (3 * columns * rows floats): the same points
// Element03_SurfacePointHost gives one by one.
void SampleGrid(int32_t kind, const float* us, int32_t columns, const float* vs, int32_t rows,
                float* out);

} // namespace surface3

// The point of shape `kind` (0..16; anything else is the default saddle) at
// (u, v), written to the three guest floats.
void Element03_SurfacePoint(vell::GuestAddr x, vell::GuestAddr y, vell::GuestAddr z, int32_t kind,
                            float u, float v);
// Host form of the same.
void Element03_SurfacePointHost(float& x, float& y, float& z, int32_t kind, float u, float v);
// Fills the normals of the inner records of a grid of 24-byte records.
void Element03_ComputeNormals(vell::GuestAddr grid, int32_t columns, int32_t rows);
// The type-3 handler: rebuilds the grid (unless the selector freezes it) and
// draws the mesh under the element's transform and the layer's view.
void Element03_Run(vell::GuestAddr element, vell::GuestAddr view);
// Registers type 3 in the element-type table.
void Surface3_RegisterElementTypes();

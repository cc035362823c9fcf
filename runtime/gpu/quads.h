// Quad lists become triangle lists: quad q (vertices 4q..4q+3) is drawn as the
// triangles (4q, 4q+1, 4q+2) and (4q, 4q+2, 4q+3), which keeps the quad's
// winding in both halves.
#pragma once

#include <cstdint>

namespace vell::gpu {

inline constexpr uint32_t kQuadCorners[6] = {0, 1, 2, 0, 2, 3};

// The vertex that entry i of the triangle list of a quad list draws.
inline constexpr uint32_t QuadListVertex(uint32_t i)
{
    return (i / 6) * 4 + kQuadCorners[i % 6];
}

} // namespace vell::gpu

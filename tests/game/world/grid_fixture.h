// A surface grid for the world's tests of surface mapping and of what maps
// onto the surface.
#pragma once

#include "game/core/surface_grid.h"
#include "game/world/surface_mapping.h"
#include "tests/game/world/world_fixture.h"

namespace world_test {

// A grid whose vertex (row r, column c) sits at (c, r, 0) with the normal
// (0, r, 1): a mapped point then reads back as its column and row coordinates.
struct GridFixture : world_test::WorldFixture {
    static constexpr float kColumnScale = 64.0f;
    static constexpr float kRowScale = 62.0f;

    GridFixture()
    {
        vertices = memory.heap().alloc(kSurfaceVertexBlockSize, 16);
        for (uint32_t r = 0; r < kSurfaceRows; ++r)
            for (uint32_t c = 0; c < kSurfaceColumns; ++c) {
                SurfaceVertex& v = *memory.as<SurfaceVertex>(vertices + (r * kSurfaceColumns + c) *
                                                                            sizeof(SurfaceVertex));
                v = SurfaceVertex{};
                v.position[0] = float(c);
                v.position[1] = float(r);
                v.normal[1] = float(r);
                v.normal[2] = 1.0f;
            }
        record = memory.heap().alloc(sizeof(SurfaceRecord), 16);
        SurfaceRecord& s = *memory.as<SurfaceRecord>(record);
        s = SurfaceRecord{};
        s.columnScale = kColumnScale;
        s.rowScale = kRowScale;
    }
    WorldVec Point(float x, float y, float z = 0.0f)
    {
        return World_SurfacePointOf({x, y, z}, vertices, record);
    }
    WorldVec Frame(float x, float y)
    {
        return World_SurfaceFrameOf({x, y, 0.0f}, vertices, record);
    }

    GuestAddr vertices = 0;
    GuestAddr record = 0;
};

} // namespace world_test

// Module words of the playfield surface, camera, particle sprites, textured
// faces and procedural solids that live in guest memory (zero in the image):
// the matrices and vectors they hand the matrix and vector routines by address,
// the surface's texture scroll and the camera's two phase-3 angles. Each
// handler uses the scratch entries only during its own call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/elements/image_layout_elements_b.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace elements_b {

using vell::be;
using vell::GuestAddr;

inline constexpr uint32_t kScratchMatrices = 12;
inline constexpr uint32_t kScratchVectors = 12;

struct Globals {
    be<float> matrices[kScratchMatrices][16];
    be<float> vectors[kScratchVectors][4];
    be<float> surfaceScroll[2][2]; // pass, texture
    be<float> cameraSwayAngle;
    be<float> cameraSpinAngle;
};
static_assert(sizeof(Globals) <=
              img::elements_b_layout::kGlobalsEnd - img::elements_b_layout::kGlobals);

using GlobalsBlock = vell::GuestGlobals<Globals, img::elements_b_layout::kGlobals>;
inline Globals& Globals_Get()
{
    return GlobalsBlock::Get();
}
inline GuestAddr ScratchMatrix(uint32_t i)
{
    return VELL_GLOBAL_ADDR(GlobalsBlock, matrices) + 64u * i;
}
inline GuestAddr ScratchVector(uint32_t i)
{
    return VELL_GLOBAL_ADDR(GlobalsBlock, vectors) + 16u * i;
}

// A 3-vector in host floats, and its load and store to guest floats.
struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
inline Vec3 LoadVec(GuestAddr addr)
{
    vell::GuestMemory& m = vell::Memory();
    return {m.read<float>(addr), m.read<float>(addr + 4), m.read<float>(addr + 8)};
}
inline void StoreVec(GuestAddr addr, Vec3 v)
{
    vell::GuestMemory& m = vell::Memory();
    m.write<float>(addr, v.x);
    m.write<float>(addr + 4, v.y);
    m.write<float>(addr + 8, v.z);
}
// Puts v into scratch vector i and returns its address.
inline GuestAddr ScratchVec(uint32_t i, Vec3 v)
{
    StoreVec(ScratchVector(i), v);
    return ScratchVector(i);
}

} // namespace elements_b

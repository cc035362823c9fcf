// Scratch records of the scene code and the display engine's own element types:
// matrices and vectors that the matrix and vector routines take by guest address.
// Everything here runs on the game's main thread, one handler at a time.
#pragma once

#include <cstddef>

#include "game/display/image_layout_scenes.h"
#include "runtime/memory/guest_globals.h"
#include "runtime/memory/guest_memory.h"

namespace scenes {

using vell::be;

struct Matrix4 {
    be<float> m[16];
};
struct Vec3 {
    be<float> x, y, z;
};

struct SceneScratch {
    Matrix4 matrix[8];
    Vec3 vector[8];
    uint8_t libraryHeader[80]; // SceneBank_ReadHeader's copy of the library header
    uint8_t shapes[2][24];     // LayerShape records handed to Element30_Build
};
static_assert(sizeof(SceneScratch) <= img::scenes::kScratchSize);

// The scratch block and the guest addresses of its entries.
using ScratchBlock = vell::GuestGlobals<SceneScratch, img::scenes::kScratch>;
inline SceneScratch& Scratch()
{
    return ScratchBlock::Get();
}
inline vell::GuestAddr ScratchMatrix(uint32_t i)
{
    return VELL_GLOBAL_ADDR(ScratchBlock, matrix) + 64 * i;
}
inline vell::GuestAddr ScratchVector(uint32_t i)
{
    return VELL_GLOBAL_ADDR(ScratchBlock, vector) + 12 * i;
}

inline vell::GuestAddr ScratchShape(uint32_t i)
{
    return VELL_GLOBAL_ADDR(ScratchBlock, shapes) + 24 * i;
}
inline vell::GuestAddr ScratchLibraryHeader()
{
    return VELL_GLOBAL_ADDR(ScratchBlock, libraryHeader);
}

} // namespace scenes

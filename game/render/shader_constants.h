// The vertex-shader constants of every flush, and the shader-matrix slots and
// parameter groups that feed them.
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

namespace render {
inline constexpr int32_t kShaderMatrixSlots = 10;
// out (16 floats, row-major) = current matrix slot x screen matrix.
void ProjectionProduct(vell::be<float>* out);
} // namespace render

// Builds and uploads the vertex-constant block: c0..c3 the columns of the
// projection product, c4..c7 the parameter groups, then by vertex shader and
// count the inverse and the state block (count 4..12), or the extra constants.
void Render_UploadVertexConstants(int32_t reserved, int32_t count);
// Copies a matrix (guest address of 16 floats) into shader-matrix slot 0..9
// when skip is 0.
void Render_SetShaderMatrix(vell::GuestAddr matrix, int32_t slot, int32_t skip);
// With enable 1 and group 0 or 1: the group's two registers = columns 0 and 1
// of shader-matrix slot 0..9.
void Render_LoadShaderMatrix(int32_t group, int32_t enable, int32_t unused, int32_t slot);

// Runs a vertex shader's microcode on the processor for one vertex, for a back
// end that needs to know where a draw lands before the rasteriser does (for
// example whether a quad covers its whole target).
#pragma once

#include <array>
#include <optional>

#include "runtime/gpu/microcode.h"

namespace vell::gpu {

using Vec4 = std::array<float, 4>;

// The shader's position output (clip coordinates, before the back end's own
// turn of y and depth) for a vertex whose input registers hold inputs (16
// registers, by register index), or nothing when the program uses an
// instruction this evaluation leaves out (texture, exponent and logarithm
// instructions and the like) or declares no position output.
std::optional<Vec4> EvaluatePosition(const ShaderProgram& vertex, const ConstantFile& constants,
                                     const std::array<Vec4, 16>& inputs);

} // namespace vell::gpu

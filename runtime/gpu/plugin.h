// The GPU plugin that the launcher chooses with its gpu_plugin flag.
#pragma once

#include <memory>
#include <string_view>

#include "runtime/gpu/gl/gl_context.h"

namespace vell::gpu {

// Installs the back end named by the flag's value: "gl" (OpenGL 3.3 core in the
// given context, which must not be null) or "none" (also the empty text).
// Returns false, installing nothing, for any other name or a missing context.
bool SelectGpuPlugin(std::string_view name, std::shared_ptr<GlContext> context);

} // namespace vell::gpu

// The GPU emulation plugins the launcher picks by name (the gpu_plugin flag):
//   gl    OpenGL 3.3 core in the program's window
//   none  no presentation: the game's graphics calls are checked and draw nothing
#pragma once

#include <memory>
#include <string_view>

#include "runtime/gpu/graphics_system.h"

namespace vell::system {

// The plugin's graphics system; null (with the reason logged) for a name that
// is no plugin. The adapter names the display adapter to use; "any" lets the
// plugin choose (the plugins here always use the window's).
std::unique_ptr<gpu::GraphicsSystem> LoadGpuPlugin(std::string_view name, std::string_view adapter);

} // namespace vell::system

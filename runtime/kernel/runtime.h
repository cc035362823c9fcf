// The recompilation runtime object: it owns guest memory, the kernel state and
// the back ends, loads the game image and runs its threads.
#pragma once

#include "runtime/kernel/kernel_state.h"

namespace vell {

namespace ui {
class Window;
class ImGuiDrawer;
} // namespace ui

class Runtime {
  public:
    virtual ~Runtime() = default;

    // Null until the runtime has been set up.
    virtual kernel::KernelState* kernel_state() = 0;
    // The window and the ImGui drawer the runtime draws and reads input
    // through; the application clears both before it deletes them.
    virtual void SetWindow(ui::Window* window) = 0;
    virtual void SetImGuiDrawer(ui::ImGuiDrawer* drawer) = 0;
};

} // namespace vell

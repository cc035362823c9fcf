// The GPU emulation plugin's graphics system: presentation on the program's
// window, the drawers of the overlays, and shader storage.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace vell::ui {
class ImmediateDrawer;
class Presenter;
class WindowedAppContext;
} // namespace vell::ui

namespace vell::gpu {

class DrawerProvider {
  public:
    virtual ~DrawerProvider() = default;
    // A drawer of overlay geometry on this system's presenter; null when the
    // system cannot make one.
    virtual std::unique_ptr<ui::ImmediateDrawer> CreateImmediateDrawer() = 0;
};

class GraphicsSystem {
  public:
    virtual ~GraphicsSystem() = default;

    // Prepares presentation on the UI thread's context. A status word
    // (0x40000000 or more is a failure).
    virtual uint32_t SetupPresentation(ui::WindowedAppContext& context) = 0;
    // Null for a system that shows nothing.
    virtual ui::Presenter* presenter() = 0;
    virtual DrawerProvider* drawer_provider() = 0;
    // Prepares the storage of a title's translated shaders under the cache
    // root; with load_existing, what earlier runs stored is read back.
    virtual void InitializeShaderStorage(const std::filesystem::path& cache_root, uint32_t title_id,
                                         bool load_existing) = 0;
};

} // namespace vell::gpu

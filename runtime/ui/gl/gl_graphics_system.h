// The GPU plugin "gl": OpenGL 3.3 core (functions through libepoxy) in the
// program's SDL window. It presents frames and the overlays; the graphics
// device the game draws with runs on its context (see GLPresenter).
#pragma once

#include <memory>

#include "runtime/gpu/graphics_system.h"
#include "runtime/ui/gl/gl_presenter.h"

namespace vell::ui {

class GLGraphicsSystem : public gpu::GraphicsSystem, public gpu::DrawerProvider {
  public:
    GLGraphicsSystem() = default;

    // Loads the system's OpenGL library and asks for a 3.3 core, double
    // buffered context for the windows made after it.
    uint32_t SetupPresentation(WindowedAppContext& context) override;
    // Once the presenter has a window's context, the graphics device draws in
    // it: the gl back end is installed with the presenter as its context.
    Presenter* presenter() override { return presenter_.get(); }
    gpu::DrawerProvider* drawer_provider() override { return this; }
    // The folder <cache root>/shaders/<title id> for the title's shaders.
    void InitializeShaderStorage(const std::filesystem::path& cache_root, uint32_t title_id,
                                 bool load_existing) override;

    std::unique_ptr<ImmediateDrawer> CreateImmediateDrawer() override;

    GLPresenter* gl_presenter() const { return presenter_.get(); }

  private:
    // Shared with the gl back end, which may hold it a little longer.
    std::shared_ptr<GLPresenter> presenter_;
};

} // namespace vell::ui

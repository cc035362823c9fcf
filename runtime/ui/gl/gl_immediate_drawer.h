// Draws the overlays' geometry (ImGui's draw lists) with OpenGL 3.3, through
// Dear ImGui's OpenGL3 back end.
#pragma once

#include "runtime/ui/drawers.h"

namespace vell::ui {

class GLPresenter;

class GLImmediateDrawer : public ImmediateDrawer {
  public:
    // The ImGui drawer releases what this drawer made for its context
    // (ReleaseImGui) before either goes away.
    GLImmediateDrawer() = default;

    void SetPresenter(Presenter* presenter) override;
    void DrawImGui(ImDrawData& data) override;
    void ReleaseImGui() override;

  private:
    GLPresenter* presenter_ = nullptr;
    bool imgui_ready_ = false;
};

} // namespace vell::ui

// The drawers the overlays draw through: the immediate drawer (textured
// triangles on the presenter) and the ImGui drawer built on it.
#pragma once

namespace vell::ui {

class Presenter;

class ImmediateDrawer {
  public:
    virtual ~ImmediateDrawer() = default;
    virtual void SetPresenter(Presenter* presenter) = 0;
};

class ImGuiDrawer {
  public:
    virtual ~ImGuiDrawer() = default;
    virtual void SetPresenter(Presenter* presenter) = 0;
    virtual void SetImmediateDrawer(ImmediateDrawer* drawer) = 0;
};

} // namespace vell::ui

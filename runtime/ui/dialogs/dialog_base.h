// What every concrete dialog shares: it draws in its drawer's frames from
// construction to destruction.
#pragma once

#include <imgui.h>

#include "runtime/ui/dialogs.h"
#include "runtime/ui/drawers.h"

namespace vell::ui {

template <typename Interface> class DrawnDialog : public Interface {
  public:
    explicit DrawnDialog(ImGuiDrawer& drawer) : drawer_(drawer) { drawer_.AddDialog(this); }
    ~DrawnDialog() override { drawer_.RemoveDialog(this); }
    DrawnDialog(const DrawnDialog&) = delete;
    DrawnDialog& operator=(const DrawnDialog&) = delete;

  protected:
    ImGuiDrawer& drawer() const { return drawer_; }

  private:
    ImGuiDrawer& drawer_;
};

// Begins a box over the game that takes neither input nor focus and sizes
// itself to what it holds, its pivot (0..1 of its size) at pos; ImGui::End
// follows whatever this returns.
inline bool BeginPassiveBox(const char* name, ImVec2 pos, ImVec2 pivot, const ImGuiDrawer& drawer)
{
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always, pivot);
    ImGui::SetNextWindowBgAlpha(drawer.overlay_style().window_alpha);
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
        ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs;
    return ImGui::Begin(name, nullptr, kFlags);
}

} // namespace vell::ui

// What every concrete dialog shares: it draws in its drawer's frames from
// construction to destruction.
#pragma once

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

} // namespace vell::ui

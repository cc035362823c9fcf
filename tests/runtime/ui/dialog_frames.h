// A drawer that keeps the dialogs made with it, and one ImGui frame of them,
// for tests that draw dialogs without a window.
#pragma once

#include <imgui.h>

#include <set>

#include "runtime/ui/dialogs.h"
#include "runtime/ui/drawers.h"

namespace vell::test {

struct KeepingDrawer : ui::ImGuiDrawer {
    void SetPresenter(ui::Presenter*) override {}
    void SetImmediateDrawer(ui::ImmediateDrawer*) override {}
    ImGuiIO& GetIO() override { return ImGui::GetIO(); }
    bool WantsKeyboard() const override { return false; }
    void AddDialog(ui::ImGuiDialog* d) override { dialogs.insert(d); }
    void RemoveDialog(ui::ImGuiDialog* d) override { dialogs.erase(d); }
    ui::Presenter* presenter() const override { return nullptr; }
    const ui::OverlayStyle& overlay_style() const override { return style; }
    std::set<ui::ImGuiDialog*> dialogs;
    ui::OverlayStyle style;
};

// Draws one ImGui frame of the drawer's dialogs.
inline void DrawFrame(KeepingDrawer& drawer)
{
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    for (ui::ImGuiDialog* d : drawer.dialogs)
        d->Draw();
    ImGui::Render();
}

} // namespace vell::test

// The ImGui drawer on an SDL window: Dear ImGui's SDL back end feeds it the
// window's input on the UI thread, where the dialogs build each frame; the
// frame built last is drawn through the immediate drawer on whichever thread
// presents.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <SDL.h>
#include <imgui.h>

#include "runtime/ui/drawers.h"
#include "runtime/ui/presenter.h"
#include "runtime/ui/window.h"

namespace vell::ui {

class SDLWindow;

class SDLImGuiDrawer : public ImGuiDrawer, public OverlayLayer, public WindowInputListener {
  public:
    SDLImGuiDrawer(SDLWindow& window, int z_order, const FontHook& fonts, const StyleHook& style);
    ~SDLImGuiDrawer() override;

    void SetPresenter(Presenter* presenter) override;
    void SetImmediateDrawer(ImmediateDrawer* drawer) override;
    ImGuiIO& GetIO() override;
    bool WantsKeyboard() const override { return wants_keyboard_.load(); }
    void AddDialog(ImGuiDialog* dialog) override;
    void RemoveDialog(ImGuiDialog* dialog) override;
    Presenter* presenter() const override { return presenter_; }
    const OverlayStyle& overlay_style() const override { return overlay_style_; }

    void BuildFrame() override;
    void RenderFrame(int width, int height) override;

    // Key presses stop here while text is typed into a dialog.
    void HandleKeyEvent(KeyEvent& event) override;

  private:
    void ClearSnapshot();
    void TakeEvent(const SDL_Event& event);

    SDLWindow& window_;
    ImGuiContext* context_ = nullptr;
    uint64_t event_handler_ = 0;
    OverlayStyle overlay_style_;
    Presenter* presenter_ = nullptr;
    ImmediateDrawer* immediate_ = nullptr;
    std::vector<ImGuiDialog*> dialogs_;

    // Guards the ImGui context, which the UI thread and the presenting thread
    // both use, and the frame built last.
    std::mutex mutex_;
    std::vector<ImDrawList*> snapshot_lists_;
    ImDrawData snapshot_;
    bool fonts_ready_ = false;
    // Keys that went down since the last frame was built, and their releases
    // held back until it has been: ImGui reads a key's state once a frame, so
    // a key pressed and let go between two frames would never be seen down.
    std::vector<SDL_Scancode> down_since_frame_;
    std::vector<SDL_Event> held_releases_;
    std::atomic<bool> wants_keyboard_{false};
    std::atomic<bool> wants_text_{false};
};

} // namespace vell::ui

// The drawers the overlays draw through: the immediate drawer (the graphics
// system's renderer of 2D overlay geometry on the presenter's surface) and
// the ImGui drawer built on it.
#pragma once

#include <functional>
#include <memory>

struct ImDrawData;
struct ImFontAtlas;
struct ImGuiIO;
struct ImGuiStyle;

namespace vell::ui {

class ImGuiDialog;
class Presenter;
class Window;

class ImmediateDrawer {
  public:
    virtual ~ImmediateDrawer() = default;
    virtual void SetPresenter(Presenter* presenter) = 0;
    // Presenting thread, with the surface ready and the ImGui context of the
    // data current: draws ImGui's draw lists.
    virtual void DrawImGui(ImDrawData& data) = 0;
    // UI thread, before the current ImGui context goes away: lets go of what
    // the drawer made for it.
    virtual void ReleaseImGui() = 0;
};

// Settings of the overlays beyond ImGui's own style.
struct OverlayStyle {
    float window_alpha = 0.9f;  // background opacity of the dialogs
    float toast_seconds = 4.0f; // how long an award stays on screen
};

class ImGuiDrawer {
  public:
    using FontHook = std::function<void(ImFontAtlas&)>;
    using StyleHook = std::function<void(ImGuiStyle&, OverlayStyle&)>;

    // An ImGui drawer over the window's input. Its input listener joins the
    // window at z_order: while text is typed into a dialog, key presses stop
    // there and key bindings do not see them. The hooks adjust fonts and style
    // once.
    static std::unique_ptr<ImGuiDrawer> Create(Window& window, int z_order, FontHook fonts,
                                               StyleHook style);

    virtual ~ImGuiDrawer() = default;
    virtual void SetPresenter(Presenter* presenter) = 0;
    virtual void SetImmediateDrawer(ImmediateDrawer* drawer) = 0;

    // ImGui's input and output state; UI thread only.
    virtual ImGuiIO& GetIO() = 0;
    // ImGuiIO::WantCaptureKeyboard as of the last frame built: a dialog has the
    // keyboard. Any thread.
    virtual bool WantsKeyboard() const = 0;

    // Dialogs draw in every frame while they are added (UI thread).
    virtual void AddDialog(ImGuiDialog* dialog) = 0;
    virtual void RemoveDialog(ImGuiDialog* dialog) = 0;

    virtual Presenter* presenter() const = 0;
    virtual const OverlayStyle& overlay_style() const = 0;
};

} // namespace vell::ui

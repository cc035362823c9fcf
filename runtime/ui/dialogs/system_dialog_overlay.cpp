// The system's dialogs over the game: a window in the middle of the screen
// with the dialog's text, one button per choice and a button that closes it.
#include <SDL.h>
#include <imgui.h>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <utility>

#include "runtime/ui/dialogs/dialog_base.h"
#include "runtime/ui/windowed_app_context.h"

namespace vell::ui {
namespace {

using ChoiceCallback = std::function<void(int32_t)>;

class SystemDialogWindow : public DrawnDialog<ImGuiDialog> {
  public:
    SystemDialogWindow(ImGuiDrawer& drawer, kernel::SystemDialog dialog, ChoiceCallback picked)
        : DrawnDialog(drawer), dialog_(std::move(dialog)), picked_(std::move(picked))
    {
    }

    void Draw() override
    {
        // Escape or a controller's B answers the dialog as closed, as its
        // Close button does, so a player without a mouse is never stuck in it.
        if (CancelPressed()) {
            Pick(kernel::kDialogClosed);
            return;
        }
        // Up and down (the arrow keys, a controller's d-pad) move the mark
        // over the choices and the close button; Enter, Space or a
        // controller's A answers the marked one.
        const int32_t last = int32_t(dialog_.choices.size()); // the close button
        if (MarkMoved(ImGuiKey_UpArrow, SDL_CONTROLLER_BUTTON_DPAD_UP, upHeld_))
            marked_ = marked_ > 0 ? marked_ - 1 : last;
        if (MarkMoved(ImGuiKey_DownArrow, SDL_CONTROLLER_BUTTON_DPAD_DOWN, downHeld_))
            marked_ = marked_ < last ? marked_ + 1 : 0;
        if (AcceptPressed()) {
            Pick(marked_ == last ? kernel::kDialogClosed : marked_);
            return;
        }
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                                       viewport->WorkPos.y + viewport->WorkSize.y * 0.5f),
                                ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSizeConstraints(ImVec2(420, 0), ImVec2(720, 560));
        ImGui::SetNextWindowBgAlpha(drawer().overlay_style().window_alpha);
        ImGui::SetNextWindowFocus();
        constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoSavedSettings |
                                            ImGuiWindowFlags_AlwaysAutoResize |
                                            ImGuiWindowFlags_NoCollapse;
        if (ImGui::Begin(dialog_.title.c_str(), nullptr, kFlags)) {
            for (const std::string& line : dialog_.lines)
                ImGui::TextWrapped("%s", line.c_str());
            if (!dialog_.lines.empty())
                ImGui::Separator();
            for (size_t i = 0; i < dialog_.choices.size(); ++i) {
                ImGui::PushID(int(i));
                if (MarkedButton(dialog_.choices[i].c_str(), int32_t(i), ImVec2(-1, 0)))
                    Pick(int32_t(i));
                ImGui::PopID();
            }
            if (MarkedButton(dialog_.closeLabel.empty() ? "Close" : dialog_.closeLabel.c_str(),
                             last, ImVec2(0, 0)))
                Pick(kernel::kDialogClosed);
        }
        ImGui::End();
    }

  private:
    // A button drawn as hovered while the keyboard's or controller's mark is on it.
    bool MarkedButton(const char* label, int32_t index, const ImVec2& size)
    {
        const bool marked = index == marked_;
        if (marked)
            ImGui::PushStyleColor(ImGuiCol_Button,
                                  ImGui::GetStyleColorVec4(ImGuiCol_ButtonHovered));
        const bool clicked = ImGui::Button(label, size);
        if (marked)
            ImGui::PopStyleColor();
        return clicked;
    }

    // A new press of a controller button: one already held when the dialog
    // opened counts only once it has been let go.
    // Down now and not before: a press, once.
    static bool Edge(bool down, bool& held)
    {
        const bool pressed = down && !held;
        held = down;
        return pressed;
    }

    static bool NewPress(SDL_GameControllerButton button, bool& held)
    {
        return Edge(AnyControllerButton(button), held);
    }

    // A new press of one of the keys, the same way: the key that chose what
    // opened the dialog (Enter on a menu) is still down as it opens, and
    // ImGui may see its press first in the dialog's first frame.
    static bool NewKeyPress(std::initializer_list<ImGuiKey> keys, bool& held)
    {
        bool down = false;
        for (ImGuiKey k : keys)
            down = ImGui::IsKeyDown(ImGui::GetKeyIndex(k)) || down;
        return Edge(down, held);
    }

    bool CancelPressed()
    {
        const bool escape = NewKeyPress({ImGuiKey_Escape}, escapeHeld_);
        return NewPress(SDL_CONTROLLER_BUTTON_B, controllerBHeld_) || escape;
    }

    bool AcceptPressed()
    {
        const bool key =
            NewKeyPress({ImGuiKey_Enter, ImGuiKey_KeyPadEnter, ImGuiKey_Space}, acceptKeysHeld_);
        return NewPress(SDL_CONTROLLER_BUTTON_A, controllerAHeld_) || key;
    }

    // The arrow key (repeating while held) or a new press of the d-pad.
    static bool MarkMoved(ImGuiKey key, SDL_GameControllerButton button, bool& held)
    {
        return NewPress(button, held) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true);
    }

    // The button of any game controller the program has open.
    static bool AnyControllerButton(SDL_GameControllerButton button)
    {
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
            return false;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            SDL_GameController* pad =
                SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
            if (pad && SDL_GameControllerGetButton(pad, button) != 0)
                return true;
        }
        return false;
    }

    void Pick(int32_t choice)
    {
        if (ChoiceCallback picked = std::exchange(picked_, nullptr))
            picked(choice);
    }

    kernel::SystemDialog dialog_;
    ChoiceCallback picked_;
    int32_t marked_ = 0; // a choice, or the number of choices for the close button
    bool controllerBHeld_ = true;
    bool controllerAHeld_ = true;
    bool upHeld_ = true;
    bool downHeld_ = true;
    bool escapeHeld_ = true;
    bool acceptKeysHeld_ = true;
};

// What the overlay's queued work shares with it: it lives on while work that
// was queued on the UI thread still names it.
struct OverlayState : std::enable_shared_from_this<OverlayState> {
    OverlayState(ImGuiDrawer& d, WindowedAppContext& c, std::function<void()> ch)
        : drawer(d), context(c), changed(std::move(ch))
    {
    }

    // UI thread.
    void Open(const kernel::SystemDialog& dialog, ChoiceCallback closed)
    {
        CloseNow(kernel::kDialogClosed);
        ++opened;
        pending = std::move(closed);
        std::weak_ptr<OverlayState> weak = weak_from_this();
        window = std::make_unique<SystemDialogWindow>(drawer, dialog, [weak](int32_t choice) {
            if (auto state = weak.lock())
                state->OnPicked(choice);
        });
        changed();
    }

    // Inside the window's Draw: the window goes once the frame is over,
    // unless a dialog the answer led to has opened in its place by then.
    void OnPicked(int32_t choice)
    {
        if (ChoiceCallback closed = std::exchange(pending, nullptr))
            closed(choice);
        std::weak_ptr<OverlayState> weak = weak_from_this();
        context.CallInUIThreadDeferred([weak, picked = opened] {
            if (auto state = weak.lock(); state && state->opened == picked) {
                state->window.reset();
                state->changed();
            }
        });
    }

    // UI thread, outside a frame.
    void CloseNow(int32_t choice)
    {
        if (ChoiceCallback closed = std::exchange(pending, nullptr))
            closed(choice);
        window.reset();
    }

    ImGuiDrawer& drawer;
    WindowedAppContext& context;
    std::function<void()> changed;
    std::unique_ptr<SystemDialogWindow> window;
    uint64_t opened = 0; // dialogs opened so far: which one a deferred close is for
    ChoiceCallback pending;
};

class Overlay : public SystemDialogOverlay {
  public:
    Overlay(ImGuiDrawer& drawer, WindowedAppContext& context, std::function<void()> changed)
        : state_(std::make_shared<OverlayState>(drawer, context, std::move(changed)))
    {
    }
    // UI thread. A dialog still open is answered as closed.
    ~Overlay() override
    {
        if (kernel::CurrentSystemDialogHost() == this)
            kernel::SetSystemDialogHost(nullptr);
        state_->changed = [] {};
        state_->CloseNow(kernel::kDialogClosed);
    }

    void Show(const kernel::SystemDialog& dialog, std::function<void(int32_t)> closed) override
    {
        std::weak_ptr<OverlayState> weak = state_;
        state_->context.CallInUIThread([weak, dialog, closed = std::move(closed)]() mutable {
            if (auto state = weak.lock())
                state->Open(dialog, std::move(closed));
            else
                closed(kernel::kDialogClosed);
        });
    }

    bool open() const override { return state_->window != nullptr; }

  private:
    std::shared_ptr<OverlayState> state_;
};

} // namespace

std::unique_ptr<SystemDialogOverlay> SystemDialogOverlay::Create(ImGuiDrawer& drawer,
                                                                 WindowedAppContext& context,
                                                                 std::function<void()> changed)
{
    return std::make_unique<Overlay>(drawer, context, std::move(changed));
}

} // namespace vell::ui

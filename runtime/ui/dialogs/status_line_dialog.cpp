// The system's status line: a box at the foot of the window with the text
// the system last gave, while it gives one.
#include <imgui.h>

#include <mutex>

#include "runtime/ui/dialogs/dialog_base.h"

namespace vell::ui {
namespace {

class StatusLine : public DrawnDialog<StatusLineDialog> {
  public:
    using DrawnDialog::DrawnDialog;

    void SetText(const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        text_ = text;
    }

    void Draw() override
    {
        std::string text;
        {
            std::lock_guard lock(mutex_);
            text = text_;
        }
        if (text.empty())
            return;
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        if (BeginPassiveBox("Status",
                            ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                                   viewport->WorkPos.y + viewport->WorkSize.y - 32),
                            ImVec2(0.5f, 1.0f), drawer()))
            ImGui::TextUnformatted(text.c_str());
        ImGui::End();
    }

  private:
    std::mutex mutex_;
    std::string text_;
};

} // namespace

std::unique_ptr<StatusLineDialog> StatusLineDialog::Create(ImGuiDrawer& drawer)
{
    return std::make_unique<StatusLine>(drawer);
}

} // namespace vell::ui

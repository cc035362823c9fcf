// The achievement toast: each award unlocked is shown at the top of the
// screen for a few seconds, one after another.
#include <imgui.h>

#include <deque>
#include <mutex>

#include "runtime/kernel/achievement_manager.h"
#include "runtime/ui/dialogs/dialog_base.h"

namespace vell::ui {
namespace {

// Queues unlock events from any thread and shows the front one. OnAchievement only appends under
// the mutex; Draw does the timing and removal, so an award's time starts when it is first drawn,
// not when it was unlocked.
class AchievementToast : public DrawnDialog<AchievementToastDialog> {
  public:
    using DrawnDialog::DrawnDialog;

    void OnAchievement(const kernel::AchievementEvent& event) override
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(event);
    }

    void Draw() override
    {
        const double now = ImGui::GetTime();
        kernel::AchievementEvent shown;
        {
            std::lock_guard lock(mutex_);
            // With toast_seconds at 5, a toast first drawn at 10 s is dropped by the first frame
            // at or after 15 s. The next award then takes its place and start time in that same
            // frame, leaving no gap.
            if (!pending_.empty() && shown_since_ >= 0 &&
                now - shown_since_ >= drawer().overlay_style().toast_seconds) {
                pending_.pop_front();
                shown_since_ = -1;
            }
            if (pending_.empty())
                return;
            if (shown_since_ < 0)
                shown_since_ = now;
            // Copied so that the drawing below runs without the lock and does not hold up
            // OnAchievement.
            shown = pending_.front();
        }
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        if (BeginPassiveBox(
                "Achievement unlocked",
                ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f, viewport->WorkPos.y + 24),
                ImVec2(0.5f, 0.0f), drawer())) {
            ImGui::TextUnformatted("Achievement unlocked");
            ImGui::Separator();
            ImGui::Text("%s  (%u points)", shown.achievement.name.c_str(),
                        shown.achievement.points);
            if (!shown.achievement.description.empty())
                ImGui::TextUnformatted(shown.achievement.description.c_str());
        }
        // Called whether or not the box is visible, since ImGui pairs End with every Begin.
        ImGui::End();
    }

  private:
    std::mutex mutex_;
    std::deque<kernel::AchievementEvent> pending_;
    // Time at which the front award was first drawn, in ImGui seconds; -1 while none is being
    // timed.
    double shown_since_ = -1;
};

} // namespace

std::unique_ptr<AchievementToastDialog> AchievementToastDialog::Create(ImGuiDrawer& drawer)
{
    return std::make_unique<AchievementToast>(drawer);
}

} // namespace vell::ui

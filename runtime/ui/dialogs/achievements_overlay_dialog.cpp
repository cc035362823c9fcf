// The achievements overlay: the awards of the signed-in profile, unlocked or
// not, with their points.
#include <imgui.h>

#include "runtime/core/runtime.h"
#include "runtime/kernel/achievement_manager.h"
#include "runtime/ui/dialogs/dialog_base.h"

namespace vell::ui {
namespace {

// Draws the award list afresh in each frame from what the achievement manager reports at that
// moment, keeping no copy between frames. Draw sets up the window and DrawAwards fills it.
class AchievementsOverlay : public DrawnDialog<AchievementsOverlayDialog> {
  public:
    // Both references are kept for drawing, so the runtime and the manager must outlive the
    // dialog.
    AchievementsOverlay(ImGuiDrawer& drawer, Runtime& runtime,
                        kernel::AchievementManager& achievements)
        : DrawnDialog(drawer), runtime_(runtime), achievements_(achievements)
    {
    }

    void Draw() override
    {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        // Position and size apply only when the window first appears, so the player can move and
        // resize it afterwards. With NoSavedSettings that layout is not written to ImGui's
        // settings file.
        ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                                       viewport->WorkPos.y + viewport->WorkSize.y * 0.5f),
                                ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(560, 400), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowBgAlpha(drawer().overlay_style().window_alpha);
        // Begin returns false when the window is collapsed or fully clipped; the content is then
        // skipped, but End is still required.
        if (ImGui::Begin("Achievements", nullptr, ImGuiWindowFlags_NoSavedSettings))
            DrawAwards();
        ImGui::End();
    }

  private:
    void DrawAwards()
    {
        const kernel::KernelState* kernel = runtime_.kernel_state();
        // Without a kernel state the title reads 00000000.
        ImGui::Text("Title %08X", kernel ? kernel->title_id() : 0u);
        // One result serves both the summary and the table, so the totals match the rows below
        // them.
        const kernel::AchievementManager::ProfileAwards profile = achievements_.Current();
        if (!profile.signed_in) {
            ImGui::TextUnformatted("No profile is signed in.");
            return;
        }
        // Locked awards count towards the total only. One unlocked award of 10 points and one
        // locked of 20 give "1 of 2 unlocked, 10 of 30 points".
        uint32_t unlocked = 0, points = 0, total_points = 0;
        for (const kernel::Achievement& award : profile.awards) {
            total_points += award.points;
            if (award.unlocked) {
                ++unlocked;
                points += award.points;
            }
        }
        ImGui::Text("%s: %u of %zu unlocked, %u of %u points", profile.profile.c_str(), unlocked,
                    profile.awards.size(), points, total_points);
        ImGui::Separator();
        if (profile.awards.empty()) {
            ImGui::TextUnformatted("This title has no awards.");
            return;
        }
        // EndTable may only be called when BeginTable returned true, hence the early return.
        if (!ImGui::BeginTable("awards", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY))
            return;
        ImGui::TableSetupColumn("Award");
        ImGui::TableSetupColumn("Points", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("Unlocked", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableHeadersRow();
        for (const kernel::Achievement& award : profile.awards) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            // Locked awards are greyed. Names and descriptions are passed as arguments or
            // unformatted, never as the format, so a percent sign in them is printed as it stands.
            if (award.unlocked)
                ImGui::TextUnformatted(award.name.c_str());
            else
                ImGui::TextDisabled("%s", award.name.c_str());
            if (!award.description.empty())
                ImGui::TextWrapped("%s", award.description.c_str());
            ImGui::TableNextColumn();
            ImGui::Text("%u", award.points);
            ImGui::TableNextColumn();
            // The string from FormatUnlockTime is a temporary that lives until the end of this
            // call, so its c_str() must not be stored in a variable first.
            ImGui::TextUnformatted(
                award.unlocked ? kernel::FormatUnlockTime(award.unlock_time).c_str() : "-");
        }
        ImGui::EndTable();
    }

    // Held by reference and not owned.
    Runtime& runtime_;
    kernel::AchievementManager& achievements_;
};

} // namespace

std::unique_ptr<AchievementsOverlayDialog>
AchievementsOverlayDialog::Create(ImGuiDrawer& drawer, Runtime& runtime,
                                  kernel::AchievementManager& achievements)
{
    return std::make_unique<AchievementsOverlay>(drawer, runtime, achievements);
}

} // namespace vell::ui

// The debug overlay: a small panel in the bottom-left corner with the frame
// time, the frame rate and the lines the game's layers publish.
#include <imgui.h>

#include <memory>
#include <mutex>

#include "runtime/ui/dialogs/dialog_base.h"

namespace vell::ui {
namespace {

constexpr float kMargin = 8; // from the picture's edges

// The provider is called without the mutex (it may take locks of its own); a
// call in progress keeps the provider it started with alive.
struct StatusProvider {
    std::mutex mutex;
    std::shared_ptr<const DebugStatusProvider> provider;
};

StatusProvider& GetStatusProvider()
{
    static StatusProvider status;
    return status;
}

class DebugOverlay : public DrawnDialog<DebugOverlayDialog> {
  public:
    DebugOverlay(ImGuiDrawer& drawer, FrameStatsProvider provider)
        : DrawnDialog(drawer), provider_(std::move(provider))
    {
    }

    void SetFrameStatsProvider(FrameStatsProvider provider) override
    {
        provider_ = std::move(provider);
    }

    void Draw() override
    {
        FrameStats stats;
        if (provider_)
            stats = provider_();
        else if (Presenter* presenter = drawer().presenter())
            stats = presenter->frame_stats();
        std::shared_ptr<const DebugStatusProvider> status_lines;
        {
            StatusProvider& status = GetStatusProvider();
            std::lock_guard lock(status.mutex);
            status_lines = status.provider;
        }
        std::vector<std::string> lines;
        if (status_lines && *status_lines)
            lines = (*status_lines)();

        // The bottom-left corner: the top of the picture holds the game's
        // score, multiplier and lives, which the panel must not cover.
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + kMargin,
                                       viewport->WorkPos.y + viewport->WorkSize.y - kMargin),
                                ImGuiCond_Always, ImVec2(0, 1));
        ImGui::SetNextWindowBgAlpha(drawer().overlay_style().window_alpha);
        constexpr ImGuiWindowFlags kFlags =
            ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
            ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
        if (ImGui::Begin("Debug overlay", nullptr, kFlags)) {
            ImGui::Text("Frame time: %.2f ms", stats.frame_time_ms);
            ImGui::Text("Frames per second: %.1f", stats.frames_per_second);
            for (const std::string& line : lines)
                ImGui::TextUnformatted(line.c_str());
        }
        ImGui::End();
    }

  private:
    FrameStatsProvider provider_;
};

} // namespace

std::unique_ptr<DebugOverlayDialog> DebugOverlayDialog::Create(ImGuiDrawer& drawer,
                                                               FrameStatsProvider provider)
{
    return std::make_unique<DebugOverlay>(drawer, std::move(provider));
}

void SetDebugStatusProvider(DebugStatusProvider provider)
{
    auto shared = std::make_shared<const DebugStatusProvider>(std::move(provider));
    StatusProvider& status = GetStatusProvider();
    std::shared_ptr<const DebugStatusProvider> previous;
    std::lock_guard lock(status.mutex);
    previous.swap(status.provider);
    status.provider = std::move(shared);
}

} // namespace vell::ui

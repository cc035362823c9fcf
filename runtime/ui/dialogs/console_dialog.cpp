// The console: the captured log lines, newest at the bottom, filtered by a
// lowest level and a text filter ("word", "-word", "a,b").
#include <imgui.h>

#include "runtime/log/log_capture_sink.h"
#include "runtime/ui/dialogs/dialog_base.h"

namespace vell::ui {
namespace {

// The position in this array is the level's number: the combo stores the chosen index in
// lowest_level_, which Draw compares with line.level, so the order must stay in step with the
// cases in LevelColour.
constexpr const char* kLevelNames[] = {"trace", "debug", "info", "warn", "error", "critical"};

ImVec4 LevelColour(int32_t level)
{
    switch (level) {
    case 0:
    case 1:
        return ImVec4(0.6f, 0.6f, 0.6f, 1.0f);
    case 3:
        return ImVec4(1.0f, 0.8f, 0.3f, 1.0f);
    case 4:
    case 5:
        return ImVec4(1.0f, 0.4f, 0.4f, 1.0f);
    default:
        return ImVec4(0.9f, 0.9f, 0.9f, 1.0f);
    }
}

class Console : public DrawnDialog<ConsoleDialog> {
  public:
    Console(ImGuiDrawer& drawer, std::shared_ptr<LogCaptureSink> sink)
        : DrawnDialog(drawer), sink_(std::move(sink))
    {
    }

    void Draw() override
    {
        // The ring is copied only when lines were added.
        if (sink_ && sink_->total() != seen_total_) {
            // The total is read before the lines: a line that arrives between the two calls leaves
            // the totals unequal, so the next frame copies again. In the other order it could stay
            // unseen until another line came.
            seen_total_ = sink_->total();
            lines_ = sink_->Lines();
        }
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        // Only a starting place, since FirstUseEver lets the user move and resize the window: a
        // 1280x720 work area at (0, 0) gives y = 360 and a height of 360.
        ImGui::SetNextWindowPos(
            ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + viewport->WorkSize.y * 0.5f),
            ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, viewport->WorkSize.y * 0.5f),
                                 ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowBgAlpha(drawer().overlay_style().window_alpha);
        if (ImGui::Begin("Console", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
            ImGui::SetNextItemWidth(100);
            ImGui::Combo("Level", &lowest_level_, kLevelNames, IM_ARRAYSIZE(kLevelNames));
            ImGui::SameLine();
            filter_.Draw("Filter", 240);
            ImGui::SameLine();
            ImGui::Checkbox("Follow", &follow_);
            ImGui::Separator();
            ImGui::BeginChild("lines", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
            for (const LogCaptureSink::Line& line : lines_) {
                if (line.level < lowest_level_ || !Passes(line))
                    continue;
                ImGui::PushStyleColor(ImGuiCol_Text, LevelColour(line.level));
                ImGui::Text("[%s] %s", line.category.c_str(), line.text.c_str());
                ImGui::PopStyleColor();
            }
            // Scrolls only if the view is already at the bottom, so scrolling up to read holds the
            // place. The maximum still comes from the previous frame's content, so lines added in
            // this frame don't defeat the test.
            if (follow_ && ImGui::GetScrollY() >= ImGui::GetScrollMaxY())
                ImGui::SetScrollHereY(1.0f);
            ImGui::EndChild();
        }
        // ImGui needs End even when Begin returned false, as for a collapsed window.
        ImGui::End();
    }

  private:
    bool Passes(const LogCaptureSink::Line& line)
    {
        if (!filter_.IsActive())
            return true;
        return filter_.PassFilter(line.text.c_str()) || filter_.PassFilter(line.category.c_str());
    }

    std::shared_ptr<LogCaptureSink> sink_;
    std::vector<LogCaptureSink::Line> lines_;
    // The largest value stands for "nothing copied yet", so the first Draw fetches lines captured
    // before the console existed.
    uint64_t seen_total_ = ~uint64_t(0);
    int lowest_level_ = 2;
    bool follow_ = true;
    ImGuiTextFilter filter_;
};

} // namespace

std::unique_ptr<ConsoleDialog> ConsoleDialog::Create(ImGuiDrawer& drawer,
                                                     std::shared_ptr<LogCaptureSink> sink)
{
    return std::make_unique<Console>(drawer, std::move(sink));
}

} // namespace vell::ui

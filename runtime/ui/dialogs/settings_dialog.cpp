// The settings dialog: every flag by category with its value. A change
// applies at once (flags that are read only at start-up are shown, not
// edited), or at the next start for a flag the program reads only while it
// starts (the folders, the window's title), which says so beside its value;
// "Save" writes the changes to the configuration file.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "runtime/cvar/cvar.h"
#include "runtime/cvar/registry.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/ui/dialogs/dialog_base.h"
#include "runtime/ui/key_binds.h"

namespace vell::ui {
namespace {

class Settings : public DrawnDialog<SettingsDialog> {
  public:
    Settings(ImGuiDrawer& drawer, std::filesystem::path config_path)
        : DrawnDialog(drawer), config_path_(std::move(config_path))
    {
    }

    void Draw() override
    {
        // Wide and tall enough for every flag in two columns of categories,
        // within the window's picture; a longer list scrolls.
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        const ImVec2 size(std::min(kWidth, viewport->WorkSize.x - 2 * kMargin),
                          std::min(kHeight, viewport->WorkSize.y - 2 * kMargin));
        ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                                       viewport->WorkPos.y + viewport->WorkSize.y * 0.5f),
                                ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowBgAlpha(drawer().overlay_style().window_alpha);
        if (ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
            if (ImGui::Button("Save"))
                Save();
            ImGui::SameLine();
            ImGui::TextWrapped("%s", message_.c_str());
            ImGui::Separator();
            ImGui::BeginChild("flags");
            DrawFlags();
            ImGui::EndChild();
        }
        ImGui::End();
    }

  private:
    static constexpr float kWidth = 1200;
    static constexpr float kHeight = 600;
    static constexpr float kMargin = 16;

    // The categories in two columns side by side, split where the rows of
    // each column come nearest to half of them.
    void DrawFlags()
    {
        const std::vector<cvar::FlagInfo> flags = cvar::ListFlags();
        std::vector<size_t> starts; // the first flag of each category
        for (size_t i = 0; i < flags.size(); ++i)
            if (i == 0 || flags[i].category != flags[i - 1].category)
                starts.push_back(i);
        starts.push_back(flags.size());
        // A category's rows: its header and its flags.
        const size_t rows = flags.size() + starts.size() - 1;
        size_t split = starts.size() - 1, best = rows;
        for (size_t k = 0; k + 1 < starts.size(); ++k) {
            const size_t before = starts[k] + k;
            const size_t larger = std::max(before, rows - before);
            if (larger < best)
                best = larger, split = k;
        }
        if (!ImGui::BeginTable("columns", 2, ImGuiTableFlags_SizingStretchSame))
            return;
        ImGui::TableNextRow();
        for (size_t k = 0; k + 1 < starts.size(); ++k) {
            if (k == 0 || k == split)
                ImGui::TableNextColumn();
            DrawCategory(flags, starts[k], starts[k + 1]);
        }
        ImGui::EndTable();
    }

    void DrawCategory(const std::vector<cvar::FlagInfo>& flags, size_t first, size_t end)
    {
        const std::string& category = flags[first].category;
        ImGui::PushID(int(first));
        if (ImGui::CollapsingHeader(category.empty() ? "Other" : category.c_str(),
                                    ImGuiTreeNodeFlags_DefaultOpen) &&
            ImGui::BeginTable(category.c_str(), 2,
                              ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
            for (size_t i = first; i < end; ++i)
                DrawFlag(flags[i]);
            ImGui::EndTable();
        }
        ImGui::PopID();
    }

    void DrawFlag(const cvar::FlagInfo& flag)
    {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(flag.name.c_str());
        if (ImGui::IsItemHovered() && !flag.help.empty())
            ImGui::SetTooltip("%s", flag.help.c_str());
        ImGui::TableNextColumn();
        ImGui::PushID(flag.name.c_str());
        // A flag read only while the program starts says so beside its value.
        const bool next_start =
            flag.read_at_start && flag.lifecycle != cvar::FlagLifecycle::StartUp;
        ImGui::SetNextItemWidth(next_start ? -ImGui::CalcTextSize(cvar::kAppliesAtNextStart).x -
                                                 ImGui::GetStyle().ItemSpacing.x
                                           : -1);
        if (flag.lifecycle == cvar::FlagLifecycle::StartUp) {
            ImGui::TextDisabled("%s  (read at start-up)", flag.value.c_str());
        } else if (flag.kind == cvar::FlagKind::Boolean) {
            bool value = cvar::ParseBoolean(flag.value);
            if (ImGui::Checkbox("##value", &value))
                Apply(flag.name, cvar::FormatBoolean(value));
        } else if (!flag.choices.empty()) {
            if (ImGui::BeginCombo("##value", flag.value.c_str())) {
                for (const std::string& choice : flag.choices)
                    if (ImGui::Selectable(choice.c_str(), choice == flag.value))
                        Apply(flag.name, choice);
                ImGui::EndCombo();
            }
        } else {
            // The text being edited stays the dialog's until Enter applies it;
            // leaving the field without Enter drops the edit.
            std::string& text = edits_[flag.name];
            if (editing_ != flag.name)
                text = flag.value;
            const ImGuiInputTextFlags input_flags =
                ImGuiInputTextFlags_EnterReturnsTrue |
                (flag.kind == cvar::FlagKind::UInt32 ? ImGuiInputTextFlags_CharsDecimal : 0);
            if (ImGui::InputText("##value", &text, input_flags)) {
                Apply(flag.name, text);
                editing_.clear();
            } else if (ImGui::IsItemActive()) {
                editing_ = flag.name;
            } else if (editing_ == flag.name) {
                editing_.clear();
            }
        }
        if (next_start) {
            ImGui::SameLine();
            ImGui::TextDisabled("%s", cvar::kAppliesAtNextStart);
        }
        ImGui::PopID();
    }

    void Apply(const std::string& name, const std::string& value)
    {
        message_ = ApplySetting(name, value);
    }

    void Save() { message_ = SaveSettings(config_path_); }

    std::filesystem::path config_path_;
    std::map<std::string, std::string> edits_;
    std::string editing_;
    std::string message_;
};

} // namespace

std::string ApplySetting(std::string_view name, std::string_view value)
{
    if (std::string refused = RefuseBindKey(name, value); !refused.empty()) {
        Log(logcat::Ui(), spdlog::level::warn, "{}", refused);
        return refused;
    }
    return cvar::DescribeChange(name, value, cvar::SetFlag(name, value, cvar::FlagSource::Runtime));
}

std::string SaveSettings(const std::filesystem::path& config_path)
{
    std::string reason;
    if (cvar::SaveConfig(config_path, reason))
        return fmt::format("Saved to {}", path_to_utf8(config_path));
    Log(logcat::Ui(), spdlog::level::err, "Cannot save the settings to {}: {}",
        path_to_utf8(config_path), reason);
    return fmt::format("{} cannot be written: {}", path_to_utf8(config_path.filename()), reason);
}

std::unique_ptr<SettingsDialog> SettingsDialog::Create(ImGuiDrawer& drawer,
                                                       std::filesystem::path config_path)
{
    return std::make_unique<Settings>(drawer, std::move(config_path));
}

} // namespace vell::ui

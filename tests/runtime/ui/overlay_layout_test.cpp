// Where the overlays stand in a 1280 x 720 picture: the debug overlay clear of
// the top of the picture, where the game's score, multiplier and lives stand,
// and the settings overlay showing every flag whole inside the picture.
#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/cvar/cvar.h"
#include "runtime/cvar/flag_value.h"
#include "runtime/ui/dialogs.h"
#include "tests/runtime/ui/dialog_frames.h"

namespace {

using namespace vell;

// The game's figures at the top of the picture: a six-digit score reaches
// down to some 60 pixels and left to some 170.
constexpr float kFiguresBottom = 72;

// As many flags, in as many categories, as the program has (eight of them,
// some thirty-five flags), each of the test's own.
class OverlayLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const std::pair<const char*, int> categories[] = {
            {"Display", 2}, {"GPU", 1},     {"Kernel", 1}, {"Keys", 4},
            {"Logging", 3}, {"Storage", 5}, {"System", 9}, {"UI", 4},
        };
        for (const auto& [category, count] : categories)
            for (int i = 0; i < count; ++i) {
                values_.push_back(std::make_unique<cvar::FlagValue<std::string>>(""));
                const std::string name = std::string("overlay_test_") + category + "_" +
                                         std::to_string(i) + "_with_a_long_name";
                ASSERT_TRUE(cvar::RegisterFlag(
                    cvar::MakeFlag(name, category, "A text.", *values_.back(), "a value")));
                names_.push_back(name);
            }
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        for (const std::string& name : names_)
            cvar::UnregisterFlag(name);
    }

    std::vector<std::unique_ptr<cvar::FlagValue<std::string>>> values_;
    std::vector<std::string> names_;
};

bool InsideThePicture(const ImRect& r)
{
    return r.Min.x >= 0 && r.Min.y >= 0 && r.Max.x <= 1280 && r.Max.y <= 720;
}

TEST_F(OverlayLayoutTest, TheDebugOverlayLeavesTheTopOfThePictureToTheGame)
{
    test::KeepingDrawer drawer;
    auto overlay = ui::DebugOverlayDialog::Create(drawer, [] {
        ui::FrameStats stats;
        stats.frame_time_ms = 16.67;
        stats.frames_per_second = 60;
        return stats;
    });
    ui::SetDebugStatusProvider([] {
        return std::vector<std::string>{"layers: 7 resolves, 12 draws", "cache: 3 shaders"};
    });
    for (int i = 0; i < 3; ++i) // an auto-sized window takes its size in its first frames
        test::DrawFrame(drawer);
    const ImGuiWindow* window = ImGui::FindWindowByName("Debug overlay");
    ASSERT_NE(window, nullptr);
    const ImRect r = window->Rect();
    EXPECT_TRUE(InsideThePicture(r))
        << r.Min.x << "," << r.Min.y << ".." << r.Max.x << "," << r.Max.y;
    EXPECT_GE(r.Min.y, kFiguresBottom) << "below the score, multiplier and lives";
    EXPECT_GT(r.Max.y - r.Min.y, 40.0f) << "its four lines";
    ui::SetDebugStatusProvider({});
}

// Without a scroll the settings overlay shows every flag: its list fits the
// window, which fits the picture.
TEST_F(OverlayLayoutTest, TheSettingsOverlayShowsEveryFlagWhole)
{
    test::KeepingDrawer drawer;
    auto dialog = ui::SettingsDialog::Create(drawer, "settings.toml");
    for (int i = 0; i < 3; ++i)
        test::DrawFrame(drawer);
    const ImGuiWindow* window = ImGui::FindWindowByName("Settings");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(InsideThePicture(window->Rect()));
    const ImGuiWindow* list = nullptr;
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->ParentWindow == window && (w->Flags & ImGuiWindowFlags_ChildWindow))
            list = w;
    ASSERT_NE(list, nullptr) << "the list of flags";
    EXPECT_EQ(list->ScrollMax.y, 0.0f) << "no row below the window's edge";
    EXPECT_EQ(list->ScrollMax.x, 0.0f) << "no value beyond its right edge";
}

} // namespace

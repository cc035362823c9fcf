#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "runtime/cvar/cvar.h"
#include "runtime/cvar/flag_value.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/log/logging.h"
#include "runtime/ui/dialogs.h"
#include "runtime/ui/key_binds.h"
#include "tests/runtime/ui/dialog_frames.h"
#include "tests/support/test_folder.h"

namespace {

using namespace vell;
using ::testing::HasSubstr;

// A flag of the test's own, changed at run time as the dialog changes one,
// and a log whose lines the test reads.
class SettingsSaveTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(cvar::RegisterFlag(
            cvar::MakeFlag("settings_test_count", "Test", "A number.", count_, 3)));
        ASSERT_EQ(cvar::SetFlag("settings_test_count", "8", cvar::FlagSource::Runtime),
                  cvar::SetResult::Applied);
        InitLoggingEarly();
        AddSink(sink);
    }
    void TearDown() override
    {
        cvar::SetConfigWriteHook(nullptr);
        cvar::UnregisterFlag("settings_test_count");
        InitLoggingEarly(); // drops the capture sink
    }
    // The log's lines at error level that say text.
    std::vector<std::string> ErrorsSaying(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const LogCaptureSink::Line& line : sink->Lines())
            if (line.level == spdlog::level::err && line.text.find(text) != std::string::npos)
                found.push_back(line.text);
        return found;
    }
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TestFolder folder{"vell-settings"};
    std::shared_ptr<LogCaptureSink> sink = std::make_shared<LogCaptureSink>();

  private:
    cvar::FlagValue<uint32_t> count_{0};
};

// A failed save shows the system's reason beside "Save" and logs it with the
// whole path; a save that works says where it went and logs no error.
TEST_F(SettingsSaveTest, SaysWhyTheFileCannotBeWrittenAndLogsIt)
{
    using S = cvar::ConfigWriteStep;
    struct Case {
        const char* name;
        S step;
        int error;
        std::string shown;
    };
    const Case cases[] = {
        {"a full disk", S::Write, ENOSPC,
         "settings.toml cannot be written: No space left on device"},
        {"a failing device", S::Sync, EIO, "settings.toml cannot be written: Input/output error"},
        {"a folder that takes no file", S::Open, EACCES,
         "settings.toml cannot be written: Permission denied"},
    };
    const std::string before = "# kept\nsettings_test_count = 3\n";
    const std::filesystem::path path = folder.Write("settings.toml", before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cvar::SetConfigWriteHook([&](S step) { return step == c.step ? c.error : 0; });
        EXPECT_EQ(ui::SaveSettings(path), c.shown);
        const std::string reason = c.shown.substr(c.shown.find(": ") + 2);
        EXPECT_THAT(
            ErrorsSaying("Cannot save the settings to " + path_to_utf8(path) + ": " + reason),
            ::testing::SizeIs(1));
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_THAT(folder.NamesEndingIn(".new"), ::testing::IsEmpty());
    }

    cvar::SetConfigWriteHook(nullptr);
    EXPECT_EQ(ui::SaveSettings(path), "Saved to " + path_to_utf8(path));
    EXPECT_EQ(ReadFile(path), "# kept\nsettings_test_count = 8\n");
    EXPECT_THAT(ErrorsSaying("Cannot save"), ::testing::SizeIs(3)) << "no more than before";
}

// A key binding's flag entered in the dialog takes only a key name: another
// text is refused with the words the start logs, the binding keeps its key
// (which still runs it) and a save leaves the file without it.
TEST_F(SettingsSaveTest, ABindingRefusesAnEnteredTextThatNamesNoKey)
{
    cvar::FlagValue<std::string> key{""};
    ASSERT_TRUE(
        cvar::RegisterFlag(cvar::MakeFlag("settings_test_bind", "Keys", "A key.", key, "F4")));
    int runs = 0;
    ui::RegisterBind("settings_test_bind", "F4", "Runs the test", [&] { ++runs; });
    struct Case {
        std::string entered;
        std::string shown;
        std::string key; // in force after it
    };
    const Case cases[] = {
        {"F10F9",
         "Key binding settings_test_bind: 'F10F9' is not a key name (such as F3, Backtick or "
         "K); it keeps F4",
         "F4"},
        {"",
         "Key binding settings_test_bind: '' is not a key name (such as F3, Backtick or K); "
         "it keeps F4",
         "F4"},
        {"f9", "settings_test_bind = f9", "f9"},
        {"Backtick F3",
         "Key binding settings_test_bind: 'Backtick F3' is not a key name (such as F3, Backtick "
         "or K); it keeps f9",
         "f9"},
    };
    const std::filesystem::path path = folder.Write("settings.toml", "# kept\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered);
        EXPECT_EQ(ui::ApplySetting("settings_test_bind", c.entered), c.shown);
        EXPECT_EQ(cvar::GetFlag("settings_test_bind"), c.key);
        runs = 0;
        ui::KeyEvent event;
        event.key = c.key;
        EXPECT_TRUE(ui::ProcessKeyEvent(event));
        EXPECT_EQ(runs, 1) << "the key in force runs the binding";
        ASSERT_EQ(ui::SaveSettings(path), "Saved to " + path_to_utf8(path));
        const std::string saved = ReadFile(path);
        EXPECT_THAT(saved, ::testing::Not(HasSubstr("F10F9")));
        if (c.key == "F4") {
            EXPECT_THAT(saved, ::testing::Not(HasSubstr("settings_test_bind")));
        } else {
            EXPECT_THAT(saved, HasSubstr("settings_test_bind = \"f9\"\n"));
        }
    }
    ui::UnregisterBind("settings_test_bind");
    cvar::UnregisterFlag("settings_test_bind");
}

// The dialog's "Save" button saves through the same path: a full disk is
// logged, and once there is room again the file is written.
TEST_F(SettingsSaveTest, TheDialogsSaveButtonSavesTheFlags)
{
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    const std::filesystem::path path = folder.path() / "settings.toml";
    test::KeepingDrawer drawer;
    auto dialog = ui::SettingsDialog::Create(drawer, path);
    test::DrawFrame(drawer);
    test::DrawFrame(drawer);
    const ImGuiWindow* window = ImGui::FindWindowByName("Settings");
    ASSERT_NE(window, nullptr);
    // "Save" is the first thing in the window.
    const ImVec2 save(window->DC.CursorStartPos.x + 8, window->DC.CursorStartPos.y + 8);
    auto click = [&] {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = save;
        test::DrawFrame(drawer);
        io.MouseDown[0] = true;
        test::DrawFrame(drawer);
        io.MouseDown[0] = false;
        test::DrawFrame(drawer);
    };

    cvar::SetConfigWriteHook([](cvar::ConfigWriteStep step) {
        return step == cvar::ConfigWriteStep::Write ? ENOSPC : 0;
    });
    click();
    EXPECT_THAT(ErrorsSaying("Cannot save the settings to " + path_to_utf8(path) +
                             ": No space left on device"),
                ::testing::SizeIs(1));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_THAT(folder.NamesEndingIn(".new"), ::testing::IsEmpty());

    cvar::SetConfigWriteHook(nullptr);
    click();
    EXPECT_THAT(ReadFile(path), HasSubstr("settings_test_count = 8\n"));

    dialog.reset();
    ImGui::DestroyContext();
}

} // namespace

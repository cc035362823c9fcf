// The overlay dialogs the application owns: the debug overlay, the console,
// the settings dialog, the achievements overlay and the achievement toast.
// Each draws in the frames of the ImGui drawer it was made with, from its
// creation to its deletion.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/kernel/system_dialogs.h"
#include "runtime/ui/presenter.h"

namespace vell {
class LogCaptureSink;
class Runtime;
namespace kernel {
class AchievementManager;
struct AchievementEvent;
} // namespace kernel
} // namespace vell

namespace vell::ui {

class ImGuiDrawer;
class WindowedAppContext;

using FrameStatsProvider = std::function<FrameStats()>;

class ImGuiDialog {
  public:
    virtual ~ImGuiDialog() = default;
    // UI thread, inside the drawer's frame.
    virtual void Draw() = 0;
};

// Frame time and rate (from the provider when there is one, else from the
// presenter) and the game's status lines.
class DebugOverlayDialog : public ImGuiDialog {
  public:
    static std::unique_ptr<DebugOverlayDialog> Create(ImGuiDrawer& drawer,
                                                      FrameStatsProvider provider);
    virtual void SetFrameStatsProvider(FrameStatsProvider provider) = 0;
};

// The captured log lines, scrollable, filtered by level and text.
class ConsoleDialog : public ImGuiDialog {
  public:
    static std::unique_ptr<ConsoleDialog> Create(ImGuiDrawer& drawer,
                                                 std::shared_ptr<LogCaptureSink> sink);
};

// Every flag with its value; a change applies at once (or, for a flag read
// only while the program starts, at the next start, which the dialog says) and
// can be saved to the configuration file.
class SettingsDialog : public ImGuiDialog {
  public:
    static std::unique_ptr<SettingsDialog> Create(ImGuiDrawer& drawer,
                                                  std::filesystem::path config_path);
};

// What the settings dialog does with a value entered for a flag: sets it (a
// run-time change) and gives the line the dialog shows (cvar::DescribeChange).
// A key binding's flag takes only a key name: another text is refused, with
// the words the start logs for it, and the binding keeps its key.
std::string ApplySetting(std::string_view name, std::string_view value);

// What the settings dialog's "Save" does: writes the flags to the
// configuration file (cvar::SaveConfig) and gives the line the dialog shows,
// "Saved to <file>", or "<file's name> cannot be written: <reason>", which is
// also logged with the whole path.
std::string SaveSettings(const std::filesystem::path& config_path);

// The awards of the signed-in profile.
class AchievementsOverlayDialog : public ImGuiDialog {
  public:
    static std::unique_ptr<AchievementsOverlayDialog>
    Create(ImGuiDrawer& drawer, Runtime& runtime, kernel::AchievementManager& achievements);
};

// Shows each award as it is unlocked, for a few seconds.
class AchievementNotificationDialog : public ImGuiDialog {
  public:
    // Any thread.
    virtual void OnAchievement(const kernel::AchievementEvent& event) = 0;
};

class AchievementToastDialog : public AchievementNotificationDialog {
  public:
    static std::unique_ptr<AchievementToastDialog> Create(ImGuiDrawer& drawer);
};

// A line of the system's status at the foot of the window (the player's
// saves being read), drawn while its text is not empty.
class StatusLineDialog : public ImGuiDialog {
  public:
    static std::unique_ptr<StatusLineDialog> Create(ImGuiDrawer& drawer);
    // Any thread; empty text draws nothing.
    virtual void SetText(const std::string& text) = 0;
};

// Shows the system's dialogs (sign-in, awards, player card, storage device)
// over the game, one at a time, until the player picks one of the choices or
// closes the dialog. changed runs on the UI thread whenever a dialog opens or
// closes.
class SystemDialogOverlay : public kernel::SystemDialogHost {
  public:
    static std::unique_ptr<SystemDialogOverlay>
    Create(ImGuiDrawer& drawer, WindowedAppContext& context, std::function<void()> changed);
    // True while a dialog is shown. UI thread.
    virtual bool open() const = 0;
};

// Lines the game's layers publish for the debug overlay (its error slot, for
// one). The provider runs on the UI thread while the overlay draws.
using DebugStatusProvider = std::function<std::vector<std::string>()>;
void SetDebugStatusProvider(DebugStatusProvider provider);

} // namespace vell::ui

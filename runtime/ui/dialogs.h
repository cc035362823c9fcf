// The overlay dialogs the application owns: the debug overlay, the console,
// the settings dialog, the achievements overlay and the achievement toast.
#pragma once

#include <functional>

namespace vell::ui {

// What the debug overlay shows about the frames presented lately.
struct FrameStats {
    double frame_time_ms = 0;
    double frames_per_second = 0;
};
using FrameStatsProvider = std::function<FrameStats()>;

class ImGuiDialog {
  public:
    virtual ~ImGuiDialog() = default;
};

class DebugOverlayDialog : public ImGuiDialog {
  public:
    virtual void SetFrameStatsProvider(FrameStatsProvider provider) = 0;
};

class ConsoleDialog : public ImGuiDialog {};
class SettingsDialog : public ImGuiDialog {};
class AchievementsOverlayDialog : public ImGuiDialog {};
class AchievementNotificationDialog : public ImGuiDialog {};

} // namespace vell::ui

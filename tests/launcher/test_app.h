// A VellApp whose later start-up steps are scripted and which can be handed a
// complete set of fakes, as if presentation and runtime had been set up.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "fakes.h"
#include "launcher/vell_app.h"

namespace vell::launcher::test {

// The Install methods fill the base class's members directly, and the overrides write to the
// journal, so a test can check the order of steps. The journal is held by reference and must
// outlive the application, whose destructor still writes to it.
class TestApp : public VellApp {
  public:
    TestApp(ui::WindowedAppContext& context, Journal& journal, std::string name = "quorvandelle")
        : VellApp(context, name, g_PPCImageInfo, ""), journal_(journal)
    {
    }
    // This body runs before the base class is destroyed, so whatever VellApp still owns is
    // released after this entry.
    ~TestApp() override { journal_.push_back("app deleted"); }

    FakeWindow& InstallWindow()
    {
        window_ = std::make_unique<FakeWindow>(journal_, &window_deleted_);
        return static_cast<FakeWindow&>(*window_);
    }
    void InstallRuntime() { runtime_ = std::make_unique<FakeRuntime>(journal_); }
    void InstallDebugOverlay() { debug_overlay_ = std::make_unique<FakeDebugOverlay>(journal_); }
    void SetClosing() { closing_ = true; }

    // Everything a started application owns. The waiter thread notes whether
    // the window still existed when it finished.
    void InstallEverything(bool with_waiter = true)
    {
        graphics_system_ = std::make_unique<FakeGraphicsSystem>(journal_);
        runtime_ = std::make_unique<FakeRuntime>(journal_);
        window_ = std::make_unique<FakeWindow>(journal_, &window_deleted_);
        immediate_drawer_ = std::make_unique<FakeImmediateDrawer>(journal_);
        imgui_drawer_ = std::make_unique<FakeImGuiDrawer>(journal_);
        debug_overlay_ = std::make_unique<FakeDebugOverlay>(journal_);
        console_ = std::make_unique<FakeDialog<ui::ConsoleDialog>>(journal_, "console");
        settings_ = std::make_unique<FakeDialog<ui::SettingsDialog>>(journal_, "settings");
        achievements_overlay_ = std::make_unique<FakeDialog<ui::AchievementsOverlayDialog>>(
            journal_, "achievements overlay");
        achievement_toast_ = std::make_shared<FakeToast>(journal_);
        achievement_callback_id_ = 42;
        if (!with_waiter)
            return;
        // The 50 ms give a shutdown that does not wait for this thread time to delete the window
        // first, which leaves waiter_saw_window_ false. The thread uses this object, so it must be
        // joined before the object goes.
        waiter_thread_ = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            waiter_saw_window_ = !window_deleted_.load();
        });
    }

    FakeDebugOverlay* debug_overlay()
    {
        // The cast holds only for an overlay put in by an Install method; with none installed the
        // result is null.
        return static_cast<FakeDebugOverlay*>(debug_overlay_.get());
    }
    // Also true when no waiter was ever started, as after InstallEverything(false).
    bool waiter_joined() const { return !waiter_thread_.joinable(); }
    const ui::FrameStatsProvider& frame_stats_provider() const { return frame_stats_provider_; }

    // Scripted later steps.
    bool SetupPresentation() override
    {
        journal_.push_back("setup presentation");
        return presentation_succeeds;
    }
    bool ConstructRuntime(PathConfig paths) override
    {
        // The game path is part of the entry, so a test can tell which paths arrived here.
        journal_.push_back("construct runtime " + paths.game_data_root.string());
        return runtime_succeeds;
    }
    void LaunchModule() override
    {
        journal_.push_back("launch");
        // The quit is deferred so that the launch step can return before the loop is told to end.
        app_context().CallInUIThreadDeferred([this] { app_context().QuitFromUIThread(); });
    }
    std::optional<PathConfig> ResolvePaths(const PathConfig& paths, ResumeCallback resume) override
    {
        if (!paths_later)
            return VellApp::ResolvePaths(paths, resume);
        journal_.push_back("paths later");
        // Both values are captured by copy, as the call may run after this method has returned.
        // The nullopt below means that the paths arrive through resume instead.
        app_context().CallInUIThread([paths, resume] { resume(paths); });
        return std::nullopt;
    }
    void OnShutdown() override { journal_.push_back("on shutdown"); }

    // The paths as SetupEnvironment computed them, before the hook's change.
    void AdjustPaths(PathConfig& paths) override
    {
        // Copied before the override below, so computed_paths keeps the default configuration
        // file.
        computed_paths = paths;
        if (config_file)
            paths.config_file = *config_file;
    }

    bool presentation_succeeds = true;
    bool runtime_succeeds = true;
    bool paths_later = false;
    std::optional<std::filesystem::path> config_file;
    PathConfig computed_paths;
    // Atomic because the waiter thread reads it while another thread may be deleting the window.
    std::atomic<bool> window_deleted_{false};
    std::atomic<bool> waiter_saw_window_{false};

  protected:
    Journal& journal_;
};

} // namespace vell::launcher::test

// The application object: carries every start-up step of the launcher, owns the
// window, overlays and runtime, and shuts them down in a fixed order.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "generated/default/quorvandelle_pch.h"
#include "launcher/path_config.h"
#include "runtime/core/runtime.h"
#include "runtime/gpu/graphics_system.h"
#include "runtime/host/filesystem.h"
#include "runtime/log/log_capture_sink.h"
#include "runtime/ui/dialogs.h"
#include "runtime/ui/drawers.h"
#include "runtime/ui/window.h"
#include "runtime/ui/windowed_app.h"

struct ImFontAtlas;
struct ImGuiStyle;

namespace vell::launcher {

class VellApp : public ui::WindowedApp, public ui::WindowListener, public ui::WindowInputListener {
  public:
    using ResumeCallback = std::function<void(PathConfig)>;
    using AudioFactory = RuntimeConfig::AudioFactory;
    using InputFactory = RuntimeConfig::InputFactory;
    using KernelInitializer = RuntimeConfig::KernelInitializer;

    VellApp(ui::WindowedAppContext& context, std::string_view name, const PPCImageInfo& image_info,
            std::string_view description);
    ~VellApp() override;

    bool InitializeApp() override;
    void ShutdownApp() override;

    // Hooks for a derived application; here they do nothing (or answer at once).
    virtual void ProvideGraphicsSystem(std::unique_ptr<gpu::GraphicsSystem>& graphics_system);
    virtual void AdjustEntryImagePath(std::string& entry_path);
    virtual void OnRuntimeConstructed();
    virtual void OnOverlaysReady(ui::ImGuiDrawer& drawer);
    virtual void OnShutdown();
    virtual void AdjustPaths(PathConfig& paths);
    // Paths now, or nothing when they arrive later through the callback.
    virtual std::optional<PathConfig> ResolvePaths(const PathConfig& paths, ResumeCallback resume);
    virtual void ConfigureFonts(ImFontAtlas& atlas);
    virtual void ConfigureStyle(ImGuiStyle& style, ui::OverlayStyle& overlay_style);
    virtual void OnLoggingReady();
    virtual void OnImageLoaded();
    virtual void OnBeforeLaunch();
    virtual void OnGuestThreadPrepared(kernel::GuestThread& thread);
    virtual void OnModuleExited(kernel::GuestThread& thread);
    virtual std::unique_ptr<ui::ImmediateDrawer> CreateFallbackDrawer();
    virtual void OnScaledSizeChanged(uint32_t width, uint32_t height);
    virtual void OnPixelSizeChanged(uint32_t width, uint32_t height, ui::UIEvent& event);
    virtual bool HandleWindowEventA(ui::UIEvent& event);
    virtual void OnWindowStateChanged(bool on);
    virtual void OnScaleChanged(float ratio);
    virtual void HandleWindowEventB(ui::UIEvent& event);
    virtual void HandleWindowEventC(ui::UIEvent& event);

    virtual std::unique_ptr<ui::AchievementsOverlayDialog> CreateAchievementsOverlay();
    virtual std::unique_ptr<ui::AchievementNotificationDialog> CreateAchievementToast();
    virtual bool SetupEnvironment();
    virtual bool ConstructRuntime(PathConfig paths);
    virtual bool SetupPresentation();
    virtual void LaunchModule();
    // The title's first thread prepared and resumed, once the services' steps
    // before the title ran (on the thread that ran them).
    void StartTitle();

    // Window events: each passes on to the hooks above.
    void OnClosing(ui::UIEvent& event) override;
    bool OnWindowEventA(ui::UIEvent& event) override;
    void OnWindowResized(ui::UIEvent& event) override;
    void OnWindowScaleEvent(ui::UIEvent& event) override;
    void OnWindowStateOn(ui::UIEvent& event) override;
    void OnWindowStateOff(ui::UIEvent& event) override;
    void OnWindowEventB(ui::UIEvent& event) override;
    void OnWindowEventC(ui::UIEvent& event) override;
    void HandleKeyEvent(ui::KeyEvent& event) override;

    void SetFrameStatsProvider(ui::FrameStatsProvider provider);
    // The achievement manager of the runtime's kernel state; null before the
    // runtime is set up.
    kernel::AchievementManager* achievement_manager() const;
    // The callback handed to ResolvePaths: builds the runtime from the paths and
    // launches, unless the window is closing.
    ResumeCallback MakeResumeCallback();

    const PPCImageInfo& image_info() const { return image_info_; }
    const PathConfig& paths() const { return paths_; }
    const std::filesystem::path& game_data_root() const { return game_data_root_; }
    const std::filesystem::path& user_data_root() const { return user_data_root_; }
    const std::filesystem::path& update_data_root() const { return update_data_root_; }
    const std::filesystem::path& cache_root() const { return cache_root_; }
    const std::filesystem::path& metadata_root() const { return metadata_root_; }
    const std::filesystem::path& config_path() const { return config_path_; }
    const std::shared_ptr<LogCaptureSink>& capture_sink() const { return capture_sink_; }
    bool closing() const { return closing_.load(); }
    int ExitCode() const override { return exit_code_.load(); }
    // The title ended with a failure: logged with its reason, shown in a
    // message box, and the program's exit code becomes 1. Any thread.
    void ReportTitleFailure(uint32_t title_exit_code);

    // The overlays, each null while closed.
    ui::Window* window() const { return window_.get(); }
    ui::ImGuiDrawer* imgui_drawer() const { return imgui_drawer_.get(); }
    ui::DebugOverlayDialog* debug_overlay() const { return debug_overlay_.get(); }
    ui::ConsoleDialog* console() const { return console_.get(); }
    ui::SettingsDialog* settings() const { return settings_.get(); }
    ui::AchievementsOverlayDialog* achievements_overlay() const
    {
        return achievements_overlay_.get();
    }
    Runtime* runtime() const { return runtime_.get(); }

  protected:
    // Builds the ImGui drawer, the debug overlay when asked for, and the key
    // bindings that toggle the dialogs.
    void SetupOverlays(ui::Presenter* presenter, ui::ImmediateDrawer* immediate_drawer);
    void ToggleDebugOverlay();
    void ToggleConsole();
    void ToggleSettings();
    void ToggleAchievements();
    // True while no dialog is open, or while none of them has the keyboard:
    // the game's keyboard input is taken then. Any thread.
    bool GameInputActive() const;
    // Records whether a dialog is open, for GameInputActive on other threads.
    void NoteDialogs();

    // Fields are declared in the order the application is laid out; members
    // are destroyed in reverse, which is the order of release the application
    // relies on (dialogs before the drawers, the window before the runtime).
    PPCImageInfo image_info_;
    PathConfig paths_;
    std::unique_ptr<gpu::GraphicsSystem> graphics_system_;
    std::string gpu_plugin_;
    AudioFactory audio_factory_;
    InputFactory input_factory_;
    KernelInitializer kernel_initializer_;
    bool config_flag_ = false;
    std::filesystem::path game_data_root_;
    std::filesystem::path user_data_root_;
    std::filesystem::path update_data_root_;
    std::filesystem::path cache_root_;
    std::filesystem::path metadata_root_;
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<ui::Window> window_;
    std::thread waiter_thread_;
    // Runs the services' steps before the title starts (kernel/title_start.h),
    // then starts the title; joined before anything else at the shutdown.
    std::thread title_start_thread_;
    std::atomic<bool> title_start_done_{false}; // its steps and the start have returned
    std::atomic<bool> closing_{false};
    std::unique_ptr<ui::ImmediateDrawer> immediate_drawer_;
    std::unique_ptr<ui::ImGuiDrawer> imgui_drawer_;
    std::shared_ptr<LogCaptureSink> capture_sink_;
    std::unique_ptr<ui::DebugOverlayDialog> debug_overlay_;
    std::unique_ptr<ui::ConsoleDialog> console_;
    std::unique_ptr<ui::SettingsDialog> settings_;
    std::unique_ptr<ui::AchievementsOverlayDialog> achievements_overlay_;
    std::shared_ptr<ui::AchievementNotificationDialog> achievement_toast_;
    std::shared_ptr<ui::StatusLineDialog> status_line_;
    // The host of the system's dialogs while the overlays exist.
    std::unique_ptr<ui::SystemDialogOverlay> system_dialogs_;
    uint64_t achievement_callback_id_ = 0;
    ui::FrameStatsProvider frame_stats_provider_;
    std::filesystem::path config_path_;
    // The change callback of the "fullscreen" flag, removed with the application.
    uint64_t fullscreen_callback_id_ = 0;
    std::atomic<bool> dialogs_open_{false};
    std::atomic<bool> system_dialog_open_{false};
    std::atomic<int> exit_code_{0};
    // Held from the runtime's construction to the end of the process.
    filesystem::FolderLock user_data_lock_;
};

// The waiter thread's body: waits for the title's main thread to end, then
// ends the UI loop unless the window is closing.
void TitleWaiterThread(VellApp& app, kernel::ObjectRef<kernel::GuestThread> thread);

} // namespace vell::launcher

// The second start-up step: the GPU plugin, the window, the overlays and the
// key bindings that toggle them.
#include <fmt/format.h>

#include "launcher/build_stamp.h"
#include "launcher/launcher_flags.h"
#include "launcher/vell_app.h"
#include "runtime/audio/sdl/sdl_audio_system.h"
#include "runtime/cvar/registry.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/input/sdl/sdl_input.h"
#include "runtime/kernel/status.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/system/gpu_plugin.h"
#include "runtime/ui/key_binds.h"
#include "runtime/ui/message_box.h"

namespace vell::launcher {
namespace {

constexpr uint32_t kWindowWidth = 1280;
constexpr uint32_t kWindowHeight = 720;
// Where the ImGui drawer hears key presses among the window's input listeners:
// before the application, so that keys typed into a dialog stay there.
constexpr int kImGuiInputOrder = 64;

} // namespace

// The graphics system comes first, since the overlays and the window take their presenter from it.
// Returning false marks a failed plugin load, graphics setup or window creation; missing overlays
// do not fail the step.
bool VellApp::SetupPresentation()
{
    // The plugin name, the two factories and the kernel initializer are only stored here.
    // ConstructRuntime later moves them into the RuntimeConfig, so nothing is created from the
    // factories at this point.
    gpu_plugin_ = gpu_plugin();
    audio_factory_ = [](kernel::FunctionDispatcher& dispatcher) {
        return audio::sdl::SDLAudioSystem::Create(dispatcher);
    };
    input_factory_ = [](bool controllers_only) {
        return input::CreateDefaultInputSystem(controllers_only);
    };
    kernel_initializer_ = &kernel::InitializeKernel;

    // A graphics system set by this hook takes precedence: the plugin is loaded only while the
    // pointer is still null. With no system and an empty plugin name it stays null, which is no
    // error and leads to the fallback drawer below.
    ProvideGraphicsSystem(graphics_system_);
    if (!graphics_system_ && !gpu_plugin_.empty()) {
        graphics_system_ = system::LoadGpuPlugin(gpu_plugin_, "any");
        if (!graphics_system_) {
            const std::string text =
                fmt::format("Failed to load GPU plugin '{}'. See log for details.", gpu_plugin_);
            Log(logcat::Core(), spdlog::level::err, "{}", text);
            ShowSimpleMessageBox(MessageBoxKind::Error, text);
            return false;
        }
    }
    if (graphics_system_) {
        const uint32_t status = graphics_system_->SetupPresentation(app_context());
        if (status::Failed(status)) {
            Log(logcat::Core(), spdlog::level::err, "Graphics presentation setup failed: {:08X}",
                status);
            return false;
        }
    }

    window_ = ui::Window::Create(app_context(), name(), kWindowWidth, kWindowHeight);
    if (!window_) {
        Log(logcat::Core(), spdlog::level::err, "Failed to create window");
        return false;
    }
    // An empty result falls back to the application name, and the stamp is added after that
    // choice. A title "Demo" with the stamp "42" becomes "Demo [42]".
    std::string title = ShownWindowTitle(window_title());
    if (title.empty())
        title = name();
    if (window_title_build_stamp())
        title += " [" + BuildStamp() + "]";
    window_->SetTitle(title);
    window_->AddListener(this);
    window_->AddInputListener(this, 0);
    if (cvar::fullscreen())
        window_->SetFullscreen(true);
    // The new value arrives as text: exactly "1", "yes" or "true" turns fullscreen on, and other
    // text turns it off. The flag's starting value is applied separately, just above.
    fullscreen_callback_id_ = cvar::RegisterChangeCallback(
        "fullscreen", [this](std::string_view, std::string_view value) {
            if (window_)
                window_->SetFullscreen(value == "1" || value == "yes" || value == "true");
        });
    // Opened only once the title, the listeners and the fullscreen state are in place, so the
    // listeners are there for whatever opening the window reports.
    window_->Open();

    if (!graphics_system_) {
        immediate_drawer_ = CreateFallbackDrawer();
        if (immediate_drawer_)
            SetupOverlays(nullptr, immediate_drawer_.get());
    } else if (ui::Presenter* presenter = graphics_system_->presenter()) {
        if (gpu::DrawerProvider* provider = graphics_system_->drawer_provider()) {
            immediate_drawer_ = provider->CreateImmediateDrawer();
            if (immediate_drawer_) {
                immediate_drawer_->SetPresenter(presenter);
                SetupOverlays(presenter, immediate_drawer_.get());
            }
        }
        // The window gets its presenter even when no drawer provider or immediate drawer was
        // found; the title can then be shown without overlays.
        window_->SetPresenter(presenter);
    }
    return true;
}

void VellApp::SetupOverlays(ui::Presenter* presenter, ui::ImmediateDrawer* immediate_drawer)
{
    // Destroyed before the new one is created; plain assignment would build the new drawer while
    // the old one still existed.
    imgui_drawer_.reset();
    imgui_drawer_ = ui::ImGuiDrawer::Create(
        *window_, kImGuiInputOrder, [this](ImFontAtlas& atlas) { ConfigureFonts(atlas); },
        [this](ImGuiStyle& style, ui::OverlayStyle& overlay_style) {
            ConfigureStyle(style, overlay_style);
        });
    if (!imgui_drawer_)
        return;
    imgui_drawer_->SetPresenter(presenter);
    imgui_drawer_->SetImmediateDrawer(immediate_drawer);
    if (cvar::show_debug_overlay())
        debug_overlay_ = ui::DebugOverlayDialog::Create(*imgui_drawer_, frame_stats_provider_);
    // The system's dialogs need a screen the player sees; without one the
    // system layer answers them itself.
    if (presenter) {
        system_dialogs_ = ui::SystemDialogOverlay::Create(*imgui_drawer_, app_context(),
                                                          [this] { NoteDialogs(); });
        // The host is a borrowed pointer; system_dialogs_ keeps the ownership.
        kernel::SetSystemDialogHost(system_dialogs_.get());
    }
    // Needed here because the debug overlay may already have been opened by its flag, before any
    // toggle has run.
    NoteDialogs();

    ui::RegisterBind("bind_debug_overlay", "F3", "Toggle debug overlay",
                     [this] { ToggleDebugOverlay(); });
    ui::RegisterBind("bind_console", "Backtick", "Toggle console overlay",
                     [this] { ToggleConsole(); });
    ui::RegisterBind("bind_settings", "F4", "Toggle settings overlay",
                     [this] { ToggleSettings(); });
    ui::RegisterBind("bind_achievements", "F7", "Toggle achievements overlay",
                     [this] { ToggleAchievements(); });
    OnOverlaysReady(*imgui_drawer_);
}

// The pointer itself is the open state: resetting it closes the overlay and creating it opens it.
// Each toggle ends with NoteDialogs, without which GameInputActive would go by stale flags.
void VellApp::ToggleDebugOverlay()
{
    if (debug_overlay_)
        debug_overlay_.reset();
    else if (imgui_drawer_)
        debug_overlay_ = ui::DebugOverlayDialog::Create(*imgui_drawer_, frame_stats_provider_);
    NoteDialogs();
}

// The console is given the sink that SetupEnvironment attached to logging, so that step has to run
// first.
void VellApp::ToggleConsole()
{
    if (console_)
        console_.reset();
    else if (imgui_drawer_)
        console_ = ui::ConsoleDialog::Create(*imgui_drawer_, capture_sink_);
    NoteDialogs();
}

void VellApp::ToggleSettings()
{
    if (settings_)
        settings_.reset();
    else if (imgui_drawer_)
        settings_ = ui::SettingsDialog::Create(*imgui_drawer_, config_path_);
    NoteDialogs();
}

void VellApp::ToggleAchievements()
{
    // Creation can yield null, for instance before the runtime exists. The overlay then stays
    // closed and the next key press tries again.
    if (achievements_overlay_)
        achievements_overlay_.reset();
    else
        achievements_overlay_ = CreateAchievementsOverlay();
    NoteDialogs();
}

void VellApp::NoteDialogs()
{
    const bool system_dialog = system_dialogs_ && system_dialogs_->open();
    // Stored before dialogs_open_, while GameInputActive loads the two in the opposite order. A
    // reader that sees dialogs_open_ turned on by this call therefore also sees the matching
    // system dialog state.
    system_dialog_open_.store(system_dialog);
    dialogs_open_.store(debug_overlay_ || console_ || settings_ || achievements_overlay_ ||
                        system_dialog);
}

// ConstructRuntime installs this as the input system's active callback. With the console open but
// no widget in use it returns true and the game keeps its input; while text is typed there it
// returns false.
bool VellApp::GameInputActive() const
{
    if (!dialogs_open_.load())
        return true;
    // A system dialog stands over the game as the system's own screen: the
    // keyboard is its alone while it is open, so the key that answers it
    // (Enter on Close, or Escape) never acts in the game too.
    if (system_dialog_open_.load())
        return false;
    // ImGui asks for the keyboard while a dialog's text field or other widget
    // is in use (WantCaptureKeyboard).
    return !(imgui_drawer_ && imgui_drawer_->WantsKeyboard());
}

std::unique_ptr<ui::AchievementsOverlayDialog> VellApp::CreateAchievementsOverlay()
{
    kernel::AchievementManager* achievements = achievement_manager();
    if (!runtime_ || !achievements || !imgui_drawer_ || !immediate_drawer_)
        return nullptr;
    return ui::AchievementsOverlayDialog::Create(*imgui_drawer_, *runtime_, *achievements);
}

// LaunchModule keeps the result. On null it registers no achievement callback, and a later launch
// call asks again.
std::unique_ptr<ui::AchievementNotificationDialog> VellApp::CreateAchievementToast()
{
    if (!imgui_drawer_ || !immediate_drawer_ || !runtime_)
        return nullptr;
    return ui::AchievementToastDialog::Create(*imgui_drawer_);
}

// The manager is borrowed from the runtime's kernel state and ConstructRuntime can replace the
// runtime, so callers fetch it anew and check for null.
kernel::AchievementManager* VellApp::achievement_manager() const
{
    kernel::KernelState* kernel = runtime_ ? runtime_->kernel_state() : nullptr;
    return kernel ? kernel->achievement_manager() : nullptr;
}

} // namespace vell::launcher

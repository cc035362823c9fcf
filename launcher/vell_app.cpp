#include "launcher/vell_app.h"

#include <unistd.h>

#include "runtime/cvar/registry.h"
#include "runtime/kernel/player_notice.h"
#include "runtime/kernel/program_end.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/memory/resident.h"
#include "runtime/ui/key_binds.h"

namespace vell::launcher {
namespace {

// The overlay key bindings, removed again by ShutdownApp.
constexpr const char* kBindNames[] = {"bind_debug_overlay", "bind_console", "bind_settings",
                                      "bind_achievements"};

// ceil(value x numerator / denominator) in unsigned integers; a window that
// reports no scale at all (both 0) is taken as unscaled.
uint32_t ScaleUp(uint32_t value, uint32_t numerator, uint32_t denominator)
{
    if (denominator == 0)
        return value;
    return static_cast<uint32_t>((uint64_t(value) * numerator + denominator - 1) / denominator);
}

// Where the memory went (at debug level), while the guest memory is still
// there to count. Counting the guest pages takes a few milliseconds, so it is
// done only when the line is logged.
void LogResidentMemory()
{
    spdlog::logger* logger = GetLoggerRaw(logcat::Core());
    if (!logger || !logger->should_log(spdlog::level::debug))
        return;
    constexpr double kMiB = 1.0 / (1 << 20);
    Log(logcat::Core(), spdlog::level::debug,
        "Resident memory: peak {:.1f} MiB, now {:.1f} MiB, of it guest memory {:.1f} MiB",
        double(PeakResidentBytes()) * kMiB, double(CurrentResidentBytes()) * kMiB,
        GuestMemory::HasCurrent() ? double(GuestResidentBytes(Memory())) * kMiB : 0.0);
}

} // namespace

VellApp::VellApp(ui::WindowedAppContext& context, std::string_view name,
                 const PPCImageInfo& image_info, std::string_view description)
    : ui::WindowedApp(context, name, description), image_info_(image_info)
{
}

VellApp::~VellApp()
{
    if (fullscreen_callback_id_ != 0)
        cvar::UnregisterChangeCallback(fullscreen_callback_id_);
}

bool VellApp::InitializeApp()
{
    // A closed window ends the process without the shutdown: where the memory
    // went is logged as the title is terminated.
    kernel::ProgramEndSteps().set(this, &LogResidentMemory);
    if (!SetupEnvironment())
        return false;
    if (!SetupPresentation())
        return false;
    std::optional<PathConfig> paths = ResolvePaths(paths_, MakeResumeCallback());
    if (!paths)
        return true; // the resume callback finishes the start later
    if (!ConstructRuntime(std::move(*paths)))
        return false;
    LaunchModule();
    return true;
}

void VellApp::ShutdownApp()
{
    kernel::ProgramEndSteps().remove(this);
    // The services' steps before the title end within their bounds.
    if (title_start_thread_.joinable())
        title_start_thread_.join();
    LogResidentMemory();
    kernel::SetPlayerNoticeHandler({});
    OnShutdown();
    for (const char* name : kBindNames)
        ui::UnregisterBind(name);
    if (achievement_callback_id_ != 0) {
        if (kernel::KernelState* kernel = runtime_ ? runtime_->kernel_state() : nullptr) {
            if (kernel::AchievementManager* achievements = kernel->achievement_manager())
                achievements->UnregisterCallback(achievement_callback_id_);
        }
        achievement_callback_id_ = 0;
    }
    achievement_toast_.reset();
    kernel::SetPlayerStatusHandler({});
    status_line_.reset();
    if (system_dialogs_) {
        kernel::SetSystemDialogHost(nullptr);
        system_dialogs_.reset();
    }
    achievements_overlay_.reset();
    settings_.reset();
    console_.reset();
    debug_overlay_.reset();
    if (imgui_drawer_) {
        imgui_drawer_->SetPresenter(nullptr);
        imgui_drawer_->SetImmediateDrawer(nullptr);
        imgui_drawer_.reset();
    }
    if (immediate_drawer_) {
        immediate_drawer_->SetPresenter(nullptr);
        immediate_drawer_.reset();
    }
    if (runtime_) {
        runtime_->SetWindow(nullptr);
        runtime_->SetImGuiDrawer(nullptr);
    }
    if (waiter_thread_.joinable())
        waiter_thread_.join();
    // The window outlives every thread that presents into it: the title's
    // threads end with the runtime, and the drawing thread with the thread
    // that attached the back end (letting go of the context it holds on the
    // window); only then does the presenter leave the window and the window
    // go. A frame presented into a destroyed window is an X error, which ends
    // the process with exit code 1. The graphics system, and so the
    // presenter, stays until the window has let go of it.
    std::unique_ptr<gpu::GraphicsSystem> graphics =
        runtime_ ? runtime_->ReleaseGraphicsSystem() : nullptr;
    runtime_.reset();
    if (window_) {
        window_->SetPresenter(nullptr);
        window_->RemoveInputListener(this);
        window_->RemoveListener(this);
        window_.reset();
    }
    graphics.reset();
}

VellApp::ResumeCallback VellApp::MakeResumeCallback()
{
    return [this](PathConfig paths) {
        if (closing_.load())
            return;
        if (ConstructRuntime(std::move(paths)))
            LaunchModule();
        else
            app_context().QuitFromUIThread();
    };
}

void VellApp::SetFrameStatsProvider(ui::FrameStatsProvider provider)
{
    frame_stats_provider_ = std::move(provider);
    if (debug_overlay_)
        debug_overlay_->SetFrameStatsProvider(frame_stats_provider_);
}

void VellApp::OnClosing(ui::UIEvent&)
{
    Log(logcat::Core(), spdlog::level::info, "Window closing, shutting down...");
    closing_.store(true);
    if (kernel::KernelState* kernel = runtime_ ? runtime_->kernel_state() : nullptr)
        kernel->TerminateTitle();
    if (runtime_)
        runtime_->LogMixSummary();
    // The thread that started the title is done with, or ends with the
    // process (its steps before the title may still run): either way nothing
    // waits for it.
    if (title_start_thread_.joinable()) {
        if (title_start_done_.load())
            title_start_thread_.join();
        else
            title_start_thread_.detach();
    }
    Log(logcat::Core(), spdlog::level::info, "Title terminated; hard-exiting process.");
    FlushLogging();
    // The game's threads may still hold locks: end now, without exit handlers
    // or destructors.
    _exit(0);
}

bool VellApp::OnWindowEventA(ui::UIEvent& event)
{
    return HandleWindowEventA(event);
}

void VellApp::OnWindowResized(ui::UIEvent& event)
{
    uint32_t width = 0;
    uint32_t height = 0;
    if (window_) {
        const uint32_t mode = window_->mode();
        if (mode >= 1 && mode <= 4) {
            width = window_->physical_width();
            height = window_->physical_height();
        }
    }
    const uint32_t base = window_ ? window_->base_dpi() : 0;
    const uint32_t current = window_ && window_->dpi() != 0 ? window_->dpi() : base;
    OnPixelSizeChanged(width, height, event);
    OnScaledSizeChanged(ScaleUp(width, base, current), ScaleUp(height, base, current));
}

void VellApp::OnWindowScaleEvent(ui::UIEvent&)
{
    const uint32_t base = window_ ? window_->base_dpi() : 0;
    const uint32_t current = window_ && window_->dpi() != 0 ? window_->dpi() : base;
    // A window without a scale is at 1:1 rather than a division by zero.
    OnScaleChanged(base == 0 ? 1.0f : static_cast<float>(current) / static_cast<float>(base));
}

void VellApp::OnWindowStateOn(ui::UIEvent&)
{
    OnWindowStateChanged(true);
}

void VellApp::OnWindowStateOff(ui::UIEvent&)
{
    OnWindowStateChanged(false);
}

void VellApp::OnWindowEventB(ui::UIEvent& event)
{
    HandleWindowEventB(event);
}

void VellApp::OnWindowEventC(ui::UIEvent& event)
{
    HandleWindowEventC(event);
}

void VellApp::HandleKeyEvent(ui::KeyEvent& event)
{
    ui::ProcessKeyEvent(event);
}

// Hooks that a derived application may override.
void VellApp::ProvideGraphicsSystem(std::unique_ptr<gpu::GraphicsSystem>&) {}
void VellApp::AdjustEntryImagePath(std::string&) {}
void VellApp::OnRuntimeConstructed() {}
void VellApp::OnOverlaysReady(ui::ImGuiDrawer&) {}
void VellApp::OnShutdown() {}
void VellApp::AdjustPaths(PathConfig&) {}
std::optional<PathConfig> VellApp::ResolvePaths(const PathConfig& paths, ResumeCallback)
{
    return paths;
}
void VellApp::ConfigureFonts(ImFontAtlas&) {}
void VellApp::ConfigureStyle(ImGuiStyle&, ui::OverlayStyle&) {}
void VellApp::OnLoggingReady() {}
void VellApp::OnImageLoaded() {}
void VellApp::OnBeforeLaunch() {}
void VellApp::OnGuestThreadPrepared(kernel::GuestThread&) {}
void VellApp::OnModuleExited(kernel::GuestThread&) {}
std::unique_ptr<ui::ImmediateDrawer> VellApp::CreateFallbackDrawer()
{
    return nullptr;
}
void VellApp::OnScaledSizeChanged(uint32_t, uint32_t) {}
void VellApp::OnPixelSizeChanged(uint32_t, uint32_t, ui::UIEvent&) {}
bool VellApp::HandleWindowEventA(ui::UIEvent&)
{
    return true;
}
void VellApp::OnWindowStateChanged(bool) {}
void VellApp::OnScaleChanged(float) {}
void VellApp::HandleWindowEventB(ui::UIEvent&) {}
void VellApp::HandleWindowEventC(ui::UIEvent&) {}

} // namespace vell::launcher

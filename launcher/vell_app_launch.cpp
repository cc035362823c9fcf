// The third start-up step and the title's life: the runtime over the data
// paths, the entry image, the launch of the title's main thread and the
// waiter that ends the UI loop when that thread ends.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "launcher/vell_app.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/host/utf8.h"
#include "runtime/input/input_system.h"
#include "runtime/kernel/crt_heap.h"
#include "runtime/kernel/player_notice.h"
#include "runtime/kernel/status.h"
#include "runtime/kernel/title_start.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/ui/message_box.h"

namespace vell::launcher {
namespace {

constexpr std::string_view kEntryImagePath = "game:\\default.xex";

// A failure the player must see: logged and shown in a message box.
bool Fail(const std::string& text)
{
    Log(logcat::Core(), spdlog::level::err, "{}", text);
    ShowSimpleMessageBox(MessageBoxKind::Error, text);
    return false;
}

// The host file a guest path of the game data names: the device prefix goes
// and backslashes become slashes.
std::filesystem::path EntryHostPath(const std::filesystem::path& game_data_root,
                                    std::string_view entry_path)
{
    std::string relative(entry_path);
    if (relative.size() > 5 && relative.starts_with("game:\\"))
        relative.erase(0, 6);
    else if (relative.size() >= 3 && relative.starts_with("d:\\"))
        relative.erase(0, 3);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return game_data_root / relative;
}

// The file, or a regular file of its folder that has its name ignoring
// letter case; nothing when there is none.
std::optional<std::filesystem::path> FindEntryImage(const std::filesystem::path& host_path)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(host_path, error))
        return host_path;
    const std::filesystem::path folder = host_path.parent_path();
    if (!std::filesystem::is_directory(folder, error))
        return std::nullopt;
    const std::string wanted = path_to_utf8(host_path.filename());
    std::filesystem::directory_iterator it(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // is_regular_file follows a symbolic link to what it names.
        std::error_code kind_error;
        if (!it->is_regular_file(kind_error))
            continue;
        if (string::utf8_equal_case(path_to_utf8(it->path().filename()), wanted))
            return it->path();
    }
    return std::nullopt;
}

// Why the file cannot be read (a permission, an I/O error), or nothing.
std::optional<std::string> UnreadableBecause(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return std::nullopt;
}

// Why the game data root cannot be used, or nothing when it can.
std::optional<std::string> GameDataRootProblem(const std::filesystem::path& root)
{
    const std::string shown = path_to_utf8(root);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(root, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return fmt::format("--game_data_root does not exist: {}", shown);
    if (error)
        return fmt::format("--game_data_root cannot be read: {}: {}", shown, error.message());
    if (status.type() != std::filesystem::file_type::directory)
        return fmt::format("--game_data_root is not a folder: {}", shown);
    std::filesystem::directory_iterator listing(root, error);
    if (error)
        return fmt::format("--game_data_root cannot be read: {}: {}", shown, error.message());
    return std::nullopt;
}

// Hands each award to the toast while the toast exists.
void AchievementToastCallback(const std::weak_ptr<ui::AchievementNotificationDialog>& toast,
                              const kernel::AchievementEvent& event)
{
    if (std::shared_ptr<ui::AchievementNotificationDialog> held = toast.lock())
        held->OnAchievement(event);
}

} // namespace

bool VellApp::ConstructRuntime(PathConfig paths)
{
    if (paths.game_data_root.empty())
        return Fail("--game_data_root was not provided.");
    if (std::optional<std::string> problem = GameDataRootProblem(paths.game_data_root))
        return Fail(*problem);
    // One program at a time on a user data folder: two would each write the
    // profiles from their own copy, and the one that writes last wins.
    if (!paths.user_data_root.empty()) {
        std::string reason;
        switch (user_data_lock_.Acquire(paths.user_data_root, reason)) {
        case filesystem::FolderLock::Result::Locked:
            break;
        case filesystem::FolderLock::Result::HeldByAnother:
            return Fail(fmt::format(
                "Another copy of {} is running with the user data folder {}. Close it first, "
                "or start this one with another folder (--user_data_root).",
                name(), path_to_utf8(paths.user_data_root)));
        case filesystem::FolderLock::Result::FolderUnusable:
            return Fail(fmt::format("The user data folder {} cannot be used: {}. Nothing could be "
                                    "saved there; start with another folder (--user_data_root).",
                                    path_to_utf8(paths.user_data_root), reason));
        case filesystem::FolderLock::Result::LinkedOut:
            // As every file of the folder that links out of it, the lock's
            // target is left alone; unlocked, the start does not go on.
            return Fail(fmt::format(
                "The lock file {} leads outside the user data folder {} (a symbolic link): "
                "nothing there is touched, and {} does not start without its lock. Remove the "
                "link, or start with another folder (--user_data_root).",
                reason, path_to_utf8(paths.user_data_root), name()));
        case filesystem::FolderLock::Result::Failed:
            // Unlocked, a second program could overwrite what this one saves.
            return Fail(fmt::format(
                "The user data folder {} cannot be locked against a second copy of {} ({}). "
                "Make its .lock a file this user can open, or start with another folder "
                "(--user_data_root).",
                path_to_utf8(paths.user_data_root), name(), reason));
        }
    }
    game_data_root_ = paths.game_data_root;
    user_data_root_ = paths.user_data_root;
    update_data_root_ = paths.update_data_root;
    cache_root_ = paths.cache_root;
    metadata_root_ = paths.metadata_root;

    runtime_.reset();
    runtime_ = std::make_unique<Runtime>(game_data_root_, user_data_root_, update_data_root_,
                                         cache_root_, metadata_root_);
    runtime_->SetAppContext(&app_context());
    // A notice from the services shows in a box of its own while the game
    // and its window run on; a signal ends the game as a quit does then too.
    kernel::SetPlayerNoticeHandler([this](const std::string& text) {
        if (!closing())
            ShowMessageBoxAsync(MessageBoxKind::Warning, text);
    });
    if (window_)
        runtime_->SetWindow(window_.get());
    if (imgui_drawer_)
        runtime_->SetImGuiDrawer(imgui_drawer_.get());

    RuntimeConfig config;
    config.graphics_system = std::move(graphics_system_);
    config.gpu_plugin = std::exchange(gpu_plugin_, {});
    config.audio_factory = std::exchange(audio_factory_, {});
    config.input_factory = std::exchange(input_factory_, {});
    config.kernel_initializer = std::exchange(kernel_initializer_, {});
    config.input_flag = config_flag_;
    const uint32_t setup_status = runtime_->Setup(image_info_, std::move(config));
    if (status::Failed(setup_status)) {
        Log(logcat::Core(), spdlog::level::err, "Runtime setup failed: {:08X}", setup_status);
        return false;
    }

    input::InputSystem* input_system = runtime_->input_system();
    if (window_ && input_system)
        input_system->AttachWindow(window_.get());
    if (image_info_.PostSetupHook)
        image_info_.PostSetupHook();
    if (imgui_drawer_ && input_system)
        input_system->SetActiveCallback([this] { return GameInputActive(); });

    std::string entry_path(kEntryImagePath);
    AdjustEntryImagePath(entry_path);
    const std::filesystem::path host_path = EntryHostPath(game_data_root_, entry_path);
    const std::optional<std::filesystem::path> image = FindEntryImage(host_path);
    if (!image)
        return Fail(fmt::format("Entrypoint XEX not found: {}", path_to_utf8(host_path)));
    if (std::optional<std::string> why = UnreadableBecause(*image))
        return Fail(fmt::format("The game's entry image {} cannot be read: {}.",
                                path_to_utf8(*image), *why));
    const uint32_t load_status = runtime_->LoadXexImage(entry_path);
    if (status::Failed(load_status)) {
        // The loader logged why; the box says it too, not only the status.
        const std::string reason = LastErrorMessage();
        return Fail(fmt::format("Failed to load XEX ({}): {:08X}{}{}", entry_path, load_status,
                                reason.empty() ? "" : ". ", reason));
    }
    OnImageLoaded();

    if (image_info_.GuestHeapFlag != 0 &&
        !kernel::crt::InitHeap(cvar::vellcrt_heap_size_mb(), *runtime_->memory())) {
        Log(logcat::Core(), spdlog::level::err, "Failed to initialize vellcrt heap");
        return false;
    }
    OnRuntimeConstructed();
    return true;
}

void VellApp::LaunchModule()
{
    app_context().CallInUIThreadDeferred([this] {
        if (!achievement_toast_)
            achievement_toast_ = CreateAchievementToast();
        // A long step of the system before the game draws (damaged saves
        // being read) shows a line in the window rather than a black one.
        if (!status_line_ && imgui_drawer_) {
            status_line_ = ui::StatusLineDialog::Create(*imgui_drawer_);
            std::weak_ptr<ui::StatusLineDialog> line = status_line_;
            kernel::SetPlayerStatusHandler([line](const std::string& text) {
                if (std::shared_ptr<ui::StatusLineDialog> held = line.lock())
                    held->SetText(text);
            });
        }
        kernel::AchievementManager* achievements = achievement_manager();
        if (achievement_toast_ && achievement_callback_id_ == 0 && achievements) {
            std::weak_ptr<ui::AchievementNotificationDialog> toast = achievement_toast_;
            achievement_callback_id_ = achievements->RegisterNotificationCallback(
                [toast](const kernel::AchievementEvent& event) {
                    AchievementToastCallback(toast, event);
                });
        }
        OnBeforeLaunch();

        // One title runs at a time: a second launch would resume a second main
        // thread with nobody left to wait for the first.
        if (title_start_thread_.joinable() || waiter_thread_.joinable()) {
            Log(logcat::Core(), spdlog::level::err, "The title is running already");
            return;
        }
        // What the services do before the title starts, and the title's
        // start, run off this thread, which goes on drawing the window (and a
        // status line) meanwhile.
        title_start_thread_ = std::thread([this] {
            kernel::TitleStartSteps().run();
            if (!closing())
                StartTitle();
            title_start_done_.store(true);
        });
    });
}

void VellApp::StartTitle()
{
    {
        kernel::ObjectRef<kernel::GuestThread> thread;
        if (runtime_)
            thread = runtime_->PrepareModuleLaunch();
        if (!thread) {
            Log(logcat::Core(), spdlog::level::err, "Failed to launch module");
            ui::WindowedAppContext& context = app_context();
            context.CallInUIThread([&context] { context.QuitFromUIThread(); });
            return;
        }
        gpu::GraphicsSystem* graphics = runtime_->graphics_system();
        kernel::KernelState* kernel = runtime_->kernel_state();
        if (graphics && kernel && !runtime_->cache_root().empty()) {
            const uint32_t title_id = kernel->title_id();
            // A cache in a user data folder moved since its lock was taken
            // would be made in whatever folder has the name now.
            if (title_id != 0 && filesystem::MovedLockedFolder(runtime_->cache_root())) {
                Log(logcat::Core(), spdlog::level::warn,
                    "No shader storage is made under {}: the user data folder was renamed or "
                    "moved since the start",
                    path_to_utf8(runtime_->cache_root()));
            } else if (title_id != 0) {
                Log(logcat::Core(), spdlog::level::info,
                    "Initializing shader storage for title {:08X}...", title_id);
                graphics->InitializeShaderStorage(runtime_->cache_root(), title_id, true);
            }
        }
        OnGuestThreadPrepared(*thread);
        thread->Resume();
        waiter_thread_ = std::thread(TitleWaiterThread, std::ref(*this), thread);
        thread.reset();
    }
}

void VellApp::ReportTitleFailure(uint32_t title_exit_code)
{
    exit_code_ = 1;
    std::string reason = LastErrorMessage();
    if (reason.empty())
        reason = fmt::format("it ended with code {} and logged no reason", title_exit_code);
    const std::string text = fmt::format("The game stopped: {}", reason);
    Log(logcat::Core(), spdlog::level::err, "{}", text);
    FlushLogging();
    if (closing())
        return;
    app_context().CallInUIThread([text] { ShowSimpleMessageBox(MessageBoxKind::Error, text); });
}

void TitleWaiterThread(VellApp& app, kernel::ObjectRef<kernel::GuestThread> thread)
{
    thread->Wait(0, 0, 0, std::nullopt);
    app.OnModuleExited(*thread);
    Log(logcat::Core(), spdlog::level::info, "Execution complete");
    // A title that could not start (or run on) ends with a code other than 0.
    if (const uint32_t code = thread->exit_code(); code != 0)
        app.ReportTitleFailure(code);
    if (app.closing())
        return;
    ui::WindowedAppContext& context = app.app_context();
    context.CallInUIThread([&context] { context.QuitFromUIThread(); });
}

} // namespace vell::launcher

#include "runtime/core/runtime.h"

#include <filesystem>
#include <mutex>
#include <set>

#include "runtime/audio/audio_system.h"
#include "runtime/core/function_dispatcher.h"
#include "runtime/gpu/graphics_system.h"
#include "runtime/host/guest_path.h"
#include "runtime/image/loaded_module.h"
#include "runtime/input/input_system.h"
#include "runtime/kernel/data_roots.h"
#include "runtime/kernel/status.h"
#include "runtime/kernel/title_teardown.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"

namespace vell {
namespace {

// Stack of the title's main thread when the image names no size of its own,
// and the bounds a named size is kept in.
constexpr uint32_t kDefaultStackSize = 256 * 1024;
constexpr uint32_t kMinStackSize = 64 * 1024;
constexpr uint32_t kMaxStackSize = 16 * 1024 * 1024;
// What the stack pointer keeps free above itself, as the console's calling
// convention expects of a thread's first frame.
constexpr uint32_t kStackFrameReserve = 0x100;

// Guest code addresses without a host function: each is reported once.
PPCFunc* ReportMissingFunction(uint32_t guest_address)
{
    static std::mutex mutex;
    static std::set<uint32_t> reported;
    std::lock_guard lock(mutex);
    if (reported.insert(guest_address).second)
        Log(logcat::Kernel(), spdlog::level::err, "No host function for guest code at {:08X}",
            guest_address);
    return nullptr;
}

} // namespace

Runtime::Runtime(std::filesystem::path game_data_root, std::filesystem::path user_data_root,
                 std::filesystem::path update_data_root, std::filesystem::path cache_root,
                 std::filesystem::path metadata_root)
    : game_data_root_(std::move(game_data_root)), user_data_root_(std::move(user_data_root)),
      update_data_root_(std::move(update_data_root)), cache_root_(std::move(cache_root)),
      metadata_root_(std::move(metadata_root))
{
}

Runtime::~Runtime()
{
    // The title's threads end before the back ends they use go away; guest
    // memory goes last.
    if (title_module_)
        ClearTitleModule();
    title_module_.reset();
    kernel_state_.reset();
    // What the platform keeps going for the title (its music hook on the audio
    // thread, its voices and their effects) ends while the title's memory is
    // still there: the title may have ended without stopping it, and the audio
    // thread may outlive this runtime.
    if (memory_)
        kernel::RunTitleTeardownSteps();
    if (input_system_ && input::CurrentInputSystem() == input_system_.get())
        input::SetCurrentInputSystem(nullptr);
    input_system_.reset();
    LogMixSummary();
    audio_system_.reset();
    graphics_system_.reset();
    dispatcher_.reset();
    memory_.reset();
}

void Runtime::LogMixSummary() const
{
    if (!audio_system_)
        return;
    const audio::Mixer& mixer = audio_system_->mixer();
    const audio::LimiterCounts counts = mixer.limiterCounts();
    Log(logcat::Audio(), spdlog::level::info,
        "The mix's limiter turned down {} of {} frames; the largest peak before it was {:.3f}",
        counts.limitedFrames, mixer.framesRendered(), counts.largestPeak);
}

uint32_t Runtime::Setup(const PPCImageInfo& image_info, RuntimeConfig config)
{
    if (memory_) {
        Log(logcat::Kernel(), spdlog::level::err, "The runtime is set up already");
        return status::kUnsuccessful;
    }
    if (image_info.image_size == 0 ||
        uint64_t(image_info.code_base) + image_info.code_size >
            uint64_t(image_info.image_base) + image_info.image_size ||
        image_info.code_base < image_info.image_base) {
        Log(logcat::Kernel(), spdlog::level::err,
            "The image description is inconsistent: code {:08X}+{:X}, image {:08X}+{:X}",
            image_info.code_base, image_info.code_size, image_info.image_base,
            image_info.image_size);
        return status::kInvalidParameter;
    }
    image_info_ = image_info;

    memory_ = std::make_unique<GuestMemory>();
    memory_->MakeCurrent();
    InstallGuestFunctionTable(*memory_, image_info.function_map, &ReportMissingFunction);
    dispatcher_ = std::make_unique<kernel::FunctionDispatcher>(*memory_, &ReportMissingFunction);
    // A cache under the user data folder (its default place) stays in it, as
    // saved-content packages do: a cache folder that is a symbolic link
    // leading out of it is not used, and nothing is cached in this run.
    if (LeadsOutside(cache_root_, user_data_root_)) {
        Log(logcat::Kernel(), spdlog::level::err,
            "The cache folder {} leads outside the user data folder {} (a symbolic link): nothing "
            "there is touched, and nothing is cached in this run",
            cache_root_.string(), user_data_root_.string());
        cache_root_.clear();
    }
    kernel::SetDataRoots({game_data_root_, user_data_root_, cache_root_});
    // The title writes into the user data and cache roots as into devices that
    // are always there: a first run makes them.
    for (const std::filesystem::path& root : {user_data_root_, cache_root_}) {
        std::error_code error;
        if (!root.empty() && !std::filesystem::create_directories(root, error) && error)
            Log(logcat::Kernel(), spdlog::level::warn, "Cannot create the folder {}: {}",
                root.string(), error.message());
    }

    kernel_state_ = std::make_unique<kernel::KernelState>();
    if (config.kernel_initializer)
        config.kernel_initializer(*kernel_state_);
    else
        kernel::InitializeKernel(*kernel_state_);

    graphics_system_ = std::move(config.graphics_system);
    gpu_plugin_ = std::move(config.gpu_plugin);

    if (config.input_factory) {
        input_system_ = config.input_factory(config.input_flag);
        if (!input_system_) {
            Log(logcat::Kernel(), spdlog::level::err, "The input system could not be created");
            return status::kUnsuccessful;
        }
        input::SetCurrentInputSystem(input_system_.get());
    }
    if (config.audio_factory) {
        audio_system_ = config.audio_factory(*dispatcher_);
        if (!audio_system_) {
            Log(logcat::Kernel(), spdlog::level::err, "The audio system could not be created");
            return status::kUnsuccessful;
        }
    }
    return status::kSuccess;
}

uint32_t Runtime::LoadXexImage(std::string_view guest_path)
{
    if (!memory_ || !kernel_state_) {
        Log(logcat::Kernel(), spdlog::level::err, "Cannot load {} before the runtime is set up",
            guest_path);
        return status::kUnsuccessful;
    }
    const std::optional<std::filesystem::path> host =
        ResolveGuestPath(guest_path, kernel::DataRoots());
    if (!host) {
        Log(logcat::Kernel(), spdlog::level::err, "{} does not name a file under the data roots",
            guest_path);
        return status::kObjectNameInvalid;
    }
    ModuleLoadResult result = LoadXexModuleFile(*memory_, *host, path_to_utf8(host->filename()),
                                                {image_info_.image_base, image_info_.image_size});
    for (const std::string& note : result.notes)
        Log(logcat::Kernel(), spdlog::level::debug, "{}: {}", guest_path, note);
    for (const std::string& warning : result.warnings)
        Log(logcat::Kernel(), spdlog::level::warn, "{}: {}", guest_path, warning);
    if (status::Failed(result.status) || !result.module) {
        Log(logcat::Kernel(), spdlog::level::err, "{} was not loaded: {}", guest_path,
            result.error);
        return status::Failed(result.status) ? result.status : status::kUnsuccessful;
    }
    title_module_ = result.module;
    RegisterTitleModule(*memory_, title_module_);
    kernel_state_->SetTitle(title_module_->titleId(), "\"" + std::string(guest_path) + "\"");
    Log(logcat::Kernel(), spdlog::level::info, "Loaded {}: title {:08X}, entry point {:08X}",
        guest_path, title_module_->titleId(), title_module_->entryPoint());
    return status::kSuccess;
}

kernel::ObjectRef<kernel::GuestThread> Runtime::PrepareModuleLaunch()
{
    if (!title_module_ || !kernel_state_) {
        Log(logcat::Kernel(), spdlog::level::err, "There is no title image to launch");
        return {};
    }
    const uint32_t stack_size = std::clamp(title_module_->stackSize().value_or(kDefaultStackSize),
                                           kMinStackSize, kMaxStackSize);
    const GuestAddr stack = memory_->heap().alloc(stack_size, 16);
    if (stack == 0) {
        Log(logcat::Kernel(), spdlog::level::err, "No guest memory for a stack of {} bytes",
            stack_size);
        return {};
    }
    const uint32_t entry = title_module_->entryPoint();
    GuestMemory* memory = memory_.get();
    return kernel_state_->CreateThread("Title main", [memory, entry, stack, stack_size]() {
        GuestContext context{};
        context.r[1] = stack + stack_size - kStackFrameReserve;
        uint32_t exit_code = 0;
        if (CallGuestFunction(entry, context))
            exit_code = uint32_t(context.r[3]);
        else
            exit_code = status::kUnsuccessful;
        memory->heap().free(stack);
        return exit_code;
    });
}

} // namespace vell

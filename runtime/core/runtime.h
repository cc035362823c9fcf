// The recompilation runtime object: it owns guest memory, the kernel state and
// the back ends (graphics, input, audio), loads the game image and prepares
// the game's main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "generated/default/quorvandelle_pch.h"
#include "runtime/gpu/graphics_system.h"
#include "runtime/kernel/kernel_state.h"

namespace vell {

class LoadedModule;
namespace audio {
class AudioSystem;
}
namespace input {
class InputSystem;
}
namespace kernel {
class FunctionDispatcher;
}
namespace ui {
class ImGuiDrawer;
class Window;
class WindowedAppContext;
} // namespace ui

// What the application hands the runtime's set-up; every part may be empty.
struct RuntimeConfig {
    using AudioFactory =
        std::function<std::unique_ptr<audio::AudioSystem>(kernel::FunctionDispatcher&)>;
    // The flag (controllers_only) asks for input from controllers alone, with
    // no keyboard standing in for controller 0.
    using InputFactory = std::function<std::unique_ptr<input::InputSystem>(bool)>;
    using KernelInitializer = std::function<void(kernel::KernelState&)>;

    std::unique_ptr<gpu::GraphicsSystem> graphics_system;
    std::string gpu_plugin;
    AudioFactory audio_factory;
    InputFactory input_factory;
    KernelInitializer kernel_initializer;
    bool input_flag = false;
};

class Runtime {
  public:
    Runtime(std::filesystem::path game_data_root, std::filesystem::path user_data_root,
            std::filesystem::path update_data_root, std::filesystem::path cache_root,
            std::filesystem::path metadata_root);
    virtual ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The UI thread's context, and the window and ImGui drawer the runtime draws
    // and reads input through; the application clears the last two before it
    // deletes them.
    void SetAppContext(ui::WindowedAppContext* context) { app_context_ = context; }
    virtual void SetWindow(ui::Window* window) { window_ = window; }
    virtual void SetImGuiDrawer(ui::ImGuiDrawer* drawer) { imgui_drawer_ = drawer; }
    ui::WindowedAppContext* app_context() const { return app_context_; }
    ui::Window* window() const { return window_; }
    ui::ImGuiDrawer* imgui_drawer() const { return imgui_drawer_; }

    // Builds guest memory with the image's function table, the kernel state and
    // the back ends. A status (status.h); the reason of a failure is logged.
    uint32_t Setup(const PPCImageInfo& image_info, RuntimeConfig config);
    // Loads the image at a guest path ("game:\default.xex") into guest memory
    // and registers it as the title.
    uint32_t LoadXexImage(std::string_view guest_path);
    // The title's main thread, suspended, over the image's entry point; null
    // (with the reason logged) when there is no image to run.
    kernel::ObjectRef<kernel::GuestThread> PrepareModuleLaunch();

    // Null until Setup.
    virtual kernel::KernelState* kernel_state() { return kernel_state_.get(); }
    GuestMemory* memory() const { return memory_.get(); }
    input::InputSystem* input_system() const { return input_system_.get(); }
    audio::AudioSystem* audio_system() const { return audio_system_.get(); }
    // Logs how hard the mix was pushed so far: the frames the master limiter
    // turned down and the loudest the summed voices got before it (nothing
    // without an audio system). The runtime logs it as it ends; a program that
    // ends without ending it calls this first.
    void LogMixSummary() const;
    gpu::GraphicsSystem* graphics_system() const { return graphics_system_.get(); }
    // Hands the graphics system (and so the presenter) to the caller, which
    // keeps the presenter on its window until the title's threads have ended.
    std::unique_ptr<gpu::GraphicsSystem> ReleaseGraphicsSystem()
    {
        return std::move(graphics_system_);
    }
    const std::string& gpu_plugin() const { return gpu_plugin_; }
    const std::shared_ptr<LoadedModule>& title_module() const { return title_module_; }

    const std::filesystem::path& game_data_root() const { return game_data_root_; }
    const std::filesystem::path& user_data_root() const { return user_data_root_; }
    const std::filesystem::path& update_data_root() const { return update_data_root_; }
    const std::filesystem::path& cache_root() const { return cache_root_; }
    const std::filesystem::path& metadata_root() const { return metadata_root_; }

  private:
    std::filesystem::path game_data_root_;
    std::filesystem::path user_data_root_;
    std::filesystem::path update_data_root_;
    std::filesystem::path cache_root_;
    std::filesystem::path metadata_root_;
    ui::WindowedAppContext* app_context_ = nullptr;
    ui::Window* window_ = nullptr;
    ui::ImGuiDrawer* imgui_drawer_ = nullptr;

    // Declared in order of construction; destroyed in reverse, memory last.
    PPCImageInfo image_info_{};
    std::unique_ptr<GuestMemory> memory_;
    std::unique_ptr<kernel::FunctionDispatcher> dispatcher_;
    std::unique_ptr<kernel::KernelState> kernel_state_;
    std::unique_ptr<gpu::GraphicsSystem> graphics_system_;
    std::string gpu_plugin_;
    std::unique_ptr<input::InputSystem> input_system_;
    std::unique_ptr<audio::AudioSystem> audio_system_;
    std::shared_ptr<LoadedModule> title_module_;
};

} // namespace vell

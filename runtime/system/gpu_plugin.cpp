/*
 * Turns a plugin name into a new graphics system owned by the caller. The match is exact and
 * case-sensitive, and an unknown name is logged as an error and gives null. The choice of adapter
 * has no effect beyond a debug line.
 */
#include "runtime/system/gpu_plugin.h"

#include "runtime/gpu/plugin.h"
#include "runtime/kernel/status.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/ui/gl/gl_graphics_system.h"

namespace vell::system {
namespace {

// A graphics system that presents nothing.
class NoneGraphicsSystem : public gpu::GraphicsSystem {
  public:
    // The graphics device checks every call and draws nothing.
    uint32_t SetupPresentation(ui::WindowedAppContext&) override
    {
        // The window context is not used; the result is only whether the "none" GPU plugin could
        // be selected, turned into a status code.
        return gpu::SelectGpuPlugin("none", nullptr) ? status::kSuccess : status::kUnsuccessful;
    }
    // Callers must expect null here and from drawer_provider, even after a successful setup.
    ui::Presenter* presenter() override { return nullptr; }
    gpu::DrawerProvider* drawer_provider() override { return nullptr; }
    void InitializeShaderStorage(const std::filesystem::path&, uint32_t, bool) override {}
};

} // namespace

std::unique_ptr<gpu::GraphicsSystem> LoadGpuPlugin(std::string_view name, std::string_view adapter)
{
    const LogCategoryId gpu = logcat::Gpu();
    if (adapter != "any")
        Log(gpu, spdlog::level::debug, "GPU plugins here use the window's adapter, not '{}'",
            adapter);
    if (name == "gl")
        return std::make_unique<ui::GLGraphicsSystem>();
    if (name == "none")
        return std::make_unique<NoneGraphicsSystem>();
    Log(gpu, spdlog::level::err, "Unknown GPU plugin '{}'; the plugins are 'gl' and 'none'", name);
    return nullptr;
}

} // namespace vell::system

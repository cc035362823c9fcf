#include "runtime/gpu/plugin.h"

#include "runtime/gpu/gl/gl_backend.h"
#include "runtime/gpu/gpu_log.h"
#include "runtime/gpu/none/none_backend.h"
#include "runtime/gpu/queued/queued_backend.h"

namespace vell::gpu {

bool SelectGpuPlugin(std::string_view name, std::shared_ptr<GlContext> context)
{
    if (name == "gl") {
        if (!context) {
            Log(GpuLog(), spdlog::level::err, "gpu_plugin \"gl\" needs a GL context");
            return false;
        }
        // Drawn on a thread of its own: the game builds its next frame while
        // the rasteriser draws the last.
        InstallBackend(
            std::make_shared<QueuedBackend>(std::make_shared<GlBackend>(std::move(context))));
        return true;
    }
    if (name.empty() || name == "none") {
        InstallBackend(std::make_shared<NoneBackend>());
        return true;
    }
    Log(GpuLog(), spdlog::level::err, "unknown gpu_plugin \"{}\" (expected \"gl\" or \"none\")",
        name);
    return false;
}

} // namespace vell::gpu

/*
 * Brings up OpenGL through SDL and joins the window's context to the gl back end.
 * SetupPresentation runs before the window is made, as SDL reads pixel format attributes at window
 * creation. When the presenter later attaches a window and has its context, its callback selects
 * the "gl" plugin with that presenter.
 */
#include "runtime/ui/gl/gl_graphics_system.h"

#include <system_error>

#include <SDL.h>
#include <fmt/format.h>

#include "runtime/gpu/plugin.h"
#include "runtime/kernel/status.h"
#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/ui/gl/gl_immediate_drawer.h"
#include "runtime/ui/gl/gl_window_attributes.h"
#include "runtime/ui/sdl_windowed_app_context.h"

namespace vell::ui {
uint32_t GLGraphicsSystem::SetupPresentation(WindowedAppContext& context)
{
    if (!dynamic_cast<SDLWindowedAppContext*>(&context)) {
        Log(logcat::Gpu(), spdlog::level::err, "OpenGL presentation needs the SDL UI context");
        return status::kInvalidParameter;
    }
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        Log(logcat::Gpu(), spdlog::level::err, "No OpenGL library: {}", SDL_GetError());
        return status::kUnsuccessful;
    }
    SetGlWindowAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Made only after the library has loaded, so a failed first setup leaves presenter() null.
    presenter_ = std::make_shared<GLPresenter>();
    // The presenter stores this callback itself: a shared pointer captured here would form a cycle
    // and keep it alive for good.
    std::weak_ptr<GLPresenter> presenter = presenter_;
    presenter_->SetContextCallback([presenter] {
        if (std::shared_ptr<GLPresenter> held = presenter.lock())
            gpu::SelectGpuPlugin("gl", held);
    });
    return status::kSuccess;
}

void GLGraphicsSystem::InitializeShaderStorage(const std::filesystem::path& cache_root,
                                               uint32_t title_id, bool)
{
    // Eight upper-case hex digits, zero padded: 0x4D5A gives shaders/00004D5A.
    const std::filesystem::path folder = cache_root / "shaders" / fmt::format("{:08X}", title_id);
    // With an error code a failure does not throw: it is logged and the program goes on. A folder
    // already there is no error.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        Log(logcat::Gpu(), spdlog::level::warn, "Shader storage {} not available: {}",
            path_to_utf8(folder), error.message());
}

std::unique_ptr<ImmediateDrawer> GLGraphicsSystem::CreateImmediateDrawer()
{
    // Starts without a presenter; until SetPresenter is called, ReleaseImGui cannot run the back
    // end's shutdown in the context.
    return std::make_unique<GLImmediateDrawer>();
}

} // namespace vell::ui

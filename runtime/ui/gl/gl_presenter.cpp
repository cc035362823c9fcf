#include "runtime/ui/gl/gl_presenter.h"

#include <algorithm>
#include <condition_variable>

#include <SDL.h>
#include <epoxy/gl.h>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/ui/sdl_window.h"

namespace vell::ui {
namespace {

const char* GlText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "?";
}

} // namespace

// The window's context and which thread holds it. Shared with the releaser
// that a device thread leaves behind, which may outlive the presenter.
struct GLPresenter::Surface {
    std::mutex mutex;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool device_holds = false;
    std::thread::id device_thread;
    // A thread (the UI's paint or a device's swap) shows a frame in the
    // window: the window stays, and no other thread takes the context or
    // shows a frame, until it is done (signalled on presented).
    bool presenting = false;
    std::condition_variable presented;

    // The lock, taken once no frame is being shown.
    std::unique_lock<std::mutex> LockWhenShown()
    {
        std::unique_lock lock(mutex);
        presented.wait(lock, [this] { return !presenting; });
        return lock;
    }
    // Ends the showing of a frame begun by setting presenting.
    void EndShowing()
    {
        {
            std::lock_guard lock(mutex);
            presenting = false;
        }
        presented.notify_all();
    }
};

namespace {

// The showing of a frame, marked (presenting) by whoever made this: ended on
// every way out of the scope, an exception's included, so that no later use
// of the context waits for ever. A thread that made the context current for
// the frame only (the UI thread's paint) lets go of it first.
class Showing {
  public:
    Showing(GLPresenter::Surface& surface, SDL_Window* release_context_of)
        : surface_(surface), release_context_of_(release_context_of)
    {
    }
    Showing(const Showing&) = delete;
    Showing& operator=(const Showing&) = delete;
    ~Showing()
    {
        if (release_context_of_)
            SDL_GL_MakeCurrent(release_context_of_, nullptr);
        surface_.EndShowing();
    }

  private:
    GLPresenter::Surface& surface_;
    SDL_Window* release_context_of_;
};

} // namespace

namespace {

// Gives the context back when a thread that made it current ends, so that
// the UI thread can use it again (a context current on a thread that has gone
// cannot be made current anywhere else).
struct ContextReleaser {
    std::weak_ptr<GLPresenter::Surface> surface;
    ~ContextReleaser();
};
thread_local ContextReleaser t_releaser;

ContextReleaser::~ContextReleaser()
{
    std::shared_ptr<GLPresenter::Surface> held = surface.lock();
    if (!held)
        return;
    std::lock_guard lock(held->mutex);
    if (held->device_holds && held->device_thread == std::this_thread::get_id()) {
        SDL_GL_MakeCurrent(held->window, nullptr);
        held->device_holds = false;
    }
}

} // namespace

GLPresenter::GLPresenter() : surface_(std::make_shared<Surface>()) {}

GLPresenter::~GLPresenter()
{
    AttachWindow(nullptr);
}

void GLPresenter::AttachWindow(Window* window)
{
    {
        auto lock = surface_->LockWhenShown();
        if (surface_->context) {
            // A context still current on a device's thread is destroyed by the
            // system once that thread lets go of it.
            SDL_GL_DeleteContext(surface_->context);
            surface_->context = nullptr;
        }
        surface_->window = nullptr;
        surface_->device_holds = false;
    }
    auto* sdl_window = dynamic_cast<SDLWindow*>(window);
    if (!sdl_window)
        return;
    if (!sdl_window->supports_opengl()) {
        Log(logcat::Gpu(), spdlog::level::err, "The window cannot carry an OpenGL context");
        return;
    }
    SDL_Window* native = sdl_window->native();
    SDL_GLContext context = SDL_GL_CreateContext(native);
    if (!context) {
        Log(logcat::Gpu(), spdlog::level::err, "No OpenGL 3.3 core context: {}", SDL_GetError());
        return;
    }
    if (SDL_GL_SetSwapInterval(1) != 0)
        Log(logcat::Gpu(), spdlog::level::debug, "No swap interval: {}", SDL_GetError());
    Log(logcat::Gpu(), spdlog::level::info, "OpenGL {} on {} ({})", GlText(GL_VERSION),
        GlText(GL_RENDERER), GlText(GL_VENDOR));
    SDL_GL_MakeCurrent(native, nullptr);
    {
        std::lock_guard lock(surface_->mutex);
        surface_->window = native;
        surface_->context = context;
    }
    if (on_context_)
        on_context_();
}

bool GLPresenter::has_context() const
{
    std::lock_guard lock(surface_->mutex);
    return surface_->context != nullptr;
}

void GLPresenter::AddOverlay(OverlayLayer* layer)
{
    std::lock_guard lock(overlays_mutex_);
    overlays_.push_back(layer);
}

void GLPresenter::RemoveOverlay(OverlayLayer* layer)
{
    // Waits for a frame that is drawing the layer on another thread.
    std::lock_guard render_lock(render_mutex_);
    std::lock_guard lock(overlays_mutex_);
    std::erase(overlays_, layer);
}

FrameStats GLPresenter::frame_stats() const
{
    std::lock_guard lock(stats_mutex_);
    return timer_.stats();
}

void GLPresenter::TickFromUIThread()
{
    std::vector<OverlayLayer*> layers;
    {
        std::lock_guard lock(overlays_mutex_);
        layers = overlays_;
    }
    // Layers are removed on this thread only, so the copy stays valid.
    for (OverlayLayer* layer : layers)
        layer->BuildFrame();
    PaintFromUIThread();
}

void GLPresenter::PaintFromUIThread()
{
    // The context is this thread's for the frame; no device thread takes it
    // (nor the window goes) before the frame is shown, and the swap runs
    // without the surface lock.
    SDL_Window* window = nullptr;
    {
        std::lock_guard lock(surface_->mutex);
        if (!surface_->context || surface_->device_holds || surface_->presenting)
            return;
        if (SDL_GL_MakeCurrent(surface_->window, surface_->context) != 0)
            return;
        window = surface_->window;
        surface_->presenting = true;
    }
    std::function<void()> deliver;
    {
        const Showing showing(*surface_, window);
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        RenderOverlays(width, height);
        deliver = FinishFrame(window, width, height);
    }
    // The capture's receiver runs without the surface lock.
    if (deliver)
        deliver();
}

void GLPresenter::RenderOverlays(int width, int height)
{
    std::lock_guard render_lock(render_mutex_);
    std::vector<OverlayLayer*> layers;
    {
        std::lock_guard lock(overlays_mutex_);
        layers = overlays_;
    }
    for (OverlayLayer* layer : layers)
        layer->RenderFrame(width, height);
}

std::function<void()> GLPresenter::FinishFrame(SDL_Window* window, int width, int height)
{
    std::function<void()> deliver;
    std::function<void(FrameCapture)> capture;
    {
        std::lock_guard lock(overlays_mutex_);
        capture.swap(capture_);
    }
    if (capture) {
        FrameCapture frame;
        frame.width = width;
        frame.height = height;
        frame.rgba.resize(size_t(width) * size_t(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
        // GL's rows run from the bottom.
        const size_t row = size_t(width) * 4;
        for (int y = 0; y < height / 2; ++y)
            std::swap_ranges(frame.rgba.begin() + ptrdiff_t(y * row),
                             frame.rgba.begin() + ptrdiff_t((y + 1) * row),
                             frame.rgba.begin() + ptrdiff_t((height - 1 - y) * row));
        deliver = [capture = std::move(capture), frame = std::move(frame)]() mutable {
            capture(std::move(frame));
        };
    }
    SDL_GL_SwapWindow(window);
    {
        std::lock_guard lock(stats_mutex_);
        timer_.OnFramePresented(std::chrono::steady_clock::now());
    }
    return deliver;
}

bool GLPresenter::MakeCurrent()
{
    auto lock = surface_->LockWhenShown();
    if (!surface_->context)
        return false;
    if (surface_->device_holds)
        return surface_->device_thread == std::this_thread::get_id();
    if (SDL_GL_MakeCurrent(surface_->window, surface_->context) != 0) {
        Log(logcat::Gpu(), spdlog::level::err, "The GL context cannot be made current: {}",
            SDL_GetError());
        return false;
    }
    surface_->device_holds = true;
    surface_->device_thread = std::this_thread::get_id();
    t_releaser.surface = surface_;
    return true;
}

void GLPresenter::SwapBuffers()
{
    // The window cannot leave the presenter (and then be destroyed) while a
    // frame is being shown in it; the swap itself runs without the surface
    // lock, since a display that has gone ends the process inside it and
    // whatever runs at that end may need the lock.
    SDL_Window* window = nullptr;
    {
        auto lock = surface_->LockWhenShown();
        if (!surface_->window)
            return;
        window = surface_->window;
        surface_->presenting = true;
    }
    std::function<void()> deliver;
    {
        const Showing showing(*surface_, nullptr);
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        deliver = FinishFrame(window, width, height);
    }
    // The capture's receiver runs without the surface lock.
    if (deliver)
        deliver();
}

void GLPresenter::DrawableSize(int& width, int& height)
{
    width = height = 0;
    std::lock_guard lock(surface_->mutex);
    if (surface_->window)
        SDL_GL_GetDrawableSize(surface_->window, &width, &height);
}

double GLPresenter::RefreshRate()
{
    SDL_DisplayMode mode{};
    std::lock_guard lock(surface_->mutex);
    if (surface_->window && SDL_GetWindowDisplayMode(surface_->window, &mode) == 0 &&
        mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60.0;
}

void GLPresenter::DrawOverlay()
{
    int width = 0, height = 0;
    DrawableSize(width, height);
    RenderOverlays(width, height);
}

bool GLPresenter::RunWithContext(const std::function<void()>& function)
{
    auto lock = surface_->LockWhenShown();
    if (!surface_->context)
        return false;
    if (surface_->device_holds) {
        if (surface_->device_thread != std::this_thread::get_id())
            return false;
        function();
        return true;
    }
    if (SDL_GL_MakeCurrent(surface_->window, surface_->context) != 0)
        return false;
    function();
    SDL_GL_MakeCurrent(surface_->window, nullptr);
    return true;
}

void GLPresenter::CaptureNextFrame(std::function<void(FrameCapture)> done)
{
    std::lock_guard lock(overlays_mutex_);
    capture_ = std::move(done);
}

} // namespace vell::ui

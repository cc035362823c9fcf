// Presentation with OpenGL 3.3 core in the program's SDL window.
//
// The presenter owns the window's GL context. The context is current on one
// thread at a time: the UI thread paints frames of its own (a clear colour and
// the overlays) while no graphics device presents; once a device makes the
// context current on its thread (the game's), that thread draws, draws the
// overlays last and presents, until it ends, when the context comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/gpu/gl/gl_context.h"
#include "runtime/ui/presenter.h"

struct SDL_Window;

namespace vell::ui {

class SDLWindow;

// The pixels of one frame, rows from the top, RGBA8.
struct FrameCapture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

class GLPresenter : public Presenter, public gpu::GlContext {
  public:
    GLPresenter();
    ~GLPresenter() override;

    void AttachWindow(Window* window) override;
    void TickFromUIThread() override;
    void AddOverlay(OverlayLayer* layer) override;
    void RemoveOverlay(OverlayLayer* layer) override;
    FrameStats frame_stats() const override;

    // Runs on the UI thread each time a window's context has been made.
    void SetContextCallback(std::function<void()> callback) { on_context_ = std::move(callback); }

    // True once the window's context exists.
    bool has_context() const;

    // What a graphics device uses: make the context current on its thread
    // (false when there is no context), present, ask the drawable size and the
    // display's rate, and draw the overlays over its frame before presenting.
    bool MakeCurrent() override;
    void SwapBuffers() override;
    void DrawableSize(int& width, int& height) override;
    double RefreshRate() override;
    void DrawOverlay() override;

    // Runs the function with the context current on the calling thread, unless
    // a device holds it; false (and nothing runs) then.
    bool RunWithContext(const std::function<void()>& function);

    // The next frame presented, read back before it is shown.
    void CaptureNextFrame(std::function<void(FrameCapture)> done);

    struct Surface;

  private:
    void PaintFromUIThread();
    void RenderOverlays(int width, int height);
    // Swaps the frame; a capture asked for is read back first and handed over
    // by the function returned, which the caller runs without its locks.
    std::function<void()> FinishFrame(SDL_Window* window, int width, int height);

    std::function<void()> on_context_;
    std::shared_ptr<Surface> surface_;
    // Lock order: render_mutex_, then a layer's own lock (taken inside
    // RenderFrame). overlays_mutex_ and stats_mutex_ are leaves: nothing is
    // called and no other lock is taken while either is held, so a layer that
    // asks for the frame statistics while it holds its own lock (the debug
    // overlay, building its frame on the UI thread) cannot close a cycle with
    // a thread that is drawing the layers.
    // Held while layers draw, so that a removed layer is no longer in use.
    std::mutex render_mutex_;
    mutable std::mutex overlays_mutex_;
    std::vector<OverlayLayer*> overlays_;
    std::function<void(FrameCapture)> capture_;
    mutable std::mutex stats_mutex_;
    FrameTimer timer_;
};

} // namespace vell::ui

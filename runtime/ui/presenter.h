// The presenter puts frames on the window's surface. Overlay layers (the
// ImGui drawer) build their frame on the UI thread and are drawn over every
// presented frame, on whichever thread presents.
#pragma once

#include <chrono>
#include <cstdint>

namespace vell::ui {

class Window;

// Timing of the frames presented lately.
struct FrameStats {
    double frame_time_ms = 0;
    double frames_per_second = 0;
};

class OverlayLayer {
  public:
    virtual ~OverlayLayer() = default;
    // UI thread: prepares what the layer shows next.
    virtual void BuildFrame() = 0;
    // Presenting thread, with the presenter's surface ready to draw on: draws
    // the frame built last, over whatever the frame holds.
    virtual void RenderFrame(int width, int height) = 0;
};

class Presenter {
  public:
    virtual ~Presenter() = default;

    // The window whose surface the presenter draws on; null lets it go.
    virtual void AttachWindow(Window* window) = 0;
    // UI thread, once per loop turn: the layers build their frames and, while
    // no graphics device presents, the presenter shows a frame of its own.
    virtual void TickFromUIThread() = 0;

    virtual void AddOverlay(OverlayLayer* layer) = 0;
    virtual void RemoveOverlay(OverlayLayer* layer) = 0;

    virtual FrameStats frame_stats() const = 0;
};

// Keeps the times of the last frames presented and turns them into FrameStats.
class FrameTimer {
  public:
    void OnFramePresented(std::chrono::steady_clock::time_point now);
    FrameStats stats() const { return stats_; }

  private:
    std::chrono::steady_clock::time_point last_{};
    double smoothed_ms_ = 0;
    FrameStats stats_;
};

} // namespace vell::ui

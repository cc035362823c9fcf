#include "runtime/ui/presenter.h"

namespace vell::ui {

void FrameTimer::OnFramePresented(std::chrono::steady_clock::time_point now)
{
    if (last_ != std::chrono::steady_clock::time_point{}) {
        const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
        // An exponential average keeps the numbers readable while they change.
        smoothed_ms_ = smoothed_ms_ == 0 ? ms : smoothed_ms_ * 0.9 + ms * 0.1;
        stats_.frame_time_ms = smoothed_ms_;
        stats_.frames_per_second = smoothed_ms_ > 0 ? 1000.0 / smoothed_ms_ : 0;
    }
    last_ = now;
}

} // namespace vell::ui

// Keeps presented frames at the display's rate. A swap interval of one waits for
// the vertical blank on most displays, but not on all (a virtual display returns
// at once), so presenting also waits here for the next frame's due time.
#pragma once

#include <chrono>

namespace vell::gpu {

class FrameLimiter {
  public:
    explicit FrameLimiter(double framesPerSecond = 60.0);

    void SetRate(double framesPerSecond);
    // Sleeps until this frame's due time, one period after the previous one's. A
    // frame more than a period late starts a new schedule instead of rushing to
    // catch up.
    void Wait();

  private:
    using Clock = std::chrono::steady_clock;
    Clock::duration period_;
    Clock::time_point due_{};
};

} // namespace vell::gpu

/*
 * Sleeps against absolute due times, so small oversleeps do not add up.
 */
#include "runtime/gpu/frame_limiter.h"

#include <thread>

namespace vell::gpu {

FrameLimiter::FrameLimiter(double framesPerSecond)
{
    SetRate(framesPerSecond);
}

void FrameLimiter::SetRate(double framesPerSecond)
{
    // Negated so that NaN, which fails both comparisons, also falls back to 60.
    if (!(framesPerSecond >= 1.0 && framesPerSecond <= 1000.0))
        framesPerSecond = 60.0;
    period_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / framesPerSecond));
}

void FrameLimiter::Wait()
{
    Clock::time_point now = Clock::now();
    // A zero due_ marks the first call, which returns without sleeping.
    if (due_ == Clock::time_point{} || now > due_ + period_) {
        due_ = now + period_;
        return;
    }
    if (now < due_)
        std::this_thread::sleep_until(due_);
    due_ += period_;
}

} // namespace vell::gpu

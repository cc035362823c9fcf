// The master bus's limiter: the last stage of the mix, after every voice is
// summed with its volume and output levels. A mix whose peaks stay below the
// knee passes untouched, sample for sample. Above it the gain comes down at
// once, along a soft curve that approaches the ceiling and never reaches it, so
// no sample leaves full scale whatever the voices add up to; it holds a moment
// (so that a low tone's next peak finds it still down, without a ripple) and
// then rises back to 1 smoothly.
//
// No look-ahead: the mix adds no delay to what the voices play. Deterministic:
// the same frames in give the same frames out, however they are split.
#pragma once

#include <cstdint>

namespace vell::audio {

class Limiter {
  public:
    // Peaks up to the knee pass untouched; the curve above it rises towards the
    // ceiling (the largest sample the limiter lets out) with a slope of 1 at the
    // knee.
    static constexpr float kKnee = 0.7f;
    static constexpr float kCeiling = 0.98f;
    // After the gain came down: frames it holds, then the time constant (in
    // frames) of its way back to 1.
    static constexpr uint32_t kHoldFrames = 960;     // 20 ms at 48 kHz
    static constexpr float kReleaseFrames = 4800.0f; // 100 ms at 48 kHz

    // Limits interleaved stereo frames in place. A sample that is not a number
    // or infinite counts as silence. Returns the frames whose gain was below 1.
    uint32_t process(float* frames, uint32_t count);

    // The output level a peak of the given size is brought to (the peak itself
    // up to the knee).
    static float CurveLevel(float peak);

    // The largest sample it was handed so far (what the mix reached before it).
    float largestPeak() const { return largestPeak_; }

  private:
    float cut_ = 0.0f; // 1 - the gain
    uint32_t hold_ = 0;
    float largestPeak_ = 0.0f;
};

} // namespace vell::audio

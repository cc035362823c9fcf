#include "runtime/audio/limiter.h"

#include <algorithm>
#include <cmath>

namespace vell::audio {
namespace {

// What is left of the gain's distance from 1 after one frame of release.
const float kReleaseStep = std::exp(-1.0f / Limiter::kReleaseFrames);
// A gain this close to 1 is 1 (the step is 80 dB below the signal): the
// limiter comes to rest instead of creeping.
constexpr float kRestGap = 1e-4f;

float Finite(float sample)
{
    return std::isfinite(sample) ? sample : 0.0f;
}

} // namespace

float Limiter::CurveLevel(float peak)
{
    if (peak <= kKnee)
        return peak;
    constexpr float range = kCeiling - kKnee;
    return kKnee + range * std::tanh((peak - kKnee) / range);
}

uint32_t Limiter::process(float* frames, uint32_t count)
{
    uint32_t limited = 0;
    for (uint32_t i = 0; i < count; ++i) {
        float& left = frames[size_t(i) * 2];
        float& right = frames[size_t(i) * 2 + 1];
        left = Finite(left);
        right = Finite(right);
        // The release shrinks the gain's distance from 1 (kept apart from the
        // gain, since near 1 a float gain could not move by so little a step).
        if (cut_ > 0.0f) {
            if (hold_ > 0) {
                --hold_;
            } else {
                cut_ *= kReleaseStep;
                if (cut_ < kRestGap)
                    cut_ = 0.0f;
            }
        }
        const float peak = std::max(std::fabs(left), std::fabs(right));
        largestPeak_ = std::max(largestPeak_, peak);
        float gain = 1.0f - cut_;
        if (peak > kKnee) {
            // At or over what the gain lets through: down to the curve at once,
            // and held there while such peaks go on coming. The frame takes the
            // curve's own gain, which 1 - cut may miss by a rounding.
            const float wanted = CurveLevel(peak) / peak;
            if (wanted <= gain) {
                gain = wanted;
                cut_ = 1.0f - wanted;
                hold_ = kHoldFrames;
            }
        }
        if (gain < 1.0f) {
            left *= gain;
            right *= gain;
            ++limited;
        }
    }
    return limited;
}

} // namespace vell::audio

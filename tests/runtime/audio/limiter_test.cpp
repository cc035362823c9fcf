// The master limiter as every sound meets it: voices summed in the mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "runtime/audio/mixer.h"

namespace vell::audio {
namespace {

using Wave = std::function<float(uint32_t frame, uint32_t voice)>;

// One second-long mono voice at the output rate per entry of the mix, each
// frame's sample from the wave, started at once.
std::vector<Mixer::VoiceId> AddVoices(Mixer& mixer, uint32_t count, float volume, uint32_t frames,
                                      const Wave& wave)
{
    std::vector<Mixer::VoiceId> ids;
    for (uint32_t v = 0; v < count; ++v) {
        std::vector<float> samples(frames);
        for (uint32_t f = 0; f < frames; ++f)
            samples[f] = wave(f, v);
        VoiceBuffer buffer;
        buffer.endFrame = frames;
        buffer.samples = std::make_shared<const std::vector<float>>(std::move(samples));
        const Mixer::VoiceId id = mixer.createVoice({1, kOutputRate, 0});
        mixer.submit(id, buffer);
        mixer.setVolume(id, volume);
        mixer.start(id);
        ids.push_back(id);
    }
    return ids;
}

std::vector<float> RenderMix(Mixer& mixer, uint32_t frames)
{
    std::vector<float> out(size_t(frames) * 2);
    mixer.render(out.data(), frames);
    return out;
}

float Noise(uint32_t frame, uint32_t voice)
{
    uint32_t x = frame * 747796405u + voice * 2891336453u + 12345u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return float(int32_t(x)) / 2147483648.0f;
}

float Sine(uint32_t frame, double hz, float amplitude)
{
    return amplitude * float(std::sin(2.0 * M_PI * hz * frame / kOutputRate));
}

double Rms(const std::vector<float>& out, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(out[i]) * out[i];
    return std::sqrt(sum / double(to - from));
}

TEST(MasterLimiter, FullScaleVoicesSummedNeverLeaveFullScale)
{
    struct Case {
        const char* what;
        uint32_t voices;
        float volume;
        Wave wave;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"one voice at full scale", 1, 1.0f,
         [](uint32_t f, uint32_t) { return (f / 400) % 2 ? 1.0f : -1.0f; }},
        {"50 squares in phase", 50, 1.0f,
         [](uint32_t f, uint32_t) { return (f / 400) % 2 ? 1.0f : -1.0f; }},
        {"eight tones at volume 4", 8, 4.0f,
         [](uint32_t f, uint32_t v) { return Sine(f, 55.0 * (v + 1), 1.0f); }},
        {"16 noises", 16, 1.0f, Noise},
        {"a low tone rising to 40 times full scale", 1, 40.0f,
         [](uint32_t f, uint32_t) { return Sine(f, 40.0, float(f) / kOutputRate); }},
        {"samples beyond any gain", 2, 1.0f,
         [=](uint32_t f, uint32_t v) { return f % 1000 == 500 ? (v ? 1e30f : -3e38f) : 0.1f; }},
        {"samples that are no number", 3, 1.0f,
         [=](uint32_t f, uint32_t v) {
             return f % 700 == 0 ? (v == 0 ? nan : v == 1 ? inf : -inf) : Sine(f, 440, 0.9f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mixer mixer;
        AddVoices(mixer, c.voices, c.volume, kOutputRate, c.wave);
        const std::vector<float> out = RenderMix(mixer, kOutputRate);
        float peak = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
            ASSERT_LE(std::fabs(out[i]), 1.0f) << "sample " << i;
            peak = std::max(peak, std::fabs(out[i]));
        }
        // Turned down, not silenced: the loud mix stays loud.
        EXPECT_GT(peak, Limiter::kKnee);
        EXPECT_GT(mixer.limiterCounts().limitedFrames, 0u);
        EXPECT_GT(mixer.limiterCounts().largestPeak, Limiter::kKnee);
    }
}

TEST(MasterLimiter, AMixBelowTheKneePassesSampleForSample)
{
    // Three voices whose samples (and sums) are exact in float: a constant, a
    // ramp and a square, peaking at 0.625 - 1/4096 together.
    Mixer mixer;
    const Wave waves[] = {
        [](uint32_t, uint32_t) { return 0.25f; },
        [](uint32_t f, uint32_t) { return float(f % 1024) / 4096.0f; },
        [](uint32_t f, uint32_t) { return f % 2 ? 0.125f : -0.125f; },
    };
    constexpr uint32_t kFrames = 4096;
    for (const Wave& wave : waves)
        AddVoices(mixer, 1, 1.0f, kFrames, wave);
    const std::vector<float> out = RenderMix(mixer, kFrames);
    for (uint32_t f = 0; f < kFrames; ++f) {
        float expected = 0;
        for (const Wave& wave : waves)
            expected += wave(f, 0);
        ASSERT_EQ(out[f * 2], expected) << "frame " << f;
        ASSERT_EQ(out[f * 2 + 1], expected) << "frame " << f;
    }
    EXPECT_EQ(mixer.limiterCounts().limitedFrames, 0u);
    EXPECT_EQ(mixer.limiterCounts().largestPeak, 0.625f - 1.0f / 4096.0f);
}

TEST(MasterLimiter, AQuietToneComesBackWholeAfterABurst)
{
    // A quiet tone; a quarter second of twelve full-scale noises over it from
    // half a second on; the tone alone in a second mixer to compare with.
    constexpr uint32_t kToneFrames = kOutputRate * 4;
    constexpr uint32_t kBurstStart = kOutputRate / 2;
    constexpr uint32_t kBurstFrames = kOutputRate / 4;
    const Wave tone = [](uint32_t f, uint32_t) { return Sine(f, 300.0, 0.3f); };
    Mixer mixer, alone;
    AddVoices(mixer, 1, 1.0f, kToneFrames, tone);
    AddVoices(alone, 1, 1.0f, kToneFrames, tone);

    std::vector<float> out = RenderMix(mixer, kBurstStart);
    const std::vector<float> reference = RenderMix(alone, kToneFrames);
    EXPECT_EQ(mixer.limiterCounts().limitedFrames, 0u);
    AddVoices(mixer, 12, 1.0f, kBurstFrames, Noise);
    const std::vector<float> rest = RenderMix(mixer, kToneFrames - kBurstStart);
    out.insert(out.end(), rest.begin(), rest.end());

    const size_t burstEnd = size_t(kBurstStart + kBurstFrames) * 2;
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_LE(std::fabs(out[i]), 1.0f) << "sample " << i;
    EXPECT_GT(mixer.limiterCounts().limitedFrames, kBurstFrames / 2);
    // Back to the tone's level within half a second of the burst's end (no
    // gain left down), and from two seconds on sample for sample the tone alone.
    const size_t soon = burstEnd + size_t(kOutputRate * 2 / 5) * 2;
    const size_t tenth = size_t(kOutputRate / 10) * 2;
    EXPECT_GT(Rms(out, soon, soon + tenth) / Rms(reference, soon, soon + tenth), 0.95);
    const size_t whole = burstEnd + size_t(kOutputRate * 2) * 2;
    for (size_t i = whole; i < out.size(); ++i)
        ASSERT_EQ(out[i], reference[i]) << "sample " << i;
}

} // namespace
} // namespace vell::audio

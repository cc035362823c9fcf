// The spectrum analyser's audio work: mixing packets to mono into the current
// block, and for every full block its 16-bit samples, the FFT, four band powers,
// their smoothing, followers and moving averages. The results of a block are
// published through the analysis exchange, which the game's thread copies into
// the AudioAnalysisBlock and its waveform array (analysis_exchange.h).
#include <algorithm>
#include <cmath>
#include <utility>

#include "game/core/hresult.h"
#include "game/sound/analysis_exchange.h"
#include "game/sound/image_layout_sound.h"
#include "game/sound/spectrum_effect.h"
#include "game/sound/spectrum_records.h"
#include "platform/audio/audio_layer.h"
#include "platform/crt/crt.h"

namespace {

using sound::AudioAnalysisBlock;
using sound::kBlockSamples;
using sound::SpectrumEffect;
using vell::GuestAddr;

// Guest float arrays of a block, viewed in place (null when not in guest memory).
vell::be<float>* FloatArray(GuestAddr addr)
{
    if (addr == 0)
        return nullptr;
    auto s = vell::Memory().span(addr, kBlockSamples * 4);
    return reinterpret_cast<vell::be<float>*>(s.data());
}

// y of the 8-tap follower over its delay line, which then shifts by one.
float TrackBand(vell::be<float>* line, float x)
{
    const float a[7] = {img::FollowerA1(), img::FollowerA2(), img::FollowerA3(), img::FollowerA4(),
                        img::FollowerA5(), img::FollowerA6(), img::FollowerA7()};
    float sum = x;
    for (int k = 0; k < 7; ++k)
        sum = sum + a[k] * float(line[6 - k]); // a1 with x[n-1] (word 6) .. a7 with x[n-7]
    const float y = img::SoundVolumeFactor() * sum;
    for (int k = 0; k < 6; ++k)
        line[k] = float(line[k + 1]);
    line[6] = x;
    line[7] = x;
    return y;
}

} // namespace

void Fft_Transform(int direction, uint32_t m, float* x, float* y)
{
    const uint32_t n = 1u << m;
    for (uint32_t i = 0, j = 0; i + 1 < n; ++i) {
        if (i < j)
            std::swap(x[i], x[j]);
        uint32_t k = n >> 1;
        while (k <= j) {
            j -= k;
            k >>= 1;
        }
        j += k;
    }
    const float one = img::UnitValue();
    const float half = img::SoundHalf();
    float c1 = img::SoundMinusOne();
    float c2 = img::RestValue();
    for (uint32_t l1 = 1; l1 < n; l1 <<= 1) {
        const uint32_t l2 = l1 << 1;
        float u1 = one;
        float u2 = img::RestValue();
        for (uint32_t j = 0; j < l1; ++j) {
            for (uint32_t i = j; i < n; i += l2) {
                const uint32_t i1 = i + l1;
                const float t1 = u1 * x[i1] - u2 * y[i1];
                const float t2 = u1 * y[i1] + u2 * x[i1];
                x[i1] = x[i] - t1;
                y[i1] = y[i] - t2;
                x[i] = x[i] + t1;
                y[i] = y[i] + t2;
            }
            const float z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        c2 = std::sqrt((one - c1) * half);
        if (direction == 1)
            c2 = -c2;
        c1 = std::sqrt((one + c1) * half);
    }
    if (direction == 1) {
        const float scale = one / float(n);
        for (uint32_t i = 0; i < n; ++i) {
            x[i] = x[i] * scale;
            y[i] = y[i] * scale;
        }
    }
}

float SpectrumEffect_BandPower(const float* re, const float* im, int32_t first, int32_t last)
{
    first = std::max(first, 0);
    last = std::min(last, int32_t(kBlockSamples) - 1);
    float sum = 0.0f;
    for (int32_t i = first; i <= last; ++i)
        sum = sum + std::sqrt(re[i] * re[i] + im[i] * im[i]);
    return img::BandLevelScale() * float(std::log(double(img::UnitValue() + sum)));
}

void SpectrumEffect_Analyse(GuestAddr effect)
{
    vell::GuestMemory& memory = vell::Memory();
    SpectrumEffect& e = *memory.as<SpectrumEffect>(effect);
    const GuestAddr blockAddr = e.outputRecord;
    vell::be<float>* realArray = FloatArray(e.real);
    vell::be<float>* imagArray = FloatArray(e.imag);
    if (blockAddr == 0u || !memory.span(blockAddr, sizeof(AudioAnalysisBlock)).data() ||
        !realArray || !imagArray)
        return;

    // The transform runs on host copies; the result goes back to the guest arrays,
    // which the block points at.
    float re[kBlockSamples], im[kBlockSamples];
    for (uint32_t i = 0; i < kBlockSamples; ++i) {
        re[i] = realArray[i];
        im[i] = imagArray[i];
    }
    // The block's mono samples as 16-bit values, for the waveform array.
    const GuestAddr waveform =
        memory.span(e.waveform, kBlockSamples * 2).data() ? GuestAddr(e.waveform) : 0;
    int16_t samples[kBlockSamples];
    if (waveform != 0) {
        const float scale = img::WaveformScale();
        for (uint32_t i = 0; i < kBlockSamples; ++i)
            samples[i] = int16_t(uint32_t(crt::trunc_sat(re[i] * scale)) & 0xFFFF);
    }
    Fft_Transform(1, sound::kLog2BlockSamples, re, im);
    for (uint32_t i = 0; i < kBlockSamples; ++i) {
        realArray[i] = re[i];
        imagArray[i] = im[i];
    }

    const float power[sound::kBands] = {
        SpectrumEffect_BandPower(re, im, 0, 0),
        SpectrumEffect_BandPower(re, im, 1, e.bandEdges[0]),
        SpectrumEffect_BandPower(re, im, e.bandEdges[1], e.bandEdges[2]),
        SpectrumEffect_BandPower(re, im, e.bandEdges[3], e.bandEdges[4]),
    };
    const float half = img::SoundHalf();
    const float c1 = img::SmootherC1();
    const float c2 = img::SmootherC2();
    float level[sound::kBands], follower[sound::kFollowedBands];
    for (uint32_t b = 0; b < sound::kBands; ++b) {
        vell::be<float>* s = e.smoothers[b];
        const float x = power[b];
        level[b] = half * ((x + c1 * float(s[1])) + c2 * float(s[0]));
        s[0] = float(s[1]);
        s[1] = x;
        s[2] = x;
        if (b > 0)
            follower[b - 1] = TrackBand(e.followers[b - 1], level[b]);
    }

    const float rows = float(uint32_t(e.averageLength));
    float average[sound::kBands];
    for (uint32_t b = 0; b < sound::kBands; ++b) {
        auto& history = e.levelHistory;
        history[sound::kAverageRows - 1][b] = level[b];
        float sum = history[0][b];
        for (uint32_t i = 1; i < sound::kAverageRows; ++i) {
            sum = sum + float(history[i][b]);
            history[i - 1][b] = float(history[i][b]);
        }
        average[b] = sum / rows;
    }

    sound::AnalysisExchange_Publish([&](sound::AnalysisResult& r) {
        r.memory = &memory;
        r.block = blockAddr;
        r.waveform = waveform;
        if (waveform != 0)
            std::copy(std::begin(samples), std::end(samples), r.samples);
        for (uint32_t b = 0; b < sound::kBands; ++b) {
            r.average[b] = average[b];
            r.level[b] = level[b];
            r.rise[b] = level[b] - average[b];
        }
        r.dominant[0] = level[1] > level[2] ? level[1] : 0.0f;
        r.dominant[1] = level[1] < level[2] ? level[2] : 0.0f;
        r.dominant[2] = level[1] > level[3] ? level[3] : 0.0f;
        for (uint32_t k = 0; k < sound::kFollowedBands; ++k)
            r.follower[k] = follower[k];
    });
}

int32_t SpectrumEffect_Process(GuestAddr effect, GuestAddr packet)
{
    vell::GuestMemory& memory = vell::Memory();
    SpectrumEffect& e = *memory.as<SpectrumEffect>(effect);
    const GuestAddr details = effect + uint32_t(offsetof(SpectrumEffect, details));
    for (auto& word : e.details)
        word = 0;
    AudioLayer_GetVoiceDetails(packet, details);
    const uint32_t channels = (e.details[0] >> 16) & 0xFF;
    const GuestAddr samples = e.details[2];
    vell::be<float>* realArray = FloatArray(e.real);
    vell::be<float>* imagArray = FloatArray(e.imag);
    // A released instance (its arrays gone) or a packet without channels has
    // nothing to add to the block.
    auto packetSpan = memory.span(samples, uint64_t(channels) * sound::kChannelStride);
    if (!realArray || !imagArray || channels == 0 || !packetSpan.data())
        return S_OK;
    const auto* planar = reinterpret_cast<const vell::be<float>*>(packetSpan.data());

    const float one = img::UnitValue();
    const float minusOne = img::SoundMinusOne();
    const float count = float(channels);
    for (uint32_t s = 0; s < sound::kPacketFrames; ++s) {
        float sum = 0.0f;
        for (uint32_t c = 0; c < channels; ++c)
            sum = sum + float(planar[c * (sound::kChannelStride / 4) + s]);
        float mono = sum / count;
        if (mono > one)
            mono = one;
        else if (mono < minusOne)
            mono = minusOne;
        const uint32_t fill = std::min<uint32_t>(e.fill, kBlockSamples - 1);
        realArray[fill] = mono;
        imagArray[fill] = 0.0f;
        e.fill = fill + 1;
        if (fill + 1 < kBlockSamples)
            continue;
        e.fill = 0;
        SpectrumEffect_Analyse(effect);
    }
    return S_OK;
}

/*
 * Renders notes into float buffers and turns the finished mix into 16-bit samples. Render computes
 * a note sample by sample: oscillator or noise, then low-pass, high-pass, envelope and gain, and
 * adds the result to what the buffer already holds, so notes can overlap freely. Since nothing
 * limits the sum while mixing, ToPcm comes last and scales the whole buffer by its largest value.
 * The Noise object is passed in by the caller and keeps its state from note to note, so the order
 * in which noise notes are rendered affects their samples.
 */
#include "tools/mkgamedata/sound_synth.h"

#include <algorithm>
#include <cmath>

namespace mkgamedata::synth {
namespace {

constexpr double kTwoPi = 6.283185307179586;
// Vibrato changes slowly; its factor is worked out once per this many samples.
constexpr int64_t kVibratoStride = 32;

// sin(2 pi p) for p in [0, 1): a fifth-order polynomial on the quarter wave,
// accurate to about 1e-4, which is plenty for generated sounds and far cheaper
// than the library sine in the inner loop.
float FastSine(double p)
{
    // Folds the phase onto the first quarter wave. For p = 0.7, x becomes 0.2 with a negative
    // sign, z is 0.8 and the result is about -0.951.
    double x = p < 0.5 ? p : p - 0.5; // half wave
    const double sign = p < 0.5 ? 1.0 : -1.0;
    if (x > 0.25)
        x = 0.5 - x;          // quarter wave, 0..0.25
    const double z = x * 4.0; // 0..1 over the quarter
    const double z2 = z * z;
    const double v = z * (1.5707963 + z2 * (-0.6435800 + z2 * 0.0727750));
    return float(sign * v);
}

float Oscillator(Shape shape, double phase, double pulseWidth)
{
    // Wraps the phase to [0, 1), so callers may let it run on without limit.
    const double p = phase - std::floor(phase);
    switch (shape) {
    case Shape::Sine:
        return FastSine(p);
    case Shape::Triangle:
        return float(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    case Shape::Saw:
        return float(2.0 * p - 1.0);
    case Shape::Square:
        return p < pulseWidth ? 0.8f : -0.8f;
    // Render draws noise from its generator and does not come here for it.
    case Shape::Noise:
        break;
    }
    return 0.0f;
}

// The share of the distance to the input that a one-pole filter covers in one sample. A cutoff of
// 1000 Hz at a rate of 24000 gives about 0.23.
double OnePoleCoefficient(double cutoff, uint32_t rate)
{
    return 1.0 - std::exp(-kTwoPi * cutoff / rate);
}

} // namespace

// Rounds up to whole frames before multiplying by the channels, so a stereo buffer never ends in
// half a frame.
Buffer::Buffer(uint32_t r, uint32_t ch, double seconds)
    : rate(r), channels(ch), samples(size_t(std::ceil(seconds * r)) * ch, 0.0f)
{
}

double NoteFrequency(double noteNumber)
{
    // Twelve notes double the frequency: 69 gives 440 Hz, 81 gives 880 and 57 gives 220.
    return 440.0 * std::pow(2.0, (noteNumber - 69.0) / 12.0);
}

void Render(Buffer& buffer, const Note& note, Noise& noise)
{
    const uint32_t rate = buffer.rate;
    const int64_t first = int64_t(std::llround(note.start * rate));
    const int64_t count = int64_t(std::llround(note.length * rate));
    if (count <= 0)
        return;
    // A constant factor per sample that reaches freqEnd after count steps, which makes the glide
    // even in pitch rather than in Hz. The low-pass sweep below works the same way.
    const double glide = note.freqEnd > 0.0 ? std::pow(note.freqEnd / note.freq, 1.0 / count) : 1.0;
    const double lowEnd = note.lowpassEnd > 0.0 ? note.lowpassEnd : note.lowpass;
    const double lowSweep = note.lowpass > 0.0 ? std::pow(lowEnd / note.lowpass, 1.0 / count) : 1.0;
    // After note.decay seconds the level has fallen to 1/e, about 0.37.
    const double decayStep = note.decay > 0.0 ? std::exp(-1.0 / (note.decay * rate)) : 1.0;
    const double highA = note.highpass > 0.0 ? OnePoleCoefficient(note.highpass, rate) : 0.0;
    // Panning only lowers the far side: 0 leaves both sides at full gain, and 0.5 gives left 0.5
    // and right 1.
    const float left = buffer.channels == 2 ? std::min(1.0f, 1.0f - note.pan) : 1.0f;
    const float right = std::min(1.0f, 1.0f + note.pan);

    double freq = note.freq;
    double vibrato = 1.0;
    double cutoff = note.lowpass;
    double decay = 1.0;
    double phase = 0.0;
    double low = 0.0;
    // The cutoff is held below 0.45 of the sample rate, here and at each step of the sweep.
    double lowA =
        note.lowpass > 0.0 ? OnePoleCoefficient(std::min(cutoff, rate * 0.45), rate) : 0.0;
    double highLow = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        if (note.vibratoDepth > 0.0 && i % kVibratoStride == 0)
            vibrato = std::exp2(note.vibratoDepth * std::sin(kTwoPi * note.vibratoRate * t) / 12.0);
        const double f = freq * vibrato;
        double x = note.shape == Shape::Noise ? noise.next()
                                              : Oscillator(note.shape, phase, note.pulseWidth);
        // Adding up the phase, rather than computing it from t, keeps the waveform continuous
        // while glide and vibrato change the frequency.
        phase += f / rate;
        if (note.lowpass > 0.0) {
            low += (x - low) * lowA;
            x = low;
            if (lowSweep != 1.0) {
                cutoff *= lowSweep;
                lowA = OnePoleCoefficient(std::min(cutoff, rate * 0.45), rate);
            }
        }
        if (highA > 0.0) {
            // The high-pass is the input minus a low-passed copy of it.
            highLow += (x - highLow) * highA;
            x -= highLow;
        }
        double env = decay;
        if (note.attack > 0.0 && t < note.attack)
            env *= t / note.attack;
        // On the last sample this is still 1 / rate, so the release ends just above zero.
        const double untilEnd = double(count - i) / rate;
        if (note.release > 0.0 && untilEnd < note.release)
            env *= untilEnd / note.release;
        // These advance before the range check, so a note that starts before the buffer enters it
        // with the right pitch, level and filter state.
        decay *= decayStep;
        freq *= glide;

        const int64_t at = first + i;
        if (at < 0 || at >= int64_t(buffer.frames()))
            continue;
        const float v = float(x * env) * note.amp;
        if (buffer.channels == 2) {
            buffer.samples[size_t(at) * 2] += v * left;
            buffer.samples[size_t(at) * 2 + 1] += v * right;
        } else {
            buffer.samples[size_t(at)] += v;
        }
    }
}

std::vector<int16_t> ToPcm(const Buffer& buffer, float peak)
{
    float largest = 0.0f;
    for (float s : buffer.samples)
        largest = std::max(largest, std::fabs(s));
    const float gain = largest > 0.0f ? peak / largest : 0.0f;
    std::vector<int16_t> pcm(buffer.samples.size());
    for (size_t i = 0; i < pcm.size(); ++i) {
        // With a peak of 0.8 the largest sample becomes 26213.6, stored as 26214. The cast drops
        // the fraction, so half is added away from zero to round to nearest.
        const float v = std::clamp(buffer.samples[i] * gain, -1.0f, 1.0f) * 32767.0f;
        pcm[i] = int16_t(v < 0.0f ? v - 0.5f : v + 0.5f);
    }
    return pcm;
}

} // namespace mkgamedata::synth

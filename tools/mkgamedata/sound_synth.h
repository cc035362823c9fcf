// A small synthesiser for the sample data's sounds and songs: notes of simple
// oscillators or noise with pitch glides, envelopes, vibrato and sweeping
// filters, mixed into float buffers. Deterministic: noise comes from a seeded
// generator of its own.
#pragma once

#include <cstdint>
#include <vector>

namespace mkgamedata::synth {

enum class Shape { Sine, Triangle, Saw, Square, Noise };

struct Note {
    Shape shape = Shape::Sine;
    double start = 0.0;   // seconds into the buffer
    double length = 0.2;  // seconds
    double freq = 440.0;  // Hz (ignored by noise)
    double freqEnd = 0.0; // glide target at the end of the note; 0 = no glide
    float amp = 0.5f;
    double attack = 0.004;     // seconds of linear rise
    double decay = 0.0;        // exponential decay time constant; 0 = held
    double release = 0.02;     // seconds of linear fall at the end
    double vibratoRate = 0.0;  // Hz
    double vibratoDepth = 0.0; // semitones
    double pulseWidth = 0.5;   // square only
    double lowpass = 0.0;      // cutoff in Hz at the start; 0 = none
    double lowpassEnd = 0.0;   // cutoff at the end; 0 = same as the start
    double highpass = 0.0;     // cutoff in Hz; 0 = none
    float pan = 0.0f;          // -1 left .. 1 right, for stereo buffers
};

// Noise generator with a fixed seed per instance.
class Noise {
  public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    float next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return float(int32_t(state_)) * (1.0f / 2147483648.0f);
    }

  private:
    uint32_t state_;
};

// A float buffer of one or two interleaved channels at a sample rate.
struct Buffer {
    Buffer(uint32_t rate, uint32_t channels, double seconds);
    uint32_t frames() const { return uint32_t(samples.size() / channels); }

    uint32_t rate;
    uint32_t channels;
    std::vector<float> samples;
};

// Adds a note into the buffer (what falls outside it is dropped).
void Render(Buffer& buffer, const Note& note, Noise& noise);

// Frequency of a note number (69 = A 440 Hz).
double NoteFrequency(double noteNumber);

// Scales the buffer so its largest sample is peak (a silent buffer stays silent)
// and converts it to 16-bit PCM.
std::vector<int16_t> ToPcm(const Buffer& buffer, float peak);

} // namespace mkgamedata::synth

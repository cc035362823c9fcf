// Writers of the sound content files (layouts in docs/formats/sound-content.md)
// and of the songs' WAV files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mkgamedata::sound {

struct Category {
    std::string name;
    float volume = 1.0f;
};

struct Variable {
    std::string name;
    float initial = 0.0f;
    float minimum = 0.0f;
    float maximum = 1.0f;
};

// 16-bit PCM samples, interleaved.
struct Wave {
    uint32_t sampleRate = 24000;
    uint32_t channels = 1;
    std::vector<int16_t> samples;
    bool hasLoop = false;
    uint32_t loopBegin = 0;  // frames
    uint32_t loopLength = 0; // frames
};

enum class Target : uint8_t { Volume = 1, Pitch = 2 };

struct Binding {
    uint16_t variable = 0;
    Target target = Target::Volume;
    float scale = 0.0f;
    float offset = 0.0f;
};

struct Cue {
    uint16_t wave = 0;
    uint16_t category = 0;
    float volume = 1.0f;
    float pitch = 0.0f; // semitones
    bool loop = false;
    std::vector<Binding> bindings; // at most 3
};

std::vector<uint8_t> WriteSettings(const std::vector<Category>& categories,
                                   const std::vector<Variable>& variables);
std::vector<uint8_t> WriteWaveBank(const std::string& name, const std::vector<Wave>& waves);
std::vector<uint8_t> WriteSoundBank(const std::string& waveBankName, const std::vector<Cue>& cues);
// A RIFF WAVE file of 16-bit PCM.
std::vector<uint8_t> WriteWav(uint32_t sampleRate, uint32_t channels,
                              const std::vector<int16_t>& samples);

} // namespace mkgamedata::sound

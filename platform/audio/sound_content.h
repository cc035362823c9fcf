// The cue engine's three content files, parsed: the settings (categories and cue
// variables), a wave bank (16-bit PCM waves) and a sound bank (cues). Their byte
// layout is described in docs/formats/sound-content.md. Every parser checks every
// count, offset and size against the bytes it is given and refuses a truncated or
// corrupt file with a reason.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vell::audio {

struct SoundCategory {
    std::string name;
    float volume = 1.0f;
};

struct SoundVariable {
    std::string name;
    float initial = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

struct SoundSettings {
    std::vector<SoundCategory> categories;
    std::vector<SoundVariable> variables;
};

struct Wave {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t frames = 0;
    std::shared_ptr<const std::vector<float>> samples; // interleaved, -1..1
    bool hasLoop = false;
    uint32_t loopBegin = 0; // frames; loopEnd > loopBegin when hasLoop
    uint32_t loopEnd = 0;
};

struct WaveBank {
    std::string name;
    std::vector<Wave> waves;
};

enum class CueTarget : uint8_t { Volume = 1, Pitch = 2 };

// A cue variable driving one property of a cue: volume gain max(0, offset +
// scale * value), or pitch in semitones offset + scale * value.
struct CueBinding {
    uint16_t variable = 0; // index among the settings' variables
    CueTarget target = CueTarget::Volume;
    float scale = 0.0f;
    float offset = 0.0f;
};

inline constexpr uint32_t kMaxCueBindings = 3;

struct CueDefinition {
    uint16_t wave = 0;     // index in the sound bank's wave bank
    uint16_t category = 0; // index among the settings' categories
    float volume = 1.0f;   // linear gain
    float pitch = 0.0f;    // semitones
    bool loop = false;     // repeats the wave's loop region (or the whole wave)
    uint32_t bindingCount = 0;
    std::array<CueBinding, kMaxCueBindings> bindings{};
};

struct SoundBank {
    std::string waveBankName;
    std::vector<CueDefinition> cues; // by 16-bit cue index
};

bool ParseSoundSettings(std::span<const uint8_t> data, SoundSettings& out, std::string& error);
bool ParseWaveBank(std::span<const uint8_t> data, WaveBank& out, std::string& error);
// Category and variable indices are checked against the settings.
bool ParseSoundBank(std::span<const uint8_t> data, const SoundSettings& settings, SoundBank& out,
                    std::string& error);

} // namespace vell::audio

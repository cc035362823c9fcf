// Fuzz entry point of the sound content parsers: any byte string, read as a
// settings file, a wave bank and a sound bank, is either refused with a reason
// or accepted with values that hold together; nothing reads out of bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/audio/sound_content.h"

namespace {

// Settings like the sample data's: eleven categories and three variables.
const vell::audio::SoundSettings& FixedSettings()
{
    static const vell::audio::SoundSettings settings = [] {
        vell::audio::SoundSettings s;
        for (int i = 0; i < 11; ++i)
            s.categories.push_back({"Category" + std::to_string(i), 1.0f});
        for (const char* name : {"Intensity", "Modulation", "Distance"})
            s.variables.push_back({name, 0.0f, -4.0f, 4.0f});
        return s;
    }();
    return settings;
}

void Check(bool ok, const std::string& error)
{
    if (!ok && error.empty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vell::audio;
    const std::span<const uint8_t> bytes(data, size);
    std::string error;

    SoundSettings settings;
    bool ok = ParseSoundSettings(bytes, settings, error);
    Check(ok, error);
    for (const SoundVariable& v : settings.variables)
        if (!(v.minimum <= v.initial && v.initial <= v.maximum))
            std::abort();

    WaveBank waves;
    error.clear();
    ok = ParseWaveBank(bytes, waves, error);
    Check(ok, error);
    for (const Wave& w : waves.waves) {
        if (w.frames == 0 || w.samples->size() != size_t(w.frames) * w.channels)
            std::abort();
        if (w.hasLoop && !(w.loopBegin < w.loopEnd && w.loopEnd <= w.frames))
            std::abort();
    }

    SoundBank bank;
    error.clear();
    ok = ParseSoundBank(bytes, FixedSettings(), bank, error);
    Check(ok, error);
    for (const CueDefinition& cue : bank.cues) {
        if (cue.category >= FixedSettings().categories.size() || cue.bindingCount > 3 ||
            !std::isfinite(cue.volume))
            std::abort();
        for (uint32_t i = 0; i < cue.bindingCount; ++i)
            if (cue.bindings[i].variable >= FixedSettings().variables.size())
                std::abort();
    }
    return 0;
}

/*
 * Plays the cues of sound banks through a shared mixer, with one mixer voice for each cue. An
 * engine is created first and then initialised with its settings, which sound banks need before
 * they can be parsed. PlayCue and PrepareCue both go through CreateCue, which looks up the wave
 * bank by name, queues the wave on a new voice and publishes the cue's handle. The handle table
 * owns the cues. The engine lists them weakly, so that Update and category volume changes can
 * reach the live ones.
 */
#include "platform/audio/audio_engine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/audio_host.h"
#include "platform/audio/audio_results.h"
#include "platform/audio/sound_content.h"
#include "runtime/memory/guest_memory.h"

namespace vell::audio {
namespace {

constexpr uint32_t kDefaultCueLimit = 256;
constexpr float kPitchLimit = 48.0f; // semitones either way
constexpr size_t kNameLimit = 255;

class Cue;

class CueEngine : public HandleObject {
  public:
    explicit CueEngine(std::shared_ptr<Mixer> m) : mixer(std::move(m)) {}

    // Forgets cues that were destroyed.
    void prune()
    {
        // An entry expires once the last shared_ptr to its cue is gone, normally when the handle
        // is removed. A stopped cue that still has its handle is kept.
        std::erase_if(cues, [](const std::weak_ptr<Cue>& c) { return c.expired(); });
    }

    const std::shared_ptr<Mixer> mixer;
    bool initialised = false;
    uint32_t cueLimit = kDefaultCueLimit;
    SoundSettings settings;
    // Current volumes, indexed like settings.categories. Initialize copies the starting values in,
    // and later changes are made here, leaving the parsed settings alone.
    std::vector<float> categoryVolumes;
    std::vector<std::shared_ptr<const WaveBank>> waveBanks;
    // Weak because each cue holds its engine by shared_ptr: strong entries would form a cycle that
    // frees neither side.
    std::vector<std::weak_ptr<Cue>> cues;
};

// Ties a guest handle to a parsed wave bank. The engine's waveBanks list has its own reference, so
// cues can still find the bank after this handle is gone.
class WaveBankObject : public HandleObject {
  public:
    WaveBankObject(std::shared_ptr<CueEngine> e, std::shared_ptr<const WaveBank> b)
        : engine(std::move(e)), bank(std::move(b))
    {
    }
    const std::shared_ptr<CueEngine> engine;
    const std::shared_ptr<const WaveBank> bank;
};

class SoundBankObject : public HandleObject {
  public:
    SoundBankObject(std::shared_ptr<CueEngine> e, SoundBank b)
        : engine(std::move(e)), bank(std::move(b))
    {
    }
    const std::shared_ptr<CueEngine> engine;
    const SoundBank bank;
};

// One mixer voice and the values that steer it. The state moves from prepared to playing to
// stopped and does not go back. A stopped cue has no voice, but its handle stays valid until the
// cue is destroyed.
class Cue : public HandleObject {
  public:
    Cue(std::shared_ptr<CueEngine> e, const CueDefinition& d, std::shared_ptr<const WaveBank> w,
        Mixer::VoiceId v)
        : engine(std::move(e)), definition(d), waves(std::move(w)), voice(v)
    {
        // Keeps variables parallel to settings.variables, so an index from CueFindVariable or a
        // binding fits both.
        for (const SoundVariable& variable : engine->settings.variables)
            variables.push_back(variable.initial);
    }
    ~Cue() override { releaseVoice(); }

    void releaseVoice()
    {
        // Voice 0 means there is none. Zeroing the id afterwards lets the destructor call this
        // again for a cue that refreshState() has already stopped.
        if (voice != 0)
            engine->mixer->destroyVoice(voice);
        voice = 0;
    }

    // Volume and pitch from the cue, its category and its bound variables.
    void apply()
    {
        if (voice == 0)
            return;
        // Each call starts again from the definition, so repeated calls do not pile up. Volume
        // terms multiply and pitch terms add. With cue volume 0.8, category volume 0.5 and a
        // volume binding of offset 0 and scale 0.01 on a variable at 50, the term is 0.5 and the
        // result 0.2. A negative volume term counts as 0.
        float volume = definition.volume * engine->categoryVolumes[definition.category];
        float semitones = definition.pitch;
        for (uint32_t i = 0; i < definition.bindingCount; ++i) {
            const CueBinding& b = definition.bindings[i];
            const float term = b.offset + b.scale * variables[b.variable];
            if (b.target == CueTarget::Volume)
                volume *= std::max(0.0f, term);
            else
                semitones += term;
        }
        // Bounds the sum of all pitch terms, not each one. Twelve semitones double the ratio, so
        // the result stays between 1/16 (-48) and 16 (+48).
        semitones = std::clamp(semitones, -kPitchLimit, kPitchLimit);
        engine->mixer->setVolume(voice, volume);
        engine->mixer->setPitchRatio(voice, std::exp2(semitones / 12.0f));
    }

    // A playing cue whose voice has run dry has stopped; it gives its voice back.
    uint32_t refreshState()
    {
        // Stopping is noticed here and not signalled by the mixer, so a cue that has run out still
        // counts as playing until someone asks. A prepared cue is left alone whatever its queue
        // holds.
        if (state == kCuePlaying) {
            auto status = engine->mixer->status(voice);
            if (!status || status->queued == 0) {
                state = kCueStopped;
                releaseVoice();
            }
        }
        return state;
    }

    const std::shared_ptr<CueEngine> engine;
    // A copy, so the cue does not depend on its sound bank staying alive.
    const CueDefinition definition;
    const std::shared_ptr<const WaveBank> waves; // keeps the samples alive
    Mixer::VoiceId voice;
    uint32_t state = kCuePrepared;
    std::vector<float> variables;
};

template <class T> std::shared_ptr<T> Find(uint32_t handle)
{
    return Memory().handles().get<T>(handle);
}

// Index of the entry whose name is the guest string at name, kNotFound when
// none has it.
template <class Named> uint16_t IndexByName(const std::vector<Named>& entries, GuestAddr name)
{
    const std::string wanted = Memory().readString(name, kNameLimit);
    // The first match wins when names repeat.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == wanted)
            return uint16_t(i);
    }
    return kNotFound;
}

// Writes a new object's handle through out, or (when out is not writable) lets
// the object go and reports E_INVALIDARG.
uint32_t Publish(std::shared_ptr<HandleObject> object, GuestAddr out)
{
    HandleTable& handles = Memory().handles();
    // The table takes over the caller's reference. If that was the last one, the remove() below
    // destroys the object, and a cue then returns its voice through its destructor.
    const uint32_t handle = handles.add(std::move(object));
    if (!Memory().write<uint32_t>(out, handle)) {
        handles.remove(handle);
        return hr::kInvalidArg;
    }
    return hr::kOk;
}

// A view of guest memory, not a copy. Callers test data() for null to detect a range that cannot
// be read.
std::span<const uint8_t> GuestBytes(GuestAddr data, uint32_t size)
{
    auto span = Memory().span(data, size);
    return {span.data(), span.size()};
}

uint32_t CreateCue(uint32_t soundBank, uint16_t cueIndex, GuestAddr outCue, bool start)
{
    auto bank = Find<SoundBankObject>(soundBank);
    // Checked before anything is made, so a bad out address costs no voice.
    if (!bank || !Memory().span(outCue, 4).data())
        return hr::kInvalidArg;
    CueEngine& engine = *bank->engine;
    if (cueIndex >= bank->bank.cues.size()) {
        Log(AudioLog(), spdlog::level::warn, "Cue {} asked of a sound bank of {} cues", cueIndex,
            bank->bank.cues.size());
        return hr::kInvalidArg;
    }
    const CueDefinition& definition = bank->bank.cues[cueIndex];
    // Pruning first keeps destroyed cues from counting towards the limit. Stopped cues that still
    // have a handle do count.
    engine.prune();
    if (engine.cues.size() >= engine.cueLimit)
        return hr::kFail;
    std::shared_ptr<const WaveBank> waves;
    // There is no early exit, so of several banks with the same name the one created last is used.
    for (const auto& candidate : engine.waveBanks) {
        if (candidate->name == bank->bank.waveBankName)
            waves = candidate;
    }
    if (!waves || definition.wave >= waves->waves.size()) {
        Log(AudioLog(), spdlog::level::err,
            "Cue {} plays wave {} of wave bank '{}', which is not loaded", cueIndex,
            definition.wave, bank->bank.waveBankName);
        return hr::kFail;
    }
    const Wave& wave = waves->waves[definition.wave];

    VoiceFormat format;
    format.channels = wave.channels;
    format.sampleRate = wave.sampleRate;
    const Mixer::VoiceId voice = engine.mixer->createVoice(format);
    VoiceBuffer buffer;
    buffer.samples = wave.samples;
    buffer.endFrame = wave.frames;
    buffer.loop = definition.loop;
    // Without a loop region of its own, the wave loops over its whole length, from frame 0 to
    // wave.frames.
    buffer.loopBegin = wave.hasLoop ? wave.loopBegin : 0;
    buffer.loopEnd = wave.hasLoop ? wave.loopEnd : wave.frames;
    if (voice == 0 || !engine.mixer->submit(voice, std::move(buffer))) {
        engine.mixer->destroyVoice(voice);
        return hr::kFail;
    }

    auto cue = std::make_shared<Cue>(bank->engine, definition, std::move(waves), voice);
    // Volume and pitch are set before the voice starts, so the first frames already play at the
    // right level.
    cue->apply();
    if (start) {
        engine.mixer->start(voice);
        cue->state = kCuePlaying;
    }
    // The weak entry is added while cue still holds its pointer; the next line moves it away,
    // leaving the handle table as the owner.
    engine.cues.push_back(cue);
    return Publish(std::move(cue), outCue);
}

} // namespace
} // namespace vell::audio

using namespace vell;
using namespace vell::audio;

uint32_t AudioEngine_Create(uint32_t /*flags*/, GuestAddr outEngine)
{
    if (!Memory().span(outEngine, 4).data())
        return hr::kInvalidArg;
    AudioSystem* system = AcquireAudioSystem();
    if (!system)
        return hr::kFail;
    return Publish(std::make_shared<CueEngine>(system->sharedMixer()), outEngine);
}

uint32_t AudioEngine_Initialize(uint32_t engineHandle, GuestAddr record)
{
    auto engine = Find<CueEngine>(engineHandle);
    GuestMemory& memory = Memory();
    if (!engine || !memory.span(record, 32).data())
        return hr::kInvalidArg;
    // Settings are loaded once: sound banks and cues hold category and variable indexes into them,
    // which a second load could shift.
    if (engine->initialised)
        return hr::kFail;
    const uint32_t limit = memory.read<uint32_t>(record);
    const GuestAddr data = memory.read<uint32_t>(record + 4);
    const uint32_t size = memory.read<uint32_t>(record + 8);
    const auto bytes = GuestBytes(data, size);
    if (!bytes.data())
        return hr::kInvalidArg;
    std::string error;
    if (!ParseSoundSettings(bytes, engine->settings, error)) {
        Log(AudioLog(), spdlog::level::err, "Audio engine settings refused: {}", error);
        return hr::kFail;
    }
    // A limit of 0 in the record selects the default of 256.
    engine->cueLimit = limit != 0 ? limit : kDefaultCueLimit;
    engine->categoryVolumes.clear();
    for (const SoundCategory& category : engine->settings.categories)
        engine->categoryVolumes.push_back(category.volume);
    // Set last, so a refused settings file leaves the engine uninitialised and the call can be
    // repeated.
    engine->initialised = true;
    return hr::kOk;
}

uint32_t AudioEngine_CreateWaveBankFromMemory(uint32_t engineHandle, GuestAddr data, uint32_t size,
                                              uint32_t /*flags*/, uint32_t /*allocationAttributes*/,
                                              GuestAddr outWaveBank)
{
    auto engine = Find<CueEngine>(engineHandle);
    const auto bytes = GuestBytes(data, size);
    if (!engine || !bytes.data() || !Memory().span(outWaveBank, 4).data())
        return hr::kInvalidArg;
    auto bank = std::make_shared<WaveBank>();
    std::string error;
    if (!ParseWaveBank(bytes, *bank, error)) {
        Log(AudioLog(), spdlog::level::err, "Wave bank refused: {}", error);
        return hr::kFail;
    }
    // Cues look for their wave bank in this list, so a bank has to be created before the cues that
    // use it, though not before the sound bank.
    engine->waveBanks.push_back(bank);
    return Publish(std::make_shared<WaveBankObject>(engine, std::move(bank)), outWaveBank);
}

uint32_t AudioEngine_CreateSoundBank(uint32_t engineHandle, GuestAddr data, uint32_t size,
                                     uint32_t /*flags*/, uint32_t /*allocationAttributes*/,
                                     GuestAddr outSoundBank)
{
    auto engine = Find<CueEngine>(engineHandle);
    const auto bytes = GuestBytes(data, size);
    if (!engine || !bytes.data() || !Memory().span(outSoundBank, 4).data())
        return hr::kInvalidArg;
    // The sound bank is parsed against the engine's settings, and its cues later index the
    // categories and variables loaded there.
    if (!engine->initialised)
        return hr::kFail;
    SoundBank bank;
    std::string error;
    if (!ParseSoundBank(bytes, engine->settings, bank, error)) {
        Log(AudioLog(), spdlog::level::err, "Sound bank refused: {}", error);
        return hr::kFail;
    }
    return Publish(std::make_shared<SoundBankObject>(engine, std::move(bank)), outSoundBank);
}

uint32_t AudioEngine_PlayCue(uint32_t soundBank, uint16_t cueIndex, uint32_t /*flags*/,
                             int32_t /*timeOffset*/, GuestAddr outCue)
{
    return CreateCue(soundBank, cueIndex, outCue, true);
}

uint32_t AudioEngine_PrepareCue(uint32_t soundBank, uint16_t cueIndex, uint32_t /*flags*/,
                                int32_t /*timeOffset*/, GuestAddr outCue)
{
    return CreateCue(soundBank, cueIndex, outCue, false);
}

uint32_t AudioEngine_CueStart(uint32_t cueHandle)
{
    auto cue = Find<Cue>(cueHandle);
    if (!cue)
        return hr::kInvalidArg;
    // A stopped cue is refused too, having no voice left to start; playing it again takes a new
    // cue.
    if (cue->state != kCuePrepared)
        return hr::kFail;
    cue->engine->mixer->start(cue->voice);
    cue->state = kCuePlaying;
    return hr::kOk;
}

uint16_t AudioEngine_CueFindVariable(uint32_t cueHandle, GuestAddr name)
{
    auto cue = Find<Cue>(cueHandle);
    if (!cue)
        return kNotFound;
    return IndexByName(cue->engine->settings.variables, name);
}

uint32_t AudioEngine_CueSetVariable(uint32_t cueHandle, uint16_t index, float value)
{
    auto cue = Find<Cue>(cueHandle);
    if (!cue || index >= cue->variables.size())
        return hr::kInvalidArg;
    // With a range of 0 to 10, 12 is stored as 10 and -3 as 0. On a stopped cue the value is
    // stored but apply() has no voice to change.
    const SoundVariable& variable = cue->engine->settings.variables[index];
    // NaN counts as the minimum.
    cue->variables[index] =
        value >= variable.minimum ? std::min(value, variable.maximum) : variable.minimum;
    cue->apply();
    return hr::kOk;
}

uint32_t AudioEngine_CueGetState(uint32_t cueHandle, GuestAddr outState)
{
    auto cue = Find<Cue>(cueHandle);
    if (!cue || !Memory().span(outState, 4).data())
        return hr::kInvalidArg;
    // Refreshing here means a caller that polls sees the stop without waiting for Update.
    Memory().write<uint32_t>(outState, cue->refreshState());
    return hr::kOk;
}

uint32_t AudioEngine_CueDestroy(uint32_t cueHandle)
{
    if (!Find<Cue>(cueHandle))
        return hr::kInvalidArg;
    // Dropping the table's reference runs the cue's destructor, which destroys a voice that is
    // still playing. The engine's weak entry goes at the next prune.
    Memory().handles().remove(cueHandle);
    return hr::kOk;
}

uint32_t AudioEngine_Update(uint32_t engineHandle)
{
    auto engine = Find<CueEngine>(engineHandle);
    if (!engine)
        return hr::kInvalidArg;
    engine->prune();
    // refreshState() does not touch engine->cues, so the list can be walked while voices are
    // released.
    for (const auto& weak : engine->cues) {
        if (auto cue = weak.lock())
            cue->refreshState();
    }
    return hr::kOk;
}

uint16_t AudioEngine_FindCategory(uint32_t engineHandle, GuestAddr name)
{
    auto engine = Find<CueEngine>(engineHandle);
    if (!engine)
        return kNotFound;
    return IndexByName(engine->settings.categories, name);
}

uint32_t AudioEngine_SetCategoryVolume(uint32_t engineHandle, uint16_t category, float volume)
{
    auto engine = Find<CueEngine>(engineHandle);
    if (!engine || category >= engine->categoryVolumes.size())
        return hr::kInvalidArg;
    // Written as a test for greater than 0 so that NaN also becomes 0.
    engine->categoryVolumes[category] = volume > 0.0f ? volume : 0.0f;
    engine->prune();
    for (const auto& weak : engine->cues) {
        auto cue = weak.lock();
        // Each matching cue recomputes its volume from the new value; cues created later read it
        // in their first apply().
        if (cue && cue->definition.category == category)
            cue->apply();
    }
    return hr::kOk;
}

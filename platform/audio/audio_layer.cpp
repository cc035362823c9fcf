/*
 * Gives the guest direct control of mixer voices through handles: create a voice, submit sample
 * buffers, start, stop and query it. CreateEngine must come first, since it stores the mixer that
 * CreateVoice takes from the shared LayerState. Guest records are checked and converted to the
 * mixer's float samples and level tables on the way in. Each LayerVoice owns its mixer voice, so
 * removing the handle destroys it. ReleaseEngine does that for the voices still listed, and also
 * runs as a teardown step when a title ends.
 */
#include "platform/audio/audio_layer.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/audio/audio_host.h"
#include "platform/audio/audio_records.h"
#include "platform/audio/audio_results.h"
#include "platform/audio/guest_effect.h"
#include "runtime/kernel/title_teardown.h"

namespace vell::audio {
namespace {

// Used when a voice description or device record leaves the matching field at 0.
constexpr uint32_t kDefaultMaxQueued = 8;
constexpr uint32_t kDefaultBufferPackets = 4;

// A voice behind a guest handle.
class LayerVoice : public HandleObject {
  public:
    LayerVoice(std::shared_ptr<Mixer> m, Mixer::VoiceId v, uint32_t ch, uint32_t bps)
        : mixer(std::move(m)), id(v), channels(ch), bytesPerSample(bps)
    {
    }
    // Works after ReleaseEngine has reset the shared mixer pointer, because the voice holds its
    // own reference.
    ~LayerVoice() override { mixer->destroyVoice(id); }

    const std::shared_ptr<Mixer> mixer;
    const Mixer::VoiceId id;
    const uint32_t channels;
    const uint32_t bytesPerSample;
};

// One instance for the process. The mutex guards the other fields; mixer is null while the engine
// is not running, and voices lists the handles ReleaseEngine has to remove.
struct LayerState {
    std::mutex mutex;
    bool running = false;
    std::shared_ptr<Mixer> mixer;
    std::vector<uint32_t> voices;
};

LayerState& State()
{
    static LayerState state;
    return state;
}

std::shared_ptr<LayerVoice> FindVoice(uint32_t handle)
{
    return Memory().handles().get<LayerVoice>(handle);
}

// The levels of a voice's output record: each destination's matrix adds its
// entries; a destination without a matrix adds the mixer's default levels.
bool ReadOutputLevels(GuestAddr outputAddr, uint32_t channels, std::vector<float>& levels,
                      std::string& error)
{
    GuestMemory& memory = Memory();
    const auto* output = memory.as<AudioVoiceOutput>(outputAddr);
    if (!output) {
        error = "output record unreadable";
        return false;
    }
    const uint32_t count = output->destinationCount;
    // The product is formed in 64 bits. In 32 bits a count of 0x20000000 times 8 would wrap to 0
    // and pass as an empty range.
    const auto destinations = memory.span(output->destinations, uint64_t(count) * 8);
    if (count == 0 || !destinations.data()) {
        error = "no readable destination";
        return false;
    }
    // Two levels for each source channel, at source * 2 + destination. In a stereo voice, source 1
    // to destination 0 is entry 2 of 4.
    levels.assign(channels * 2, 0.0f);
    for (uint32_t d = 0; d < count; ++d) {
        const auto* dest = reinterpret_cast<const AudioVoiceDestination*>(destinations.data()) + d;
        // A destination voice of 0 stands for the output itself, the one target accepted here.
        if (dest->voice != 0u) {
            error = "destination voices other than the output are not supported";
            return false;
        }
        if (dest->matrix == 0u) {
            // Added, not assigned: two destinations without a matrix give twice the default
            // levels.
            const std::vector<float> defaults = Mixer::DefaultLevels(channels);
            for (size_t i = 0; i < levels.size(); ++i)
                levels[i] += defaults[i];
            continue;
        }
        const auto* matrix = memory.as<AudioLevelMatrix>(dest->matrix);
        const auto entries = matrix ? memory.span(matrix->entries, uint64_t(matrix->entryCount) * 8)
                                    : std::span<uint8_t>();
        if (!matrix || !entries.data()) {
            error = "level matrix unreadable";
            return false;
        }
        for (uint32_t e = 0; e < matrix->entryCount; ++e) {
            const auto* entry = reinterpret_cast<const AudioLevelEntry*>(entries.data()) + e;
            // Both indexes come from guest memory and are checked before they address levels,
            // which was sized from the channel count.
            if (entry->source >= channels || entry->destination >= kOutputChannels) {
                error = "level entry names a channel the voice does not have";
                return false;
            }
            levels[entry->source * 2 + entry->destination] += entry->level;
        }
    }
    return true;
}

} // namespace

// Empty when the handle names no voice or the mixer has no status for it.
std::optional<VoiceStatus> LayerVoiceStatus(uint32_t handle)
{
    auto voice = FindVoice(handle);
    return voice ? voice->mixer->status(voice->id) : std::nullopt;
}

} // namespace vell::audio

using namespace vell;
using namespace vell::audio;

uint32_t AudioLayer_CreateEngine(GuestAddr settingsAddr)
{
    const auto* settings = Memory().as<AudioLayerSettings>(settingsAddr);
    if (!settings)
        return hr::kInvalidArg;
    // The mixer's rate is fixed, so another rate is refused here and not resampled.
    if (settings->outputRateKHz != kOutputRate / 1000) {
        Log(AudioLog(), spdlog::level::err,
            "Audio layer asked for {} kHz output; it runs at 48 kHz", settings->outputRateKHz);
        return hr::kInvalidArg;
    }
    AudioDevice::Options options;
    // The device options take effect when AcquireAudioSystem has to open an output. If a system is
    // already current, it is used as it is.
    options.bufferFrames = kDefaultBufferPackets * kPacketFrames;
    if (const auto* device = Memory().as<AudioLayerDeviceRecord>(settings->deviceRecord)) {
        if (device->bufferPackets != 0)
            options.bufferFrames = device->bufferPackets * kPacketFrames;
        options.deviceName = Memory().readString(device->deviceName, 255);
    }

    LayerState& state = State();
    // Held from the running check until running is set, so two concurrent starts cannot both
    // succeed.
    std::lock_guard lock(state.mutex);
    if (state.running) {
        Log(AudioLog(), spdlog::level::err, "Audio layer started twice");
        return hr::kFail;
    }
    AudioSystem* system = AcquireAudioSystem(options);
    if (!system)
        return hr::kFail;
    state.mixer = system->sharedMixer();
    state.running = true;
    // A title that ends without releasing the engine leaves voices whose
    // effects run the title's code on the audio thread: its teardown releases
    // them while its memory is still there.
    kernel::SetTitleTeardownStep(&state, [] { AudioLayer_ReleaseEngine(); });
    return hr::kOk;
}

uint32_t AudioLayer_ReleaseEngine()
{
    LayerState& state = State();
    std::vector<uint32_t> voices;
    {
        // The list is taken over under the lock, but the handles are removed after it is released,
        // so voice destructors do not call the mixer with the mutex held. A second call finds an
        // empty list and returns success.
        std::lock_guard lock(state.mutex);
        voices.swap(state.voices);
        state.running = false;
        state.mixer.reset();
    }
    for (uint32_t handle : voices)
        Memory().handles().remove(handle);
    return hr::kOk;
}

uint32_t AudioLayer_CreateVoice(GuestAddr descriptionAddr, GuestAddr outVoice)
{
    GuestMemory& memory = Memory();
    const auto* desc = memory.as<AudioVoiceDescription>(descriptionAddr);
    if (!desc || !memory.span(outVoice, 4).data())
        return hr::kInvalidArg;
    const uint32_t channels = desc->channels;
    const uint32_t rate = desc->sampleRate;
    const uint32_t bytesPerSample = desc->bytesPerSample;
    // From here to the effect chain check the description is only read, so a refusal leaves no
    // voice to undo. Sample sizes of 2 and 4 bytes select the two conversions in
    // SubmitVoiceBuffer.
    if (channels == 0 || channels > kMaxVoiceChannels || rate < 1000 || rate > 192000 ||
        (bytesPerSample != 2 && bytesPerSample != 4)) {
        Log(AudioLog(), spdlog::level::err,
            "Voice description refused: {} channels, {} Hz, {} bytes per sample", channels, rate,
            bytesPerSample);
        return hr::kInvalidArg;
    }
    std::vector<float> levels;
    // Without an output record levels stays empty, and the new voice keeps the levels the mixer
    // gave it.
    if (desc->output != 0u) {
        std::string error;
        if (!ReadOutputLevels(desc->output, channels, levels, error)) {
            Log(AudioLog(), spdlog::level::err, "Voice description refused: {}", error);
            return hr::kInvalidArg;
        }
    }
    const uint32_t effectCount = desc->effectCount;
    const auto chain = memory.span(desc->effectChain, uint64_t(effectCount) * 4);
    // The chain address matters only when there are effects; with a count of 0 it may be
    // unreadable.
    if (effectCount != 0 && !chain.data()) {
        Log(AudioLog(), spdlog::level::err, "Voice description refused: effect chain unreadable");
        return hr::kInvalidArg;
    }

    LayerState& state = State();
    std::shared_ptr<Mixer> mixer;
    {
        // Copying the pointer keeps the mixer alive for the rest of the call, even if
        // ReleaseEngine resets the shared one meanwhile.
        std::lock_guard lock(state.mutex);
        mixer = state.mixer;
    }
    if (!mixer)
        return hr::kFail;
    VoiceFormat format;
    format.channels = channels;
    format.sampleRate = rate;
    format.maxQueued = desc->maxQueuedBuffers != 0 ? desc->maxQueuedBuffers : kDefaultMaxQueued;
    const Mixer::VoiceId id = mixer->createVoice(format);
    if (id == 0)
        return hr::kFail;
    if (!levels.empty())
        mixer->setOutputLevels(id, levels);
    // From here the LayerVoice owns the mixer voice and its destructor cleans up.
    auto voice = std::make_shared<LayerVoice>(mixer, id, channels, bytesPerSample);
    // The handle is needed before the effects are built, because each effect is created with it.
    const uint32_t handle = memory.handles().add(voice);

    std::vector<std::shared_ptr<VoiceEffect>> effects;
    for (uint32_t e = 0; e < effectCount; ++e) {
        // The chain is an array of big-endian guest addresses, 4 bytes apart. An entry for which
        // Create returns null is left out, and the others keep their order.
        const GuestAddr object = LoadBE<uint32_t>(chain.data() + e * 4);
        if (auto effect = GuestEffect::Create(object, handle, channels))
            effects.push_back(std::move(effect));
    }
    if (!effects.empty())
        mixer->setEffects(id, std::move(effects));

    {
        std::lock_guard lock(state.mutex);
        // Listed so that ReleaseEngine can remove a voice the title never destroyed.
        state.voices.push_back(handle);
    }
    memory.write<uint32_t>(outVoice, handle);
    return hr::kOk;
}

uint32_t AudioLayer_DestroyVoice(uint32_t handle)
{
    if (!FindVoice(handle))
        return hr::kInvalidArg;
    LayerState& state = State();
    {
        std::lock_guard lock(state.mutex);
        // Taken off the list before the handle is removed, so a later ReleaseEngine does not
        // remove the same handle value again.
        std::erase(state.voices, handle);
    }
    Memory().handles().remove(handle);
    return hr::kOk;
}

uint32_t AudioLayer_StartVoice(uint32_t handle, uint32_t /*flags*/)
{
    auto voice = FindVoice(handle);
    // An unknown handle and a refusal by the mixer give the same E_INVALIDARG; StopVoice and
    // SetVoiceVolume follow the same pattern.
    return voice && voice->mixer->start(voice->id) ? hr::kOk : hr::kInvalidArg;
}

uint32_t AudioLayer_StopVoice(uint32_t handle, uint32_t /*flags*/)
{
    auto voice = FindVoice(handle);
    return voice && voice->mixer->stop(voice->id) ? hr::kOk : hr::kInvalidArg;
}

uint32_t AudioLayer_SetVoiceVolume(uint32_t handle, float volume)
{
    auto voice = FindVoice(handle);
    return voice && voice->mixer->setVolume(voice->id, volume) ? hr::kOk : hr::kInvalidArg;
}

uint32_t AudioLayer_GetVoiceState(uint32_t handle, GuestAddr outState)
{
    auto voice = FindVoice(handle);
    auto* out = Memory().as<AudioVoiceState>(outState);
    if (!voice || !out)
        return hr::kInvalidArg;
    auto status = voice->mixer->status(voice->id);
    if (!status)
        return hr::kInvalidArg;
    *out = AudioVoiceState{};
    out->flags = status->running ? kVoiceRunning : 0;
    out->buffersQueued = status->queued;
    // The cast keeps the low 32 bits, so the reported count returns to 0 after 4294967295.
    out->samplesPlayed = uint32_t(status->framesPlayed);
    return hr::kOk;
}

uint32_t AudioLayer_SubmitVoiceBuffer(uint32_t handle, GuestAddr bufferAddr)
{
    GuestMemory& memory = Memory();
    auto voice = FindVoice(handle);
    const auto* record = memory.as<AudioBufferRecord>(bufferAddr);
    if (!voice || !record)
        return hr::kInvalidArg;
    const uint32_t bytes = record->bytes;
    // A frame is one sample for every channel: 4 bytes for 16-bit stereo. A buffer of 4096 bytes
    // then holds 2048 samples in 1024 frames, while 4098 bytes would end inside a frame and is
    // refused below.
    const uint32_t frameBytes = voice->channels * voice->bytesPerSample;
    const auto data = memory.span(record->data, bytes);
    if (bytes == 0 || bytes % frameBytes != 0 || !data.data())
        return hr::kInvalidArg;

    const uint32_t count = bytes / voice->bytesPerSample;
    // The samples are converted into a buffer of their own, so the guest may reuse its memory once
    // the call returns.
    auto samples = std::make_shared<std::vector<float>>(count);
    if (voice->bytesPerSample == 2) {
        // Big-endian 16-bit samples are scaled to -1.0 (from -32768) up to just under 1.0 (from
        // 32767). The float branch below only swaps byte order and keeps the values, even those
        // outside that range.
        for (uint32_t i = 0; i < count; ++i)
            (*samples)[i] = float(LoadBE<int16_t>(data.data() + i * 2)) * (1.0f / 32768.0f);
    } else {
        for (uint32_t i = 0; i < count; ++i)
            (*samples)[i] = LoadBE<float>(data.data() + i * 4);
    }
    VoiceBuffer buffer;
    buffer.samples = std::move(samples);
    // Counted in frames, not samples; the loop fields keep their defaults.
    buffer.endFrame = bytes / frameBytes;
    return voice->mixer->submit(voice->id, std::move(buffer)) ? hr::kOk : hr::kFail;
}

uint32_t AudioLayer_GetVoiceDetails(GuestAddr packetAddr, GuestAddr outDetails)
{
    GuestMemory& memory = Memory();
    const auto* packet = memory.as<AudioEffectPacket>(packetAddr);
    if (!packet || !memory.span(outDetails, 12).data())
        return hr::kInvalidArg;
    // Packs the format into the top byte, the channel count into the next and the frame count into
    // the low 16 bits. Two channels of 256 frames give 0x020100 below the format byte. The masks
    // keep a large value from spilling into the neighbouring field.
    const uint32_t format = uint32_t(kPlanarFloat) << 24 |
                            (uint32_t(packet->channels) & 0xFF) << 16 |
                            (uint32_t(packet->frames) & 0xFFFF);
    memory.write<uint32_t>(outDetails, format);
    memory.write<uint32_t>(outDetails + 4, kOutputRate);
    memory.write<uint32_t>(outDetails + 8, packet->samples);
    return hr::kOk;
}
